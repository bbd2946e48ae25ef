// A server's world on the simulated platform: one test loop and its manual queues, the simulated
// platform with one Retina display (id 7, 1440 x 900 points), a HostContext over it, and fakes
// for every port, all writing into one journal. Tests build their servers in it, and the preview
// is to show one.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "context/HostContext.hpp"
#include "doubles/platform/SimPlatform.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/world/ServerFakes.hpp"

namespace qel::host::doubles {

struct SimWorld {
  using Adjust = std::function<void(doubles::SimPlatform&)>;

  // `root` holds the simulated program's folders; `adjust` changes the simulated platform
  // before the context is built over it.
  explicit SimWorld(const std::filesystem::path& root, const Adjust& adjust = {});
  ~SimWorld();
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  // A server over the world: its queues from `queues`, its ports the fakes.
  std::shared_ptr<server::ServerController> makeServer();
  ports::ServerPorts ports();
  // The stored user default's text, or "(none)".
  std::string defaultsText(std::string_view key);

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  Journal journal;
  // Its platform goes to the context; its pointers still reach the facilities.
  doubles::SimPlatform sim;
  std::unique_ptr<context::HostContext> context;
  NamedQueues queues{loop, journal};
  FakePermissionMonitor permissions;
  FakeProfileLibrary profiles;
  FakeUsbBridge usbBridge{journal};
  FakeAdbDownload adbDownload;
  FakeHotKeys hotKeys{journal};
  FakeListeners listeners{journal};
  FakeNoticePresenter notices;
  FakeRegionSelector regionSelector;
  FakeQuickRegion quickRegion;
  FakeSourcePicker sourcePicker;
  FakeFitButton fitButton;
};

}  // namespace qel::host::doubles
