#include "platform/sim/SimPlatform.hpp"

#include "platform/sim/SimAppPaths.hpp"

namespace qel::platform {

SimPlatform makeSimPlatform(Executor& main, const std::filesystem::path& root) {
  SimPlatform sim;
  auto logs = std::make_unique<RecordingLogSink>();
  auto defaults = std::make_unique<MemoryDefaults>();
  auto cloud = std::make_unique<SimCloudStore>(main);
  sim.logs = logs.get();
  sim.defaults = defaults.get();
  sim.cloud = cloud.get();
  sim.parts.logSink = std::move(logs);
  sim.parts.appPaths = makeSimAppPaths(root);
  sim.parts.userDefaults = std::move(defaults);
  sim.parts.cloudKeyValueStore = std::move(cloud);
  auto layouts = std::make_unique<SimKeyboardLayouts>();
  auto translator = std::make_unique<SimKeyTranslator>();
  sim.keyboardLayouts = layouts.get();
  sim.keyTranslator = translator.get();
  sim.parts.keyboardLayouts = std::move(layouts);
  sim.parts.keyTranslator = std::move(translator);
  auto desktop = std::make_shared<SimDesktop>();
  auto capture = std::make_unique<SimScreenCapture>(*desktop);
  sim.desktop = desktop.get();
  sim.screenCapture = capture.get();
  sim.parts.displayCatalog = std::make_unique<SimDisplayCatalog>(*desktop, main);
  sim.parts.windowCatalog = std::make_unique<SimWindowCatalog>(*desktop);
  sim.parts.screenCapture = std::move(capture);
  auto windowControl = std::make_unique<SimWindowControl>(*desktop);
  sim.windowControl = windowControl.get();
  sim.parts.windowControl = std::move(windowControl);
  auto workspace = std::make_unique<SimWorkspace>(main);
  sim.workspace = workspace.get();
  sim.parts.workspace = std::move(workspace);
  auto virtualDisplays = std::make_unique<SimVirtualDisplays>(desktop.get());
  sim.virtualDisplays = virtualDisplays.get();
  sim.parts.virtualDisplays = std::move(virtualDisplays);
  auto sessionEvents = std::make_unique<SimSessionEvents>(main);
  sim.sessionEvents = sessionEvents.get();
  sim.parts.sessionEvents = std::move(sessionEvents);
  sim.parts.shared.push_back(std::move(desktop));
  auto events = std::make_unique<RecordingEventSink>(main.clock());
  sim.events = events.get();
  sim.parts.eventSink = std::move(events);
  auto compression = std::make_unique<FakeVideoCompression>();
  sim.videoCompression = compression.get();
  sim.parts.videoCompression = std::move(compression);
  auto permissions = std::make_unique<SimPermissions>();
  sim.permissions = permissions.get();
  sim.parts.permissions = std::move(permissions);
  auto power = std::make_unique<SimPowerAssertions>();
  sim.powerAssertions = power.get();
  sim.parts.powerAssertions = std::move(power);
  auto loginItem = std::make_unique<SimLoginItem>();
  sim.loginItem = loginItem.get();
  sim.parts.loginItem = std::move(loginItem);
  auto linkTypes = std::make_unique<SimLinkTypes>();
  sim.linkTypes = linkTypes.get();
  sim.parts.linkTypes = std::move(linkTypes);
  auto advertiser = std::make_unique<SimServiceAdvertiser>();
  sim.serviceAdvertiser = advertiser.get();
  sim.parts.serviceAdvertiser = std::move(advertiser);
  auto browser = SimServiceBrowser::alwaysGranted();
  sim.serviceBrowser = browser.get();
  sim.parts.serviceBrowser = std::move(browser);
  sim.parts.choices = {"everything: simulated"};
  return sim;
}

}  // namespace qel::platform
