// The App Profiles window: a sidebar listing every profile (icon, name, where it comes from, the
// Front marker) with "New Profile for an App…" and the tablets that use the profiles, the pane of
// the selected profile or "Choose an App", a toolbar that shows or hides the sidebar and imports
// and exports profile files, and the window's alerts. It draws what its models hold and hands
// every action to ProfilesWindowModel.
#pragma once

#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <optional>
#include <string>

#include "profiles/LayoutModel.hpp"
#include "profiles/ProfilesWindowModel.hpp"
#include "profiles/widgets/ProfileDetailView.hpp"
#include "profiles/widgets/ProfileRow.hpp"
#include "widgets/ModelAdapter.hpp"

class QSplitter;
class QStackedWidget;

namespace qel::host::profiles {

class ProfilesView final : public QMainWindow {
 public:
  // The models outlive the view; `startingTab` is the tab a newly selected profile opens on.
  ProfilesView(ProfilesWindowModel& model, const FrontAppTracker& frontApp,
               const LayoutModel& layout, platform::KeyTranslator& keys,
               ProfileDetailTab startingTab = ProfileDetailTab::quickKeys,
               QWidget* parent = nullptr);
  ~ProfilesView() override;

  ProfilesWindowModel& model() { return m_model; }

  // What the window shows, for tests.
  QListWidget& list() { return *m_list; }
  ProfileRow* row(const std::string& key) const;
  std::vector<std::string> rowKeys() const;
  // The pane of the selected profile; none while the placeholder shows.
  ProfileDetailView* detail() const { return m_detail; }
  bool showsPlaceholder() const;
  TabletsSummary& tablets() { return *m_tablets; }
  QWidget& sidebar() { return *m_sidebar; }
  QWidget& detailPane();
  QAction& sidebarToggle() { return *m_sidebarToggle; }
  QAction& importAction() { return *m_import; }
  QAction& exportAction() { return *m_export; }
  QToolButton& newProfileButton() { return *m_newProfile; }
  // The alert up now, if any.
  QMessageBox* alertBox() const { return m_alertBox; }
  // The context menu of a row (made afresh; the caller owns it).
  QMenu* rowMenu(const ProfileEntry& entry);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* makeSidebar();
  QWidget* makePlaceholder();
  void makeToolbar();
  void fillRows();
  void followSelection();
  void showDetail();
  void showAlert();

  ProfilesWindowModel& m_model;
  const FrontAppTracker& m_frontApp;
  const LayoutModel& m_layout;
  platform::KeyTranslator& m_keys;
  ProfileDetailTab m_startingTab;
  bool m_shownOnce = false;
  bool m_fillingRows = false;

  QSplitter* m_split = nullptr;
  QWidget* m_sidebar = nullptr;
  QListWidget* m_list = nullptr;
  QToolButton* m_newProfile = nullptr;
  TabletsSummary* m_tablets = nullptr;
  QStackedWidget* m_pane = nullptr;
  QWidget* m_placeholder = nullptr;
  ProfileDetailView* m_detail = nullptr;
  QAction* m_sidebarToggle = nullptr;
  QAction* m_import = nullptr;
  QAction* m_export = nullptr;
  QMessageBox* m_alertBox = nullptr;
  std::uint64_t m_alertId = 0;

  widgets::ModelAdapter m_libraryAdapter;
  widgets::ModelAdapter m_frontAdapter;
  widgets::ModelAdapter m_selectionAdapter;
  widgets::ModelAdapter m_windowAdapter;
};

}  // namespace qel::host::profiles
