// A server's world for tests: the simulated platform on manual queues of one test loop, a
// HostContext over it, and fakes for every port, all writing into one journal.
#pragma once

#include <functional>
#include <memory>

#include "ServerFakes.hpp"
#include "TempHome.hpp"
#include "app/HostContext.hpp"
#include "platform/sim/SimPlatform.hpp"

namespace qel::host::fakes {

struct ServerWorld {
  // `adjust` changes the simulated platform before the server's world is built over it.
  explicit ServerWorld(const std::function<void(platform::SimPlatform&)>& adjust = {}) {
    sim.desktop->addDisplay(platform::SimDisplay::make(7, {0, 0, 1440, 900}, 2.0));
    if (adjust)
      adjust(sim);
    context = std::make_unique<HostContext>(loop.clock(), main, std::move(sim.platform));
  }

  std::shared_ptr<ServerController> makeServer() {
    return ServerController::make(context->serverEnvironment(queues), ports(), &observer);
  }
  ServerPorts ports() {
    return {.permissions = permissions,
            .profiles = profiles,
            .usbBridge = usbBridge,
            .hotKeys = hotKeys,
            .listeners = listeners};
  }
  std::string defaultsText(std::string_view key) {
    auto data = sim.defaults->data(key);
    return data ? std::string(data->begin(), data->end()) : "(none)";
  }

  qel::testing::TempHome home;
  platform::TestLoop loop;
  platform::SerialQueue& main = loop.makeQueue("main");
  Journal journal;
  // Its parts go to the context; its pointers still reach them.
  platform::SimPlatform sim = platform::makeSimPlatform(main, home.root());
  std::unique_ptr<HostContext> context;
  NamedQueues queues{loop, journal};
  JournalObserver observer{journal};
  FakePermissionMonitor permissions;
  FakeProfileLibrary profiles;
  FakeUsbBridge usbBridge{journal};
  FakeHotKeys hotKeys{journal};
  FakeListeners listeners{journal};
};

}  // namespace qel::host::fakes
