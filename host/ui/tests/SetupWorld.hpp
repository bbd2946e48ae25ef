// The setup checklist's world: the permission monitor's, the Android monitor and an adb download
// whose fetches the test finishes.
#pragma once

#include <vector>

#include "android/ADBDownloadModel.hpp"
#include "android/AndroidUSBMonitor.hpp"
#include "ui/tests/PermissionWorld.hpp"
#include "ui/widgets/SetupView.hpp"
#include "ui/widgets/SetupWindows.hpp"

namespace qel::host::ui {

struct SetupWorld : PermissionWorld {
  android::AndroidUSBMonitor android;
  std::vector<android::ADBDownloadModel::Done> fetches;
  android::ADBDownloadModel download{
      logs,
      [this](const std::filesystem::path&, android::ADBDownloadModel::Done done) {
        fetches.push_back(std::move(done));
      },
      "/tmp/qelhost-adb", "37.0.1"};

  SetupWorld() {
    make();
    download.rescan = [](std::function<void(bool)> done) { done(true); };
  }
  SetupServices services() { return {*monitor, workspace, "/opt/qelhost/qelhost"}; }
  SetupWindows::Services windowServices() {
    return {services(), main, android, download, defaults};
  }
  // Pins the permission states as a sample shows them.
  void states(PermissionState accessibility, PermissionState screen, LocalNetworkState local,
              SetupFacts facts = {}) {
    monitor->fix({.screen = screen,
                  .accessibility = accessibility,
                  .localNetwork = local,
                  .facts = std::move(facts)});
  }
};

}  // namespace qel::host::ui
