// The Quick Keys tab's operations on a real library and profiles file: row ids, the fixed rows,
// add (with the first group made on save), edit in place and across groups, duplicate, delete,
// move, the group prompts and deletions; the key draft; and the write-back, which saves only a
// change, follows the stored profile rather than the shown one, and tells the person when the
// store refuses a save.
#include <gtest/gtest.h>

#include <regex>

#include "ProfilesWindowWorld.hpp"
#include "profiles/ActionChoices.hpp"
#include "profiles/QuickKeysModel.hpp"

namespace qel::host::profiles {
namespace {

profile::QuickKey key(std::string id, std::string name) {
  profile::QuickKey made;
  made.id = std::move(id);
  made.name = std::move(name);
  made.action.action_type = "qel";
  made.action.qel = "eraserToggle";
  return made;
}

profile::ProfileGroup group(std::string id, std::string name, std::vector<profile::QuickKey> keys) {
  profile::ProfileGroup made;
  made.id = std::move(id);
  made.name = std::move(name);
  made.keys = std::move(keys);
  return made;
}

bool isUuidText(const std::string& text) {
  static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  return std::regex_match(text, uuid);
}

// Key ids of each group, in order.
std::vector<std::vector<std::string>> keyIDs(const profile::Profile& profile) {
  std::vector<std::vector<std::string>> ids;
  for (const auto& each : profile.groups) {
    ids.emplace_back();
    for (const auto& k : each.keys)
      ids.back().push_back(k.id);
  }
  return ids;
}

const char kPaint[] = "com.example.paint";
const std::string kBrushes = "brushes";

class QuickKeysModelTest : public ::testing::Test, public ProfilesWindowWorld {
 protected:
  QuickKeysModelTest() {
    auto paint = testProfile(kPaint, "Paint");
    paint.groups = {group(kBrushes, "Brushes", {key("a", "A"), key("b", "B"), key("c", "C")}),
                    group("tools", "Tools", {key("a", "A in tools")})};
    store(paint);
  }
  QuickKeysModel model() { return QuickKeysModel(writer, *entry(kPaint)); }
  profile::Profile stored() { return entry(kPaint)->profile; }

  RecordedNotices notices;
  ProfileWriter writer{library(), &notices};
};

TEST_F(QuickKeysModelTest, RowsStartWithUndoAndRedoAndNameKeysByGroupAndKey) {
  auto tab = model();
  const auto rows = tab.rows(layout.model().state().current.get(), nullptr);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].id, "fixed.undo");
  EXPECT_EQ(rows[0].name, "Undo");
  EXPECT_EQ(rows[0].shortcut, "Ctrl+Z");
  EXPECT_EQ(rows[0].group, "Always shown");
  EXPECT_TRUE(rows[0].fixed);
  EXPECT_EQ(rows[1].id, "fixed.redo");
  EXPECT_EQ(rows[2].id,
            "brushes\x1f"
            "a");
  EXPECT_EQ(rows[5].id,
            "tools\x1f"
            "a");  // the same key id in another group is another row
  EXPECT_EQ(rows[5].group, "Tools");
  EXPECT_EQ(tab.locate(rows[5].id), (std::pair<std::size_t, std::size_t>{1, 0}));
  EXPECT_EQ(tab.locate("fixed.undo"), std::nullopt);

  // Colours: a known name gives a dot, neutral and unknown names none.
  auto colours = stored();
  colours.groups[0].keys[0].color = "red";
  colours.groups[0].keys[1].color = "neutral";
  colours.groups[0].keys[2].color = "teal";
  tab.setEntry({colours, ProfileOrigin::own, false});
  const auto coloured = tab.rows(nullptr, nullptr);
  EXPECT_EQ(coloured[2].color, vocabulary::KeyColor::Red);
  EXPECT_EQ(coloured[3].color, vocabulary::KeyColor::Neutral);
  EXPECT_EQ(coloured[4].color, std::nullopt);
}

TEST_F(QuickKeysModelTest, SelectionDecidesWhatTheButtonsActOn) {
  auto tab = model();
  const std::string a = rowID(kBrushes, "a");
  struct Case {
    QuickKeysModel::RowIDs selection;
    std::optional<std::string> selectedKey;
    std::size_t editable;
  };
  const Case cases[] = {
      {{}, std::nullopt, 0},
      {{"fixed.undo"}, std::nullopt, 0},
      {{"fixed.undo", a}, std::nullopt, 1},
      {{a}, a, 1},
      {{a, rowID("tools", "a")}, std::nullopt, 2},
  };
  for (const auto& c : cases) {
    tab.setSelection(c.selection);
    EXPECT_EQ(tab.selectedKeyID(), c.selectedKey);
    EXPECT_EQ(QuickKeysModel::editableIDs(c.selection).size(), c.editable);
  }
  // Deleting a fixed row alone does nothing and keeps the selection.
  tab.setSelection({"fixed.redo"});
  const auto revision = library().model().state().revision;
  tab.deleteKeys(tab.selection());
  EXPECT_EQ(tab.selection(), QuickKeysModel::RowIDs{"fixed.redo"});
  EXPECT_EQ(library().model().state().revision, revision);
}

TEST_F(QuickKeysModelTest, AddEditDuplicateDeleteAndMove) {
  auto tab = model();
  changes.clear();

  // Added beside the selected key, in its group; nothing is stored until the editor saves.
  tab.setSelection({rowID("tools", "a")});
  tab.addKey();
  ASSERT_TRUE(tab.editing());
  const KeyDraft added = *tab.editing();
  EXPECT_TRUE(added.isNew);
  EXPECT_EQ(added.groupID, "tools");
  EXPECT_EQ(added.originalGroupID, std::nullopt);
  EXPECT_EQ(added.key.name, "New Key");
  EXPECT_TRUE(isUuidText(added.key.id)) << added.key.id;
  EXPECT_EQ(added.key.action, makeAction(ProfileActionChoice::shortcut, std::nullopt));
  EXPECT_TRUE(changes.empty());
  tab.saveDraft(added);
  EXPECT_FALSE(tab.editing());
  EXPECT_EQ(tab.selection(), QuickKeysModel::RowIDs{rowID("tools", added.key.id)});
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(keyIDs(stored())[1], (std::vector<std::string>{"a", added.key.id}));
  tab.setEntry(*entry(kPaint));

  // An edit that changes nothing saves nothing.
  tab.edit(rowID(kBrushes, "b"));
  ASSERT_TRUE(tab.editing());
  EXPECT_EQ(tab.editing()->originalGroupID, kBrushes);
  tab.saveDraft(*tab.editing());
  EXPECT_EQ(changes.size(), 1u);

  // Moved to another group: out of the old one, at the end of the new one.
  tab.edit(rowID(kBrushes, "b"));
  auto moved = *tab.editing();
  moved.groupID = "tools";
  tab.saveDraft(moved);
  EXPECT_EQ(keyIDs(stored()),
            (std::vector<std::vector<std::string>>{{"a", "c"}, {"a", added.key.id, "b"}}));
  tab.setEntry(*entry(kPaint));

  // The copy goes right below the key, with the same name and a new id, and is selected.
  tab.duplicate(rowID(kBrushes, "a"));
  const auto afterCopy = stored();
  ASSERT_EQ(afterCopy.groups[0].keys.size(), 3u);
  const auto& copy = afterCopy.groups[0].keys[1];
  EXPECT_EQ(copy.name, "A");
  EXPECT_TRUE(isUuidText(copy.id));
  EXPECT_EQ(tab.selection(), QuickKeysModel::RowIDs{rowID(kBrushes, copy.id)});
  tab.setEntry(*entry(kPaint));

  // Moving stays inside the group and never wraps around; the row stays selected.
  const auto before = changes.size();
  tab.setSelection({rowID(kBrushes, "a")});
  tab.move(-1);
  EXPECT_EQ(changes.size(), before);
  tab.move(1);
  EXPECT_EQ(keyIDs(stored())[0], (std::vector<std::string>{copy.id, "a", "c"}));
  tab.setEntry(*entry(kPaint));
  tab.move(1);
  tab.setEntry(*entry(kPaint));
  tab.move(1);
  EXPECT_EQ(keyIDs(stored())[0], (std::vector<std::string>{copy.id, "c", "a"}));
  EXPECT_EQ(tab.selection(), QuickKeysModel::RowIDs{rowID(kBrushes, "a")});
  tab.setEntry(*entry(kPaint));

  // Deleting the key of one group leaves the same key id in the other; fixed rows are ignored.
  tab.deleteKeys({rowID("tools", "a"), "fixed.undo"});
  EXPECT_EQ(keyIDs(stored()),
            (std::vector<std::vector<std::string>>{{copy.id, "c", "a"}, {added.key.id, "b"}}));
  EXPECT_TRUE(tab.selection().empty());
}

TEST_F(QuickKeysModelTest, ChangesFollowTheStoredProfileNotTheShownOne) {
  auto tab = model();
  // A tablet renames the profile and removes key c while the window shows the old copy.
  auto fromTablet = stored();
  fromTablet.name = "Renamed on the tablet";
  fromTablet.groups[0].keys.pop_back();
  fromTablet.updated_at = "2030-01-01T00:00:00Z";
  store(fromTablet);
  tab.duplicate(rowID(kBrushes, "a"));
  const auto now = stored();
  EXPECT_EQ(now.name, "Renamed on the tablet");
  EXPECT_EQ(now.groups[0].keys.size(), 3u);  // a, its copy, b
  EXPECT_TRUE(profile::profile_is_newer(now, fromTablet));

  // A key deleted on a tablet while its editor was open comes back at the end of its group.
  tab.setEntry(*entry(kPaint));
  tab.edit(rowID(kBrushes, "a"));
  auto draft = *tab.editing();
  draft.key.name = "A again";
  auto without = stored();
  without.groups[0].keys.erase(without.groups[0].keys.begin());
  without.updated_at = "2031-01-01T00:00:00Z";
  store(without);
  tab.saveDraft(draft);
  EXPECT_EQ(stored().groups[0].keys.back().name, "A again");

  // The entry is gone: nothing happens.
  library().remove(kPaint);
  const auto revision = library().model().state().revision;
  tab.move(1);
  tab.commitGroupPrompt();
  EXPECT_EQ(library().model().state().revision, revision);
}

TEST_F(QuickKeysModelTest, TheFirstKeyOfAProfileWithoutGroups) {
  store(testProfile("org.example.empty", "Empty"));
  QuickKeysModel tab(writer, *entry("org.example.empty"));
  EXPECT_EQ(tab.rows(nullptr, nullptr).size(), 2u);  // the fixed rows only
  tab.addKey();
  ASSERT_TRUE(tab.editing());
  EXPECT_EQ(tab.editing()->groupID, "quickKeys");
  tab.saveDraft(*tab.editing());
  const auto profile = entry("org.example.empty")->profile;
  ASSERT_EQ(profile.groups.size(), 1u);
  EXPECT_EQ(profile.groups[0].id, "quickKeys");
  EXPECT_EQ(profile.groups[0].name, "Quick Keys");
  EXPECT_EQ(profile.groups[0].keys.size(), 1u);
}

TEST_F(QuickKeysModelTest, GroupPromptsAndDeletions) {
  auto tab = model();
  changes.clear();
  struct Case {
    const char* what;
    std::function<void()> start;
    QString typed;
    std::vector<std::string> names;  // the groups' names afterwards
  };
  const Case cases[] = {
      {"spaces only add nothing", [&] { tab.startAddingGroup(); }, "   ", {"Brushes", "Tools"}},
      {"a new group, trimmed",
       [&] { tab.startAddingGroup(); },
       " Inks \n",
       {"Brushes", "Tools", "Inks"}},
      {"a name used already",
       [&] { tab.startAddingGroup(); },
       "Inks",
       {"Brushes", "Tools", "Inks", "Inks"}},
      {"a rename",
       [&] { tab.startRenaming(tab.profile().groups[1]); },
       "Pens",
       {"Brushes", "Pens", "Inks", "Inks"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    ASSERT_TRUE(tab.groupPrompt());
    tab.setGroupName(c.typed);
    tab.commitGroupPrompt();
    EXPECT_FALSE(tab.groupPrompt());
    tab.setEntry(*entry(kPaint));
    std::vector<std::string> names;
    for (const auto& each : stored().groups)
      names.push_back(each.name);
    EXPECT_EQ(names, c.names);
  }
  EXPECT_TRUE(isUuidText(stored().groups[2].id));
  EXPECT_NE(stored().groups[2].id, stored().groups[3].id);
  tab.startRenaming(tab.profile().groups[0]);
  EXPECT_EQ(tab.groupName(), "Brushes");
  EXPECT_EQ(tab.groupPrompt(), (GroupPrompt{GroupPrompt::Kind::rename, kBrushes}));
  tab.cancelGroupPrompt();

  // An empty group goes at once; one with keys waits for the confirmation, and its keys go too.
  tab.deleteGroup(tab.profile().groups[2]);
  EXPECT_FALSE(tab.confirmDeleteGroup());
  EXPECT_EQ(stored().groups.size(), 3u);
  tab.setEntry(*entry(kPaint));
  tab.deleteGroup(tab.profile().groups[0]);
  ASSERT_TRUE(tab.confirmDeleteGroup());
  EXPECT_EQ(stored().groups.size(), 3u);
  tab.removeGroup(*tab.confirmDeleteGroup());
  EXPECT_EQ(keyIDs(stored()), (std::vector<std::vector<std::string>>{{"a"}, {}}));
}

TEST(KeyDraftTest, ApplyingADraft) {
  auto profile = testProfile("app", "App");
  profile.groups = {group("g1", "One", {key("a", "A"), key("b", "B"), key("c", "C")}),
                    group("g2", "Two", {key("d", "D")})};
  struct Case {
    const char* what;
    KeyDraft draft;
    std::vector<std::vector<std::string>> ids;
  };
  auto b = key("b", "B edited");
  const Case cases[] = {
      {"edited in place", {b, "g1", "g1", false}, {{"a", "b", "c"}, {"d"}}},
      {"moved to the end of another group", {b, "g2", "g1", false}, {{"a", "c"}, {"d", "b"}}},
      {"new, at the end", {key("n", "N"), "g1", std::nullopt, true}, {{"a", "b", "c", "n"}, {"d"}}},
      {"its group gone: made again under the same id",
       {key("n", "N"), "g9", std::nullopt, true},
       {{"a", "b", "c"}, {"d"}, {"n"}}},
      {"deleted meanwhile: added again at the end",
       {key("z", "Z"), "g2", "g2", false},
       {{"a", "b", "c"}, {"d", "z"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto changed = profile;
    applyDraft(changed, c.draft);
    EXPECT_EQ(keyIDs(changed), c.ids);
  }
  KeyDraft named{key("a", " \t "), "g1", "g1", false};
  EXPECT_FALSE(canSave(named));
  named.key.name = "\n";  // line breaks are not trimmed for this test
  EXPECT_TRUE(canSave(named));
}

TEST_F(QuickKeysModelTest, WritesSaveOnlyChangesAndARefusalIsShown) {
  changes.clear();
  EXPECT_EQ(writer.write(kPaint, [](profile::Profile& p) { p.name = "Paint"; }),
            WriteOutcome::unchanged);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(writer.write("org.example.none", [](profile::Profile& p) { p.name = "X"; }),
            WriteOutcome::dropped);
  EXPECT_EQ(writer.write(" COM.example.PAINT ", [](profile::Profile& p) { p.name = "Paint 2"; }),
            WriteOutcome::saved);
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_TRUE(notices.shown.empty());

  // A profile the store refuses: nothing stored or sent, and the person is told.
  const auto before = savedFile();
  EXPECT_EQ(writer.write(kPaint,
                         [](profile::Profile& p) { p.groups[0].keys[0].action.action_type = ""; }),
            WriteOutcome::refused);
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(savedFile(), before);
  ASSERT_EQ(notices.shown.size(), 1u);
  EXPECT_TRUE(notices.errors);
  EXPECT_TRUE(notices.shown[0].starts_with("Qelhost couldn’t save the change: "))
      << notices.shown[0];
  EXPECT_NE(notices.shown[0].find("groups[0].keys[0].action"), std::string::npos)
      << notices.shown[0];
}

}  // namespace
}  // namespace qel::host::profiles
