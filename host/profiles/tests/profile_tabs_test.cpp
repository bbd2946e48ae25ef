// The Gestures and Pen tabs and their action editors, driven through their widgets on a real
// library: what each control writes into the profile, what a profile without those records
// shows, saving only on change, the slot rows' choices, and the labelled rows' two arrangements.
// Pictures of both tabs in every look.
#include <QLineEdit>

#include <gtest/gtest.h>

#include <qel/json.hpp>

#include "ProfilesWindowWorld.hpp"
#include "profiles/widgets/GesturesTab.hpp"
#include "profiles/widgets/PenTab.hpp"
#include "profiles/widgets/ProfilesView.hpp"
#include "tests/widgets/LayoutCheck.hpp"
#include "tests/widgets/WidgetTest.hpp"

namespace qel::host::profiles {
namespace {

using actions::ActionSlot;

template <class Record>
std::string jsonText(const std::optional<Record>& record) {
  if (!record)
    return "absent";
  json::Writer writer;
  profile::write_json(writer, *record);
  return std::move(writer).text();
}

const char kPaint[] = "com.example.paint";

class ProfileTabsTest : public testing::WidgetTest, public ProfilesWindowWorld {
 protected:
  ProfileTabsTest() { store(testProfile(kPaint, "Paint")); }

  profile::Profile stored() { return entry(kPaint)->profile; }
  // The tab in a window of its own, as the detail pane shows it.
  template <class Tab>
  std::unique_ptr<Tab> show(std::unique_ptr<Tab> tab) {
    tab->resize(620, 900);
    tab->show();
    processEvents();
    return tab;
  }
  std::unique_ptr<GesturesTab> gestures() {
    return show(std::make_unique<GesturesTab>(writer, keys, *entry(kPaint)));
  }
  std::unique_ptr<PenTab> pen() {
    return show(std::make_unique<PenTab>(writer, keys, *entry(kPaint)));
  }
  void pictures(QWidget& widget, std::string_view name) {
    for (const auto& look : testing::kEveryLook) {
      widgets::applyLook(widget, look);
      processEvents();  // the layouts settle at the look's text size
      snapshot(widget, name, look);
      EXPECT_EQ(testing::layoutFaults(widget).join('\n').toStdString(), "")
          << name << ", " << look.name();
    }
    widgets::applyLook(widget, {});
  }

  // The width the App Profiles window gives a tab at its narrowest.
  int narrowestTabWidth() {
    ProfilesView view(window(), frontApp, layout, keys, ProfileDetailTab::gestures);
    view.show();
    selection.select(kPaint);
    processEvents();
    view.resize(1, view.height());
    processEvents();
    return view.detail()->tabContent().width();
  }

  RecordedNotices notices;
  ProfileWriter writer{library(), &notices};
};

TEST_F(ProfileTabsTest, GesturesWithoutRecordsShowTheDefaults) {
  auto tab = gestures();
  EXPECT_TRUE(tab->twoFinger().option(0)->isChecked());
  EXPECT_EQ(tab->twoFinger().option(0)->text(), "Send to the app");
  EXPECT_FALSE(tab->viewZoomLockShown());
  EXPECT_EQ(tab->delivery().currentText(), "Trackpad gestures");
  EXPECT_EQ(tab->pan().currentText(), "Scrolling");
  for (std::size_t i = 0; i < GesturesTab::kShortcutRows; ++i) {
    EXPECT_FALSE(tab->shortcutRow(i).setButton().isHidden());
    EXPECT_TRUE(tab->shortcutRow(i).field().isHidden());
  }
  EXPECT_EQ(tab->rotateStep().text(), "15°");
  EXPECT_EQ(tab->zoomStep().text(), "25%");
  EXPECT_EQ(tab->slotRow(ActionSlot::Tap2).picker().picker().currentText(), "Undo");
  EXPECT_EQ(tab->slotRow(ActionSlot::FingerPen3).picker().picker().currentText(), "Right Click");
  pictures(*tab, "gestures-defaults");

  // Names this version does not know and steps that are not positive show the defaults.
  auto odd = stored();
  odd.gestures.emplace();
  odd.gestures->two_finger = "pinchToRotate";
  odd.gestures->delivery = "telepathy";
  odd.fallbacks.emplace();
  odd.fallbacks->zoom_step = 0.0;
  odd.fallbacks->rotate_step_degrees = 90.0;
  odd.updated_at = "2030-01-01T00:00:00Z";
  store(odd);
  tab->setEntry(*entry(kPaint));
  EXPECT_TRUE(tab->twoFinger().option(0)->isChecked());
  EXPECT_EQ(tab->delivery().currentText(), "Trackpad gestures");
  EXPECT_EQ(tab->zoomStep().text(), "25%");
  EXPECT_FALSE(tab->rotateStep().up().isEnabled());  // 90 is the most
  tab->zoomStep().up().click();
  EXPECT_EQ(stored().fallbacks->zoom_step, 0.26);
  tab->delivery().activated(2);
  EXPECT_EQ(stored().gestures->delivery, "scroll");
  EXPECT_EQ(stored().gestures->two_finger, "pinchToRotate");  // kept until chosen
}

TEST_F(ProfileTabsTest, EachGesturesControlWritesItsMember) {
  struct Case {
    const char* what;
    std::function<void(GesturesTab&)> act;
    std::string gestures;  // the stored records afterwards
    std::string fallbacks;
    bool again = false;  // doing it a second time changes the profile again
  };
  const Case cases[] = {
      {"Send to the app is stored even as the default",
       [](GesturesTab& tab) { tab.twoFinger().option(0)->click(); }, R"({"twoFinger":"sendToApp"})",
       "absent"},
      {"Zoom the tablet's view", [](GesturesTab& tab) { tab.twoFinger().option(1)->click(); },
       R"({"twoFinger":"zoomView"})", "absent"},
      {"the delivery", [](GesturesTab& tab) { tab.delivery().activated(1); },
       R"({"delivery":"shortcuts"})", "absent"},
      {"the pan", [](GesturesTab& tab) { tab.pan().activated(2); }, R"({"pan":"spaceDrag"})",
       "absent"},
      {"Set Shortcut on Zoom out stores Ctrl+=",
       [](GesturesTab& tab) { tab.shortcutRow(1).setButton().click(); }, "absent",
       R"({"zoomOut":{"key":{"char":"="},"modifiers":8}})"},
      {"one rotate step up", [](GesturesTab& tab) { tab.rotateStep().up().click(); }, "absent",
       R"({"rotateStepDegrees":16})", true},
      {"one zoom step down", [](GesturesTab& tab) { tab.zoomStep().down().click(); }, "absent",
       R"({"zoomStep":0.24})", true},
      {"a tap that does nothing stores the none action",
       [](GesturesTab& tab) {
         tab.slotRow(ActionSlot::Tap3).picker().choose(ProfileActionChoice::none);
       },
       R"({"tap3":{"type":"none"}})", "absent"},
  };
  int year = 2040;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Later than every save before it, so that it replaces them.
    store(testProfile(kPaint, "Paint", std::to_string(year++) + "-01-01T00:00:00Z"));
    changes.clear();
    auto tab = gestures();
    c.act(*tab);
    EXPECT_EQ(jsonText(stored().gestures), c.gestures);
    EXPECT_EQ(jsonText(stored().fallbacks), c.fallbacks);
    EXPECT_EQ(changes.size(), 1u);
    // The same choice again changes nothing, so nothing is saved or sent.
    c.act(*tab);
    EXPECT_EQ(changes.size(), c.again ? 2u : 1u);
  }
}

TEST_F(ProfileTabsTest, AShortcutFieldThatReplacesTheSetButtonGetsItsWidthAtOnce) {
  auto tab = gestures();
  tab->resize(640, 900);
  processEvents();
  auto& row = tab->shortcutRow(1);
  row.setButton().click();
  processEvents();
  ASSERT_FALSE(row.field().isHidden());
  EXPECT_GE(row.width(), row.sizeHint().width()) << "not squeezed to the button's width";
  EXPECT_EQ(testing::layoutFaults(*tab).join('\n').toStdString(), "");
}

// Fields of keys with names of different lengths ("Left", "Right", a letter) one under another
// start at one line, in every look. Redo, whose row holds a caption under its label, puts its
// field on a line of its own, so it lines up with the others only in its key box's width.
TEST_F(ProfileTabsTest, TheFallbackShortcutFieldsLineUp) {
  const auto shortcut = [](std::optional<std::string> character, std::optional<std::string> named,
                           std::uint8_t modifiers) {
    profile::Shortcut made;
    made.key.character = std::move(character);
    made.key.named = std::move(named);
    made.modifiers = modifiers;
    return made;
  };
  auto withKeys = stored();
  withKeys.fallbacks.emplace();
  withKeys.fallbacks->zoom_in = shortcut("+", std::nullopt, 8);
  withKeys.fallbacks->zoom_out = shortcut("-", std::nullopt, 8);
  withKeys.fallbacks->rotate_left = shortcut(std::nullopt, "left", 12);
  withKeys.fallbacks->rotate_right = shortcut(std::nullopt, "right", 12);
  withKeys.fallbacks->redo = shortcut("z", std::nullopt, 9);
  withKeys.updated_at = "2030-01-01T00:00:00Z";
  store(withKeys);
  auto tab = gestures();
  for (const auto& look : testing::kEveryLook) {
    widgets::applyLook(*tab, look);
    processEvents();
    std::set<int> starts, keyWidths;
    snapshot(*tab, "gestures-shortcuts", look);
    for (std::size_t i = 0; i < GesturesTab::kShortcutRows; ++i) {
      auto& field = tab->shortcutRow(i).field();
      ASSERT_FALSE(field.isHidden()) << i;
      if (i + 1 < GesturesTab::kShortcutRows)
        starts.insert(field.keyField().mapTo(tab.get(), QPoint()).x());
      keyWidths.insert(field.keyField().width());
    }
    EXPECT_EQ(starts.size(), 1u) << look.name();
    EXPECT_EQ(keyWidths.size(), 1u) << look.name();
    EXPECT_EQ(testing::layoutFaults(*tab).join('\n').toStdString(), "") << look.name();
  }
}

TEST_F(ProfileTabsTest, TheViewZoomLockAndTheFallbackRows) {
  auto tab = gestures();
  tab->twoFinger().option(1)->click();
  EXPECT_TRUE(tab->viewZoomLockShown());
  tab->viewZoomLock().click();
  EXPECT_EQ(stored().gestures->view_zoom_locked, true);
  tab->viewZoomLock().click();
  EXPECT_EQ(stored().gestures->view_zoom_locked, false);  // false is written, not removed
  tab->twoFinger().option(0)->click();
  EXPECT_FALSE(tab->viewZoomLockShown());
  EXPECT_EQ(stored().gestures->view_zoom_locked, false);

  // The only fallback shortcut cleared: the record stays, without members, and is saved.
  tab->shortcutRow(4).setButton().click();
  EXPECT_FALSE(tab->shortcutRow(4).field().isHidden());
  EXPECT_FALSE(tab->shortcutRow(4).clearButton().isHidden());
  const auto count = changes.size();
  tab->shortcutRow(4).clearButton().click();
  EXPECT_EQ(jsonText(stored().fallbacks), "{}");
  EXPECT_EQ(changes.size(), count + 1);
  EXPECT_FALSE(tab->shortcutRow(4).setButton().isHidden());
}

TEST_F(ProfileTabsTest, ThePenTab) {
  auto tab = pen();
  EXPECT_TRUE(tab->followSystem().option(0)->isChecked());
  EXPECT_FALSE(tab->customRowsShown());
  EXPECT_TRUE(tab->barrelRoll().isChecked());
  EXPECT_TRUE(tab->buttonsWhileHovering().isChecked());
  EXPECT_TRUE(tab->ignorePalm().isChecked());
  EXPECT_EQ(tab->slotRow(ActionSlot::UpperButton).picker().picker().currentText(), "Middle Click");
  EXPECT_EQ(tab->slotRow(ActionSlot::EraserEnd).picker().picker().currentText(), "Eraser");

  tab->followSystem().option(1)->click();
  EXPECT_EQ(jsonText(stored().pen), R"({"followSystem":false})");
  EXPECT_TRUE(tab->customRowsShown());
  EXPECT_EQ(tab->slotRow(ActionSlot::DoubleTap).picker().picker().currentText(), "Eraser");
  EXPECT_EQ(tab->slotRow(ActionSlot::Squeeze).picker().picker().currentText(), "Right Click");
  tab->slotRow(ActionSlot::Squeeze).picker().choose(ProfileActionChoice::undo);
  pictures(*tab, "pen-custom");
  tab->followSystem().option(0)->click();
  EXPECT_FALSE(tab->customRowsShown());
  tab->ignorePalm().click();
  tab->barrelRoll().click();
  tab->buttonsWhileHovering().click();
  EXPECT_EQ(jsonText(stored().pen),
            R"({"followSystem":true,"squeeze":{"type":"qel","qel":"undo"},)"
            R"("barrelRollRotatesBrush":false,"buttonsWhileHovering":false,)"
            R"("undoCancelledStrokes":false})");
  tab->ignorePalm().click();
  EXPECT_EQ(stored().pen->undo_cancelled_strokes, true);

  // A change made meanwhile elsewhere survives the next edit.
  auto fromTablet = stored();
  fromTablet.name = "Named on the tablet";
  fromTablet.updated_at = "2035-01-01T00:00:00Z";
  store(fromTablet);
  tab->barrelRoll().click();
  EXPECT_EQ(stored().name, "Named on the tablet");
  EXPECT_EQ(stored().pen->barrel_roll_rotates_brush, true);
}

TEST_F(ProfileTabsTest, SlotRowsListTheirChoicesAndEditTheDetails) {
  auto keyboard = stored();
  keyboard.pen.emplace();
  keyboard.pen->lower_button = makeAction(ProfileActionChoice::keyboard, std::nullopt);
  keyboard.updated_at = "2030-01-01T00:00:00Z";
  store(keyboard);
  auto tab = pen();
  auto& lower = tab->slotRow(ActionSlot::LowerButton).picker();
  // The ten held choices, then the keyboard choice the slot holds, selected.
  ASSERT_EQ(lower.listed().size(), 11u);
  EXPECT_EQ(lower.listed().back(), ProfileActionChoice::keyboard);
  EXPECT_EQ(lower.picker().currentIndex(), 10);

  // Hold: every toggle off at first; one on stores its bit.
  lower.choose(ProfileActionChoice::hold);
  ASSERT_TRUE(lower.detailEditor().modifierToggles());
  lower.detailEditor().modifierToggles()->toggle(1)->click();
  EXPECT_EQ(stored().pen->lower_button->modifiers, 5);  // option from the fresh action, shift
  // Shortcut: a fresh Ctrl+Z, not an earlier shortcut; back to hold and again gives Ctrl+Z again.
  lower.choose(ProfileActionChoice::shortcut);
  ASSERT_TRUE(lower.detailEditor().shortcutField());
  lower.detailEditor().shortcutField()->keyField().setText("k");
  emit lower.detailEditor().shortcutField()->keyField().textEdited("k");
  EXPECT_EQ(jsonText(stored().pen->lower_button),
            R"({"type":"shortcut","shortcut":{"key":{"char":"k","hid":14},"modifiers":8}})");
  lower.choose(ProfileActionChoice::hold);
  lower.choose(ProfileActionChoice::shortcut);
  EXPECT_EQ(jsonText(stored().pen->lower_button),
            R"({"type":"shortcut","shortcut":{"key":{"char":"z","hid":29},"modifiers":8}})");

  // A shortcut action without a shortcut shows Ctrl+Z; nothing is written until it is edited.
  profile::ProfileAction bare;
  bare.action_type = "shortcut";
  std::vector<profile::ProfileAction> written;
  ActionDetailEditor editor(keys, bare,
                            [&](const profile::ProfileAction& a) { written.push_back(a); });
  auto* field = editor.shortcutField();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->keyField().text(), "z");
  EXPECT_TRUE(field->toggles().toggle(8)->isChecked());
  EXPECT_TRUE(written.empty());
  field->toggles().toggle(1)->click();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(jsonText(written[0].shortcut), R"({"key":{"char":"z","hid":29},"modifiers":9})");
}

TEST_F(ProfileTabsTest, TextActionsAndARefusedSave) {
  auto typing = stored();
  typing.gestures.emplace();
  typing.gestures->tap4 = makeAction(ProfileActionChoice::text, std::nullopt);
  typing.gestures->tap4->text = "hello";
  typing.updated_at = "2030-01-01T00:00:00Z";
  store(typing);
  auto tab = gestures();
  auto& picker = tab->slotRow(ActionSlot::Tap4).picker();
  // A tap that types text lies outside the tap choices: it is listed at the end.
  EXPECT_EQ(picker.listed().back(), ProfileActionChoice::text);
  auto* text = picker.detailEditor().textField();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "hello");
  text->setText("");
  emit text->textEdited("");
  EXPECT_EQ(stored().gestures->tap4->text, "");  // stored empty, not removed
  EXPECT_TRUE(notices.shown.empty());

  // The stored profile claims a stamp no later one can follow: the store keeps the edit out, and
  // the person is told instead of seeing the control jump back without a word.
  auto future = stored();
  future.updated_at = "9999-12-31T23:59:59.999Z";
  store(future);
  tab->setEntry(*entry(kPaint));
  const auto count = changes.size();
  tab->pan().activated(1);
  EXPECT_EQ(changes.size(), count);
  EXPECT_FALSE(stored().gestures->pan);
  ASSERT_EQ(notices.shown.size(), 1u);
  EXPECT_TRUE(notices.shown[0].starts_with("Qelhost couldn’t save the change")) << notices.shown[0];
  EXPECT_EQ(tab->pan().currentText(), "Scrolling");  // what the library holds
}

TEST_F(ProfileTabsTest, ARowNarrowerThanItsLabelAndControlStacksThem) {
  const int narrowest = narrowestTabWidth();
  auto tab = gestures();
  auto& row = tab->slotRow(ActionSlot::Tap2).row();
  EXPECT_FALSE(row.stacked());
  // The window at its narrowest holds the row on one line until the text is large.
  tab->resize(narrowest, 900);
  processEvents();
  EXPECT_FALSE(row.stacked());
  widgets::applyLook(*tab, {.largeText = true});
  processEvents();
  EXPECT_TRUE(row.stacked());
  EXPECT_LT(row.titleLabel().geometry().bottom(), row.content().geometry().top());
  EXPECT_EQ(row.content().geometry().left(), 0);  // leading-aligned
  pictures(*tab, "gestures-narrow");
}

}  // namespace
}  // namespace qel::host::profiles
