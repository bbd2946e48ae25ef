// The Quick Keys tab and the Quick Key editor driven through their widgets: the table and its
// fixed rows, the buttons' states, the context menu, adding a key through the editor sheet, the
// group prompt and the delete confirmation, and the editor's controls and drafts. Pictures of the
// tab and the editor in every look.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QWindow>

#include <gtest/gtest.h>

#include "ProfilesWindowWorld.hpp"
#include "profiles/widgets/QuickKeysTab.hpp"
#include "tests/widgets/LayoutCheck.hpp"
#include "tests/widgets/WidgetTest.hpp"

namespace qel::host::profiles {
namespace {

// The ID of the one profile the fixture stores; every test reads the profile back through
// entry(kPaint).
const char kPaint[] = "com.example.paint";

// Builds a QuickKey with only id, name and action set, so tests set colour or repeat on the result
// afterwards.
profile::QuickKey quickKey(std::string id, std::string name, profile::ProfileAction action) {
  profile::QuickKey key;
  key.id = std::move(id);
  key.name = std::move(name);
  key.action = std::move(action);
  return key;
}

// Lists a menu's entries as text, with each separator as "—", so a whole menu can be compared with
// one QStringList.
QStringList texts(QMenu& menu) {
  QStringList shown;
  for (auto* action : menu.actions())
    shown.push_back(action->isSeparator() ? QStringLiteral("—") : action->text());
  return shown;
}

// Sends only a key press, no release, straight to the widget with sendEvent, so it is handled
// before the next line runs.
void pressKey(QWidget& widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &press);
}

// Each test starts from one stored profile, Paint, with two groups: Tools holds Brush (a shortcut,
// red) and Eraser (eraser toggle, teal), and Empty holds no keys. Tests index groups[0] and
// groups[1], so this order matters.
class QuickKeysTabTest : public testing::WidgetTest, public ProfilesWindowWorld {
 protected:
  QuickKeysTabTest() {
    auto paint = testProfile(kPaint, "Paint");
    auto brush = quickKey("B1", "Brush", makeAction(ProfileActionChoice::shortcut, std::nullopt));
    brush.action.shortcut->key = profile::key_spec_with_char_and_hid("b", 5);
    brush.color = "red";
    auto eraser = quickKey("E1", "Eraser", makeAction(ProfileActionChoice::eraserToggle, {}));
    // The tests treat "teal" as a colour the tab and editor do not know: its row gets no icon, and
    // the editor shows it as Neutral.
    eraser.color = "teal";
    profile::ProfileGroup tools;
    tools.id = "tools";
    tools.name = "Tools";
    tools.keys = {brush, eraser};
    profile::ProfileGroup empty;
    empty.id = "empty";
    empty.name = "Empty";
    paint.groups = {tools, empty};
    store(paint);
  }
  // Reads the profile back from the library, so assertions see what was written rather than the
  // tab's own model.
  profile::Profile stored() { return entry(kPaint)->profile; }
  // Events are processed after showing, so layouts and column widths have settled before a test
  // reads them.
  std::unique_ptr<QuickKeysTab> makeTab() {
    auto tab = std::make_unique<QuickKeysTab>(writer, layout, keys, *entry(kPaint));
    tab->resize(720, 460);
    tab->show();
    processEvents();
    return tab;
  }
  // Selects exactly the rows whose UserRole data is in ids and clears any earlier selection; an
  // empty set leaves nothing selected.
  void select(QuickKeysTab& tab, const QuickKeysModel::RowIDs& ids) {
    tab.table().clearSelection();
    for (int i = 0; i < tab.table().topLevelItemCount(); ++i) {
      auto* item = tab.table().topLevelItem(i);
      if (ids.contains(item->data(0, Qt::UserRole).toString().toStdString()))
        item->setSelected(true);
    }
    processEvents();
  }
  // Snapshots the widget in every look and expects layoutFaults to report nothing; the look is
  // reset afterwards so later checks run in the default look.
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

  // Built from library() once the base classes exist; the tab and forStoredKey both write through
  // it.
  ProfileWriter writer{library()};
};

TEST_F(QuickKeysTabTest, TheTableAndWhatTheButtonsMayDo) {
  auto tab = makeTab();
  const std::string brush = rowID("tools", "B1");
  // The two fixed rows come first, then the keys of Tools in stored order; Empty adds no rows.
  EXPECT_EQ(tab->shownRowIDs(),
            (std::vector<std::string>{"fixed.undo", "fixed.redo", brush, rowID("tools", "E1")}));
  auto* row = tab->table().topLevelItem(2);
  EXPECT_EQ(row->text(0), "Brush");
  EXPECT_EQ(row->text(1), "\u2066Ctrl+B\u2069");
  EXPECT_EQ(row->text(3), "Tools");
  // The tooltip of the third column repeats its text, so a cut-off text can still be read in full.
  EXPECT_EQ(row->toolTip(2), row->text(2));
  EXPECT_FALSE(row->icon(0).isNull());                          // red
  EXPECT_TRUE(tab->table().topLevelItem(3)->icon(0).isNull());  // an unknown colour
  EXPECT_EQ(tab->table().topLevelItem(0)->text(3), "Always shown");

  struct Case {
    QuickKeysModel::RowIDs selection;
    bool remove, edit, move;
  };
  // Delete needs at least one key row in the selection, while Edit and the move buttons need
  // exactly one key row and no fixed row. So a fixed row plus Brush enables only Delete, and a
  // fixed row alone enables nothing.
  const Case cases[] = {
      {{}, false, false, false},
      {{"fixed.undo"}, false, false, false},
      {{"fixed.undo", brush}, true, false, false},
      {{brush}, true, true, true},
  };
  for (const auto& c : cases) {
    select(*tab, c.selection);
    EXPECT_EQ(tab->model().selection(), c.selection);
    EXPECT_EQ(tab->deleteButton().isEnabled(), c.remove);
    EXPECT_EQ(tab->editButton().isEnabled(), c.edit);
    EXPECT_EQ(tab->upButton().isEnabled(), c.move);
    EXPECT_EQ(tab->downButton().isEnabled(), c.move);
  }
  // A fixed row gets an empty context menu, while a key row gets Edit, Duplicate, a separator and
  // Delete.
  EXPECT_TRUE(tab->contextMenu({"fixed.redo"})->actions().isEmpty());
  EXPECT_EQ(texts(*tab->contextMenu({brush})), (QStringList{"Edit…", "Duplicate", "—", "Delete"}));
  pictures(*tab, "quick-keys");

  // Down moves the key, which stays selected.
  select(*tab, {brush});
  // Brush is first in Tools, so Down swaps it with Eraser: B1 becomes keys[1] and its row moves
  // from index 2 to 3.
  tab->downButton().click();
  EXPECT_EQ(stored().groups[0].keys[1].id, "B1");
  EXPECT_EQ(tab->model().selection(), QuickKeysModel::RowIDs{brush});
  EXPECT_TRUE(tab->table().topLevelItem(3)->isSelected());
}

TEST_F(QuickKeysTabTest, TheColumnsFillTheTableAtEveryWidthTextSizeAndLength) {
  auto tab = makeTab();
  auto& table = tab->table();
  const QStringList titles{"Key", "Shortcut", "Pressed on this computer", "Group"};
  struct Case {
    int width;
    bool largeText, manyRows;
    bool titlesWhole;  // or all but the longest
  };
  // At 720 pixels every title fits. At 316 pixels the longest title is cut whenever large text or
  // a scroll bar takes the room.
  const Case cases[] = {
      {720, false, false, true},
      {720, true, false, true},
      {316, true, false, false},
      // At the narrowest width with a scroll bar the longest title, "Pressed on this computer",
      // is cut.
      {720, false, true, true},
      {316, false, true, false},
      {316, true, true, false},
  };
  for (const auto& c : cases) {
    // The 30 extra keys go into Empty on the first many-rows case only; later cases find the group
    // filled and reuse them.
    if (c.manyRows && stored().groups[1].keys.empty()) {
      auto longer = stored();
      for (int i = 0; i < 30; ++i)
        longer.groups[1].keys.push_back(
            quickKey("K" + std::to_string(i), "Key " + std::to_string(i),
                     makeAction(ProfileActionChoice::eraserToggle, {})));
      longer.updated_at = "2025-01-01T00:00:00Z";
      store(longer);
      // The tab was built from the earlier entry, so it is handed the newly stored one.
      tab->setEntry(*entry(kPaint));
    }
    widgets::applyLook(*tab, {.largeText = c.largeText});
    tab->resize(c.width, 460);
    processEvents();
    const auto trace =
        std::to_string(c.width) + (c.largeText ? " large" : "") + (c.manyRows ? " many rows" : "");
    // Only the many-rows cases overflow 460 pixels, so the vertical scroll bar must appear for
    // those cases and no others.
    EXPECT_EQ(table.verticalScrollBar()->isVisible(), c.manyRows) << trace;
    int widths = 0;
    for (int column = 0; column < titles.size(); ++column)
      widths += table.columnWidth(column);
    // The four column widths must add up to exactly the viewport width, with or without a scroll
    // bar, leaving no gap and no horizontal scrolling.
    EXPECT_EQ(widths, table.viewport()->width()) << trace;
    EXPECT_EQ(testing::layoutFaults(*tab).join('\n').toStdString(), "") << trace;
    for (int column = 0; column < titles.size(); ++column) {
      const bool whole = c.titlesWhole || titles[column] != "Pressed on this computer";
      // Only "Pressed on this computer" may lose its full header text, while every tooltip keeps
      // the whole title.
      EXPECT_EQ(table.headerItem()->text(column) == titles[column], whole) << trace << column;
      EXPECT_EQ(table.headerItem()->toolTip(column), titles[column]);
    }
  }
}

TEST_F(QuickKeysTabTest, AKeyAddedThroughTheEditorSheet) {
  auto tab = makeTab();
  tab->addButton().click();
  processEvents();
  auto* editor = tab->editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->windowTitle(), "New Key");
  // A new key opens with a shortcut detail editor, a Ctrl+Z preview and Tools as its group.
  EXPECT_EQ(editor->nameField().text(), "New Key");
  ASSERT_TRUE(editor->detailEditor());
  ASSERT_TRUE(editor->detailEditor()->shortcutField());
  EXPECT_EQ(editor->preview().text().toStdString(), "Ctrl+Z key (US W position)");
  ASSERT_TRUE(editor->groupPicker());
  EXPECT_EQ(editor->groupPicker()->currentText(), "Tools");
  pictures(*editor, "key-editor-new");
  // A longer text than the first gets the width it needs, on its line beside the label.
  auto& shift = *editor->detailEditor()->shortcutField()->toggles().toggle(1);
  shift.click();
  processEvents();
  EXPECT_EQ(editor->preview().text().toStdString(), "Ctrl+Shift+Z key (US W position)");
  EXPECT_GE(editor->preview().width(), editor->preview().sizeHint().width());
  EXPECT_EQ(testing::layoutFaults(*editor).join('\n').toStdString(), "");
  shift.click();

  editor->nameField().setText("Smudge");
  // setText does not emit textEdited, so the signal is emitted by hand to reach the draft, as
  // typing would.
  emit editor->nameField().textEdited("Smudge");
  editor->detailEditor()->shortcutField()->keyField().setText("s");
  emit editor->detailEditor()->shortcutField()->keyField().textEdited("s");
  // Group index 1 is Empty, and colour index 2 comes back as "blue" in the stored key.
  editor->groupPicker()->activated(1);
  editor->colorPicker().activated(2);
  // The draft's ID is taken before saving, to check that the stored key keeps the same ID.
  const std::string id = editor->draft().key.id;
  // Return in the name field saves and closes the sheet; the key lands in Empty and becomes the
  // selected row.
  pressKey(editor->nameField(), Qt::Key_Return);
  processEvents();
  EXPECT_FALSE(tab->editor());
  const auto saved = stored();
  ASSERT_EQ(saved.groups[1].keys.size(), 1u);
  const auto& key = saved.groups[1].keys[0];
  EXPECT_EQ(key.id, id);
  EXPECT_EQ(key.name, "Smudge");
  EXPECT_EQ(key.color, "blue");
  EXPECT_EQ(key.action.shortcut->key.character, "s");
  EXPECT_EQ(tab->model().selection(), QuickKeysModel::RowIDs{rowID("empty", id)});

  // Escape cancels: nothing is stored.
  const auto revision = library().model().state().revision;
  tab->addButton().click();
  processEvents();
  ASSERT_TRUE(tab->editor());
  pressKey(tab->editor()->nameField(), Qt::Key_Escape);
  processEvents();
  EXPECT_FALSE(tab->editor());
  EXPECT_EQ(library().model().state().revision, revision);
}

TEST_F(QuickKeysTabTest, GroupsMenuPromptAndConfirmation) {
  auto tab = makeTab();
  auto& menu = tab->groupsMenu();
  // The menu's entries are read after aboutToShow is emitted, because the test expects them to be
  // present only after that signal.
  emit menu.aboutToShow();
  EXPECT_EQ(texts(menu), (QStringList{"Add Group…", "—", "Tools", "Empty"}));
  menu.actions()[0]->trigger();
  processEvents();
  ASSERT_TRUE(tab->groupPrompt());
  EXPECT_EQ(tab->groupPrompt()->windowTitle(), "New Group");
  // The name has spaces around it, and the stored group name comes back trimmed to "Inks"; the new
  // group goes last.
  tab->groupPromptField()->setText("  Inks ");
  pictures(*tab->groupPrompt(), "group-prompt");
  tab->groupPrompt()->accept();
  processEvents();
  EXPECT_FALSE(tab->groupPrompt());
  EXPECT_EQ(stored().groups.back().name, "Inks");

  // Deleting a group with keys asks first, naming the group and counting its keys.
  emit menu.aboutToShow();
  // Index 2 is Tools, after Add Group… and the separator; each group entry carries a submenu.
  auto* tools = menu.actions()[2]->menu();
  ASSERT_TRUE(tools);
  EXPECT_EQ(texts(*tools), (QStringList{"Rename…", "Delete"}));
  tools->actions()[1]->trigger();
  processEvents();
  auto* confirm = tab->deleteGroupConfirmation();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->text(), "Delete the group and its keys?");
  EXPECT_EQ(confirm->informativeText(),
            "“\u2068Tools\u2069” and its 2 keys are removed on this computer and every tablet.");
  EXPECT_EQ(confirm->windowTitle(), "Qelhost");
  ASSERT_TRUE(confirm->defaultButton());
  // Cancel is the default button, so pressing Return keeps the group.
  EXPECT_EQ(confirm->defaultButton()->text(), "Cancel") << "Return keeps the group";
  pictures(*confirm, "delete-group");
  // The Delete button is found by its text and clicked.
  for (auto* button : confirm->buttons())
    if (button->text() == "Delete")
      button->click();
  processEvents();
  EXPECT_FALSE(tab->deleteGroupConfirmation());
  // With Tools gone, Empty and Inks remain, in that order.
  EXPECT_EQ(stored().groups.size(), 2u);
  EXPECT_EQ(stored().groups[0].id, "empty");
}

TEST_F(QuickKeysTabTest, TheEditorsControlsAndDraft) {
  // The key's action type "none", its unknown colour "teal" and its repeat set to off show how the
  // editor opens on values that none of its choices match.
  auto odd = quickKey("K", "Odd", profile::ProfileAction{});
  odd.action.action_type = "none";
  odd.color = "teal";
  odd.auto_repeat = false;
  std::optional<KeyDraft> saved;
  bool cancelled = false;
  // The editor is built on its own with callbacks; onSave only receives the draft, and nothing is
  // stored here.
  QuickKeyEditor editor(storedKeyDraft(odd, "tools"), stored().groups, stored(), layout, keys,
                        {.onSave = [&](const KeyDraft& draft) { saved = draft; },
                         .onCancel = [&] { cancelled = true; }});
  editor.show();
  processEvents();
  EXPECT_EQ(editor.windowTitle(), "Edit Key");
  // No action opens on the tablet actions with nothing chosen.
  EXPECT_EQ(editor.kinds().checkedId(), static_cast<int>(ProfileActionKind::qel));
  ASSERT_TRUE(editor.choicePicker());
  EXPECT_EQ(editor.choicePicker()->currentIndex(), -1);
  EXPECT_EQ(editor.colorPicker().currentText(), "Neutral");  // an unknown colour
  EXPECT_FALSE(editor.repeat().isChecked());

  // Mouse click starts as a right click; Click makes it a left one.
  editor.kinds().button(static_cast<int>(ProfileActionKind::click))->click();
  EXPECT_EQ(editor.draft().key.action.button, "right");
  ASSERT_TRUE(editor.choicePicker());
  EXPECT_EQ(editor.choicePicker()->currentText(), "Right Click");
  editor.choicePicker()->activated(0);
  EXPECT_EQ(editor.draft().key.action.button, "left");
  EXPECT_EQ(editor.preview().text(), "Left mouse button");
  editor.kinds().button(static_cast<int>(ProfileActionKind::qel))->click();
  // Returning to tablet actions selects "undo".
  EXPECT_EQ(editor.draft().key.action.qel, "undo");
  editor.kinds().button(static_cast<int>(ProfileActionKind::hold))->click();
  ASSERT_TRUE(editor.detailEditor());
  EXPECT_TRUE(editor.detailEditor()->modifierToggles());
  pictures(editor, "key-editor-hold");

  // Repeat on and off again leaves no repeat at all; neutral removes the colour.
  editor.repeat().click();
  EXPECT_EQ(editor.draft().key.auto_repeat, true);
  editor.repeat().click();
  EXPECT_EQ(editor.draft().key.auto_repeat, std::nullopt);
  EXPECT_EQ(editor.draft().key.color, "teal");  // untouched until the picker is used
  // Index 0 is Neutral, which removes the colour altogether.
  editor.colorPicker().activated(0);
  EXPECT_EQ(editor.draft().key.color, std::nullopt);

  // A blank name cannot be saved.
  editor.nameField().setText(" \t");
  emit editor.nameField().textEdited(" \t");
  EXPECT_FALSE(editor.saveButton().isEnabled());
  editor.nameField().setText("Held");
  emit editor.nameField().textEdited("Held");
  editor.saveButton().click();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(saved->key.name, "Held");
  EXPECT_EQ(saved->key.action.action_type, "hold");
  // originalGroupID keeps the group the draft came from, here "tools".
  EXPECT_EQ(saved->originalGroupID, "tools");
}

TEST_F(QuickKeysTabTest, ThePreviewOpensTheFirstKey) {
  auto tab = makeTab();
  // editFirstKey opens B1, the first key of the first group; calling it again keeps the editor
  // that is already open.
  tab->editFirstKey();
  processEvents();
  ASSERT_TRUE(tab->editor());
  EXPECT_EQ(tab->editor()->draft().key.id, "B1");
  auto* first = tab->editor();
  tab->editFirstKey();  // one editor at a time
  EXPECT_EQ(tab->editor(), first);
}

TEST_F(QuickKeysTabTest, AnEditorForAStoredKeyOnItsOwn) {
  // Returns null for a key ID that the profile does not hold.
  EXPECT_FALSE(QuickKeyEditor::forStoredKey(writer, kPaint, "nothing", layout, keys));
  auto editor = QuickKeyEditor::forStoredKey(writer, kPaint, "E1", layout, keys);
  ASSERT_TRUE(editor);
  editor->show();
  processEvents();
  EXPECT_EQ(editor->nameField().text(), "Eraser");
  // Save writes through the writer with no tab; E1 stays second in Tools with auto_repeat set to
  // true.
  editor->repeat().click();
  editor->saveButton().click();
  EXPECT_EQ(stored().groups[0].keys[1].auto_repeat, true);
  EXPECT_EQ(stored().groups[0].keys[1].id, "E1");
}

}  // namespace
}  // namespace qel::host::profiles
