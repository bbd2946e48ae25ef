/*
 * Builds the simulated platform on the `main` queue, adds the default display, and lets `adjust`
 * change the platform. It then hands the platform to a HostContext, whose server environment over
 * the named queues `makeServer` pairs with the fakes.
 */
#include "doubles/world/SimWorld.hpp"

#include <utility>

namespace qel::host::doubles {

SimWorld::SimWorld(const std::filesystem::path& root, const Adjust& adjust)
    : sim(doubles::makeSimPlatform(main, root)) {
  sim.desktop->addDisplay(doubles::SimDisplay::make(7, {0, 0, 1440, 900}, 2.0));
  // `adjust` runs after the default display exists and before the platform is moved into the
  // context.
  if (adjust)
    adjust(sim);
  // `sim.platform` is moved away here; from now on only the other members of `sim` reach the
  // facilities.
  context = std::make_unique<context::HostContext>(loop.clock(), main, std::move(sim.platform));
}

SimWorld::~SimWorld() = default;

std::shared_ptr<server::ServerController> SimWorld::makeServer() {
  return server::ServerController::make(context->serverEnvironment(queues), ports());
}

ports::ServerPorts SimWorld::ports() {
  return {.permissions = permissions,
          .profiles = profiles,
          .usbBridge = usbBridge,
          .adbDownload = adbDownload,
          .hotKeys = hotKeys,
          .listeners = listeners,
          .notices = notices,
          .regionSelector = regionSelector,
          .quickRegion = quickRegion,
          .sourcePicker = sourcePicker,
          .fitButton = fitButton};
}

std::string SimWorld::defaultsText(std::string_view key) {
  auto data = sim.defaults->data(key);
  // The stored bytes are copied as text; a missing key gives "(none)".
  return data ? std::string(data->begin(), data->end()) : "(none)";
}

}  // namespace qel::host::doubles
