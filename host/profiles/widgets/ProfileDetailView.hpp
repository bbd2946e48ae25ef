// The pane of one selected profile: which application it is for and this computer's keyboard
// layout, the tab picker, the profile menu (Rename…, Reset to Built-in or Delete), the
// applications it applies to as chips, and the selected tab's content.
//
// Made afresh for every selected entry (its tab and rename start over); the window hands in a
// fresh copy of the entry after every change of the library.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <vector>

#include "platform/KeyboardLayouts.hpp"
#include "profiles/LayoutModel.hpp"
#include "profiles/ProfileDetail.hpp"
#include "profiles/ProfilesWindowModel.hpp"
#include "widgets/ModelAdapter.hpp"

class QButtonGroup;
class QHBoxLayout;
class QVBoxLayout;

namespace qel::host::profiles {

class FlowLayout;
class GesturesTab;
class PenTab;
class QuickKeysTab;

// One application key of a profile: its icon, and its installed name over its key, or the key's
// description alone.
class AppChip final : public QWidget {
 public:
  AppChip(const AppIdentity& identity, QWidget* parent = nullptr);
  // The texts shown, top first.
  QStringList texts() const;

  // Its natural size is its texts on one line each; narrower, they wrap.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QLabel*> m_texts;
};

class ProfileDetailView final : public QWidget {
 public:
  // `keys` (for the shortcut recorders) outlives the view.
  ProfileDetailView(ProfilesWindowModel& window, ProfileEntry entry, const LayoutModel& layout,
                    platform::KeyTranslator& keys, ProfileDetailTab tab, QWidget* parent = nullptr);

  const ProfileEntry& entry() const { return m_entry; }
  // A fresh copy of the same entry after the library changed.
  void setEntry(ProfileEntry entry);

  ProfileDetailTab tab() const { return m_tab; }
  void setTab(ProfileDetailTab tab);

  // What the pane shows, for tests.
  QString title() const { return m_name->text(); }
  QString layoutLine() const { return m_layoutLine->text(); }
  QString caption() const { return m_caption->text(); }
  std::vector<AppChip*> chips() const { return m_chips; }
  bool headerOnOneRow() const { return m_oneRow; }
  bool tabPickerIsSegmented() const { return m_segmentedShown; }
  QMenu& profileMenu() { return *m_menu; }
  // The rename alert, while it is up.
  QDialog* renameDialog() const { return m_rename; }
  // Where the selected tab's editor goes, and the editor shown there (one of the three).
  QWidget& tabContent() { return *m_tabContent; }
  QuickKeysTab* quickKeysTab() const { return m_quickKeys; }
  GesturesTab* gesturesTab() const { return m_gestures; }
  PenTab* penTab() const { return m_pen; }

  // The profile menu's Rename…: opens the rename alert with the stored name.
  void startRename();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildHeader();
  void buildAppliesTo();
  void fillFromEntry();
  void fillMenu();
  void fillChips();
  void arrangeHeader(int width);
  void showTabContent();

  ProfilesWindowModel& m_window;
  ProfileEntry m_entry;
  const LayoutModel& m_layout;
  platform::KeyTranslator& m_keys;
  ProfileDetailTab m_tab;

  QWidget* m_identity = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_layoutLine = nullptr;
  QWidget* m_segmented = nullptr;
  QButtonGroup* m_segments = nullptr;
  QComboBox* m_popup = nullptr;
  QToolButton* m_menuButton = nullptr;
  QMenu* m_menu = nullptr;
  QVBoxLayout* m_header = nullptr;
  QHBoxLayout* m_topRow = nullptr;
  QHBoxLayout* m_bottomRow = nullptr;
  bool m_oneRow = true;
  bool m_segmentedShown = true;
  QLabel* m_caption = nullptr;
  FlowLayout* m_chipLayout = nullptr;
  std::vector<AppChip*> m_chips;
  QWidget* m_tabContent = nullptr;
  QuickKeysTab* m_quickKeys = nullptr;
  GesturesTab* m_gestures = nullptr;
  PenTab* m_pen = nullptr;
  QDialog* m_rename = nullptr;
  widgets::ModelAdapter m_layoutAdapter;
};

}  // namespace qel::host::profiles
