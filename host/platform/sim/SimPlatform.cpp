/*
 * Builds a platform whose parts are all simulated. Each part fills a slot of sim.parts, which owns
 * it, while SimPlatform keeps a typed pointer to it so a test can script it. One SimDesktop is
 * used by the display and window catalogs, screen capture, window control and virtual displays. It
 * is stored in parts.shared so that it lives as long as the parts that refer to it.
 */
#include "platform/sim/SimPlatform.hpp"

#include "platform/sim/SimAppPaths.hpp"

namespace qel::platform {

namespace {

// Hands `part` to the platform's slot and answers it, so the sim keeps a typed handle to it.
template <class Part, class Slot>
Part* install(std::unique_ptr<Part> part, Slot& slot) {
  // Taken before the move, since moving empties part.
  Part* kept = part.get();
  slot = std::move(part);
  return kept;
}

}  // namespace

SimPlatform makeSimPlatform(Executor& main, const std::filesystem::path& root) {
  SimPlatform sim;
  auto& parts = sim.parts;
  sim.logs = install(std::make_unique<RecordingLogSink>(), parts.logSink);
  // The app paths live under root and are not kept as a typed handle.
  parts.appPaths = makeSimAppPaths(root);
  sim.defaults = install(std::make_unique<MemoryDefaults>(), parts.userDefaults);
  sim.cloud = install(std::make_unique<SimCloudStore>(main), parts.cloudKeyValueStore);
  sim.keyboardLayouts = install(std::make_unique<SimKeyboardLayouts>(), parts.keyboardLayouts);
  sim.keyTranslator = install(std::make_unique<SimKeyTranslator>(), parts.keyTranslator);
  // Created as shared so that parts.shared can own it while the parts built below hold a reference
  // or pointer to it.
  auto desktop = std::make_shared<SimDesktop>();
  sim.desktop = desktop.get();
  // The catalogs get no typed handle; tests change them through the desktop.
  parts.displayCatalog = std::make_unique<SimDisplayCatalog>(*desktop, main);
  parts.windowCatalog = std::make_unique<SimWindowCatalog>(*desktop);
  sim.screenCapture = install(std::make_unique<SimScreenCapture>(*desktop), parts.screenCapture);
  sim.windowControl = install(std::make_unique<SimWindowControl>(*desktop), parts.windowControl);
  sim.workspace = install(std::make_unique<SimWorkspace>(main), parts.workspace);
  sim.virtualDisplays =
      install(std::make_unique<SimVirtualDisplays>(desktop.get()), parts.virtualDisplays);
  sim.sessionEvents = install(std::make_unique<SimSessionEvents>(main), parts.sessionEvents);
  // Moved in only after every part that uses the desktop has been built from it.
  parts.shared.push_back(std::move(desktop));
  // Events are recorded with the main executor's clock.
  sim.events = install(std::make_unique<RecordingEventSink>(main.clock()), parts.eventSink);
  sim.videoCompression = install(std::make_unique<FakeVideoCompression>(), parts.videoCompression);
  sim.permissions = install(std::make_unique<SimPermissions>(), parts.permissions);
  sim.powerAssertions = install(std::make_unique<SimPowerAssertions>(), parts.powerAssertions);
  sim.loginItem = install(std::make_unique<SimLoginItem>(), parts.loginItem);
  sim.linkTypes = install(std::make_unique<SimLinkTypes>(), parts.linkTypes);
  sim.serviceAdvertiser =
      install(std::make_unique<SimServiceAdvertiser>(), parts.serviceAdvertiser);
  sim.serviceBrowser = install(SimServiceBrowser::alwaysGranted(), parts.serviceBrowser);
  // A single choice marks every part as simulated.
  sim.parts.choices = {"everything: simulated"};
  return sim;
}

}  // namespace qel::platform
