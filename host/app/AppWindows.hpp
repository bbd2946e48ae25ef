// The one controller of the program's two ordinary windows, the setup checklist and the App
// Profiles window: what the launch, the tray and the tablet ask for reaches them here. Main thread.
#pragma once

#include <QWidget>
#include <vector>

#include "ports/AppPorts.hpp"
#include "ui/widgets/SetupWindows.hpp"

namespace qel::host::app {

class AppWindows final : public ports::AppWindowsPort {
 public:
  explicit AppWindows(ui::SetupWindows::Services setup);

  // The library the App Profiles window edits.
  void setProfiles(ports::ProfileLibraryPort* profiles) override { m_profiles = profiles; }
  void showSetup() override { m_setup.showSetup(); }
  void showSetupIfNeeded() override { m_setup.showSetupIfNeeded(); }

  ui::SetupWindows& setup() { return m_setup; }
  ports::ProfileLibraryPort* profiles() const { return m_profiles; }
  // The windows that exist and are visible: the setup checklist's, then the App Profiles'.
  std::vector<QWidget*> visibleWindows() const;

 private:
  ports::ProfileLibraryPort* m_profiles = nullptr;
  ui::SetupWindows m_setup;
};

}  // namespace qel::host::app
