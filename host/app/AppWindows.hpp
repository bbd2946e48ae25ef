// The one controller of the program's ordinary windows, the setup checklist, the App Profiles
// window and the settings window: what the launch, the tray and the tablet ask for reaches them
// here. Main thread.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/AppPorts.hpp"
#include "profiles/widgets/DesktopProfileDialogs.hpp"
#include "profiles/widgets/ProfilesWindows.hpp"
#include "ui/widgets/SettingsWindows.hpp"
#include "ui/widgets/SetupWindows.hpp"

namespace qel::host::app {

class AppWindows final : public ports::AppWindowsPort {
 public:
  // `installed`: the applications installed here, asked each time the application chooser
  // opens; `notices`: where a profile edit the store refused is told; `files`: where a profile
  // file to import is read. The references outlive the windows.
  AppWindows(ui::SetupWindows::Services setup, profiles::AppIdentities& identities,
             input::LayoutService& layouts, platform::KeyTranslator& keys,
             ports::NoticePresenter& notices, runtime::Executor& files,
             std::function<std::vector<profiles::ChosenApp>()> installed);

  // Only the program's own library can be edited in the window; any other port is refused.
  void setProfiles(ports::ProfileLibraryPort* profiles) override;
  void showSetup() override { m_setup.showSetup(); }
  void showSetupIfNeeded() override { m_setup.showSetupIfNeeded(); }

  // The App Profiles window on the profile in force for the application in front.
  void showProfilesWindowForFrontApp();
  // What the settings window is made with; until then showSettings does nothing.
  void setSettings(ui::SettingsWindows::Services services);
  // The settings window, made on first use and brought to the front.
  void showSettings();
  // None until setSettings.
  ui::SettingsWindows* settings() { return m_settings.get(); }
  ui::SetupWindows& setup() { return m_setup; }
  profiles::ProfilesWindows& profilesWindows() { return m_profiles; }
  // The windows that exist and are visible: the setup checklist's, then the App Profiles'.
  std::vector<QWidget*> visibleWindows() const;

 private:
  platform::Workspace& m_workspace;
  ui::SetupWindows m_setup;
  profiles::DesktopProfileDialogs m_dialogs;
  profiles::ProfilesWindows m_profiles;
  std::unique_ptr<ui::SettingsWindows> m_settings;
};

// The applications of the desktop's entries.
std::vector<profiles::ChosenApp> installedApplications();

// The applications to choose a profile for: the running ones with an app key, then the
// installed ones, each key once, sorted by name.
std::vector<profiles::ChosenApp> chooserApplications(
    platform::Workspace& workspace, const std::vector<profiles::ChosenApp>& installed);

}  // namespace qel::host::app
