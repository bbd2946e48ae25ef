/*
 * Builds a complete simulated platform for tests, along with typed pointers to each simulated part
 * so a test can script them. One SimDesktop is shared by the display catalog, window catalog,
 * screen capture and window control, and it is also handed to the platform's shared member. After
 * construction, each facility is cast back to its simulated type. A mismatch throws, so a wrong
 * handle type fails at setup rather than during a test.
 */
#include "doubles/platform/SimPlatform.hpp"

#include <stdexcept>

#include "doubles/platform/DesktopVirtualDisplays.hpp"
#include "doubles/platform/SimAppPaths.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"

namespace qel::host::doubles {

namespace {

// The simulated object serving `facility`, for the test's typed handle to it.
template <class Sim, class Interface>
Sim* simulated(const platform::Facility<Interface>& facility) {
  // &*facility gives the object behind the facility. dynamic_cast yields null when that object is
  // not a Sim, and that case becomes a logic_error.
  auto* sim = dynamic_cast<Sim*>(&*facility);
  if (!sim)
    throw std::logic_error("makeSimPlatform: a handle's type is not its facility's");
  return sim;
}

}  // namespace

SimPlatform makeSimPlatform(runtime::Executor& main, const std::filesystem::path& root) {
  // Made shared because several parts keep references to it and the platform's shared member keeps
  // it alive.
  auto desktop = std::make_shared<SimDesktop>();
  // Designated initialisers must follow the member order of the platform struct. The main executor
  // goes to the parts that post to it, and its clock goes to the event recorder.
  SimPlatform sim{
      .platform = {.shared = {desktop},
                   .logSink = std::make_unique<RecordingLogSink>(),
                   .appPaths = makeSimAppPaths(root),
                   .userDefaults = std::make_unique<standin::MemoryDefaults>(),
                   .cloudKeyValueStore = std::make_unique<standin::LocalCloudStore>(main),
                   .keyboardLayouts = std::make_unique<SimKeyboardLayouts>(),
                   .keyTranslator = std::make_unique<SimKeyTranslator>(),
                   .hotKeys = std::make_unique<SimHotKeys>(main),
                   .eventSink = std::make_unique<RecordingEventSink>(main.clock()),
                   .videoCompression = std::make_unique<FakeVideoCompression>(),
                   .displayCatalog = std::make_unique<SimDisplayCatalog>(*desktop, main),
                   .windowCatalog = std::make_unique<SimWindowCatalog>(*desktop),
                   .screenCapture = std::make_unique<SimScreenCapture>(*desktop),
                   .permissions = std::make_unique<SimPermissions>(),
                   .windowControl = std::make_unique<SimWindowControl>(*desktop),
                   .workspace = std::make_unique<SimWorkspace>(main),
                   .appCatalog = std::make_unique<SimAppCatalog>(),
                   .imageCodec = std::make_unique<SimImageCodec>(),
                   .virtualDisplays = std::make_unique<standin::RecordedVirtualDisplays>(),
                   .powerAssertions = std::make_unique<standin::RecordedPowerAssertions>(),
                   .loginItem = std::make_unique<SimLoginItem>(),
                   .sessionEvents = std::make_unique<standin::ScriptedDesktopSessionEvents>(main),
                   .linkTypes = std::make_unique<SimLinkTypes>(),
                   .serviceAdvertiser = std::make_unique<SimServiceAdvertiser>(),
                   .serviceBrowser = standin::ScriptedServiceBrowser::alwaysGranted(),
                   .childProcesses = std::make_unique<ScriptedChildProcesses>(),
                   .usbDevices = std::make_unique<SimUsbDevices>(),
                   .choices = {"everything: simulated"},
                   // The recording sink keeps every pen field itself.
                   .penTablet = {}}};
  // The handles are read from the finished platform, so each typed pointer addresses the object
  // the platform serves.
  const auto& made = sim.platform;
  // Each cast throws if the matching construction above names a different type than the handle
  // expects.
  sim.logs = simulated<RecordingLogSink>(made.logSink);
  sim.defaults = simulated<standin::MemoryDefaults>(made.userDefaults);
  sim.cloud = simulated<standin::LocalCloudStore>(made.cloudKeyValueStore);
  sim.keyboardLayouts = simulated<SimKeyboardLayouts>(made.keyboardLayouts);
  sim.keyTranslator = simulated<SimKeyTranslator>(made.keyTranslator);
  sim.hotKeys = simulated<SimHotKeys>(made.hotKeys);
  // The desktop needs no cast, since it was made here with its own type.
  sim.desktop = desktop.get();
  sim.screenCapture = simulated<SimScreenCapture>(made.screenCapture);
  sim.windowControl = simulated<SimWindowControl>(made.windowControl);
  sim.workspace = simulated<SimWorkspace>(made.workspace);
  sim.appCatalog = simulated<SimAppCatalog>(made.appCatalog);
  sim.imageCodec = simulated<SimImageCodec>(made.imageCodec);
  sim.sessionEvents = simulated<standin::ScriptedDesktopSessionEvents>(made.sessionEvents);
  sim.events = simulated<RecordingEventSink>(made.eventSink);
  sim.videoCompression = simulated<FakeVideoCompression>(made.videoCompression);
  sim.permissions = simulated<SimPermissions>(made.permissions);
  sim.virtualDisplays = simulated<standin::RecordedVirtualDisplays>(made.virtualDisplays);
  // Connects the recorded virtual displays to the shared desktop, once both exist and before the
  // platform is returned.
  showOnDesktop(*sim.virtualDisplays, *desktop);
  sim.powerAssertions = simulated<standin::RecordedPowerAssertions>(made.powerAssertions);
  sim.loginItem = simulated<SimLoginItem>(made.loginItem);
  sim.linkTypes = simulated<SimLinkTypes>(made.linkTypes);
  sim.serviceAdvertiser = simulated<SimServiceAdvertiser>(made.serviceAdvertiser);
  sim.serviceBrowser = simulated<standin::ScriptedServiceBrowser>(made.serviceBrowser);
  sim.childProcesses = simulated<ScriptedChildProcesses>(made.childProcesses);
  sim.usbDevices = simulated<SimUsbDevices>(made.usbDevices);
  return sim;
}

}  // namespace qel::host::doubles
