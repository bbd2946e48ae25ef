/*
 * Gathers the applications offered in the profile chooser and owns the program's ordinary windows.
 * installedApplications reads the desktop entries. chooserApplications merges the running
 * applications with that list, keeps each app key once and sorts the result by name. AppWindows
 * gives the dialogs a lambda that calls chooserApplications, so the list is built again each time
 * the chooser opens. The profiles window shares the workspace and those dialogs, and the
 * constructor starts its front-app tracking. The settings window can exist only after setSettings.
 */
#include "app/AppWindows.hpp"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <set>

#include "platform/linux/system/DesktopEntries.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::app {

std::vector<profiles::ChosenApp> installedApplications() {
  std::vector<profiles::ChosenApp> apps;
  // Those the desktop keeps out of its menus (a window manager, an interpreter) are not offered
  // either; their windows still go by their entries' keys.
  for (auto& entry : linux_system::readDesktopEntries(linux_system::desktopEntryDirs()))
    if (!entry.noDisplay)
      apps.push_back({std::move(entry.id), std::move(entry.name)});
  return apps;
}

std::vector<profiles::ChosenApp> chooserApplications(
    platform::Workspace& workspace, const std::vector<profiles::ChosenApp>& installed) {
  std::vector<profiles::ChosenApp> apps;
  // Seeding the set with the host's own key keeps this program out of the list. Running
  // applications are added first, so when a running app and an installed entry share a key, only
  // the running one is kept, under its localized name.
  std::set<std::string> keys{runtime::kHostSubsystem};
  for (const auto& running : workspace.runningApplications())
    if (running.appKey && keys.insert(*running.appKey).second)
      apps.push_back({*running.appKey, running.localizedName.value_or(*running.appKey)});
  for (const auto& app : installed)
    if (keys.insert(app.appKey).second)
      apps.push_back(app);
  // Numeric mode puts "App 2" before "App 10", and case is ignored. stable_sort keeps apps with
  // equal names in merged order, so running ones stay ahead.
  QCollator collator;
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::ranges::stable_sort(apps, [&](const profiles::ChosenApp& a, const profiles::ChosenApp& b) {
    return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
  });
  return apps;
}

AppWindows::AppWindows(ui::SetupWindows::Services setup, profiles::AppIdentities& identities,
                       input::LayoutService& layouts, platform::KeyTranslator& keys,
                       ports::NoticePresenter& notices, runtime::Executor& files,
                       std::function<std::vector<profiles::ChosenApp>()> installed)
    : m_workspace(setup.setup.workspace),
      m_setup(setup),
      m_dialogs([&workspace = m_workspace, installed = std::move(installed)] {
        // Without an installed-list function, only the running applications are offered.
        return chooserApplications(workspace,
                                   installed ? installed() : std::vector<profiles::ChosenApp>{});
      }),
      m_profiles({.workspace = m_workspace,
                  .identities = identities,
                  .dialogs = m_dialogs,
                  .files = {.main = setup.main, .files = files},
                  .layouts = layouts,
                  .keys = keys,
                  .notices = &notices,
                  .defaults = setup.defaults,
                  .ownAppKey = runtime::kHostSubsystem}) {
  // From the start: the App Profiles window opens on the application the user came from, which
  // a click on this program's tray icon or window has already taken out of the front.
  m_profiles.frontApp().start();
}

void AppWindows::setProfiles(ports::ProfileLibraryPort* profiles) {
  // For a port that is not a ProfileLibrary, dynamic_cast yields null and the window gets no
  // library.
  m_profiles.setLibrary(dynamic_cast<profiles::ProfileLibrary*>(profiles));
}

void AppWindows::showProfilesWindowForFrontApp() {
  auto front = m_profiles.frontApp().appKey();
  // The tracked front app is the fallback. The actual frontmost application wins unless it has no
  // key or is this program itself, as after a click on its tray icon.
  if (const auto app = m_workspace.frontmostApplication();
      app && app->appKey && app->appKey != std::string(runtime::kHostSubsystem))
    front = app->appKey;
  m_profiles.showProfilesWindow(front);
}

void AppWindows::setSettings(ui::SettingsWindows::Services services) {
  // A second call replaces the earlier settings windows, which destroys the old object.
  m_settings = std::make_unique<ui::SettingsWindows>(std::move(services));
}

void AppWindows::showSettings() {
  if (m_settings)
    m_settings->showSettings();
}

std::vector<QWidget*> AppWindows::visibleWindows() const {
  std::vector<QWidget*> windows;
  // A window that has not been made yet is null and is skipped.
  if (auto* window = m_setup.window(); window && window->isVisible())
    windows.push_back(window);
  if (auto* window = m_profiles.window(); window && window->isVisible())
    windows.push_back(window);
  return windows;
}

}  // namespace qel::host::app
