// The Quick Keys tab of a profile: a table of every Quick Key (its name and colour, its short
// label, what this computer receives for it, its group) headed by the fixed Undo and Redo rows,
// the buttons to add, delete, edit and move keys, the Groups menu, and the footer. Keys are
// edited in the Quick Key editor, shown as a sheet; every change goes through the tab's model
// and so through the writer, which stores it and tells the tablets.
//
// Main thread.
#pragma once

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

#include "platform/KeyboardLayouts.hpp"
#include "profiles/LayoutModel.hpp"
#include "profiles/QuickKeysModel.hpp"
#include "profiles/widgets/QuickKeyEditor.hpp"
#include "widgets/ModelAdapter.hpp"

class QLineEdit;

namespace qel::host::profiles {

class QuickKeysTab final : public QWidget {
 public:
  // `writer`, `layout` and `keys` outlive the tab.
  QuickKeysTab(const ProfileWriter& writer, const LayoutModel& layout,
               platform::KeyTranslator& keys, ProfileEntry entry, QWidget* parent = nullptr);
  ~QuickKeysTab() override;

  void setEntry(ProfileEntry entry);
  QuickKeysModel& model() { return m_model; }

  // What the tab shows, for tests.
  QTreeWidget& table() { return *m_table; }
  std::vector<std::string> shownRowIDs() const;
  QPushButton& addButton() { return *m_add; }
  QPushButton& deleteButton() { return *m_delete; }
  QPushButton& editButton() { return *m_edit; }
  QToolButton& upButton() { return *m_up; }
  QToolButton& downButton() { return *m_down; }
  QMenu& groupsMenu() { return *m_groupsMenu; }
  // The context menu for rows (made afresh; the caller owns it).
  std::unique_ptr<QMenu> contextMenu(const QuickKeysModel::RowIDs& ids);
  // The sheet, prompt and confirmation while they are up.
  QuickKeyEditor* editor() const { return m_editor; }
  QDialog* groupPrompt() const { return m_prompt; }
  QLineEdit* groupPromptField() const { return m_promptField; }
  QMessageBox* deleteGroupConfirmation() const { return m_confirm; }

  // Opens the editor on the first key of the first group, when it has one and no editor is open
  // (the preview's key editor option).
  void editFirstKey();

  // Runs `operation` on the model, then shows what came of it.
  void run(const std::function<void(QuickKeysModel&)>& operation);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fillTable();
  void fillGroupsMenu();
  void sizeColumns();
  void updateButtons();
  void followModel();
  void showEditor();
  void showGroupPrompt();
  void showDeleteConfirmation();

  const LayoutModel& m_layout;
  platform::KeyTranslator& m_keys;
  QuickKeysModel m_model;
  QTreeWidget* m_table = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_delete = nullptr;
  QPushButton* m_edit = nullptr;
  QToolButton* m_up = nullptr;
  QToolButton* m_down = nullptr;
  QToolButton* m_groups = nullptr;
  QMenu* m_groupsMenu = nullptr;
  QuickKeyEditor* m_editor = nullptr;
  QDialog* m_prompt = nullptr;
  QLineEdit* m_promptField = nullptr;
  QMessageBox* m_confirm = nullptr;
  bool m_filling = false;
  widgets::ModelAdapter m_layoutAdapter;
};

}  // namespace qel::host::profiles
