/*
 * These tests check how the server controller starts, fails, loads settings and follows the
 * platform, using a server built in a simulated world. The fixture inherits the world's fakes: the
 * simulated platform, event loop, work queues, listeners, permissions, profiles, hot keys and the
 * journal of bridge calls. The tests drive those fakes and read the fakes and the controller's
 * published state. The cable tests instead use a tablet world that starts a real server and
 * connects a simulated tablet to its cable listener. Because main-thread work runs only when the
 * loop runs, the tests call runUntilIdle or advanceBy before reading state that the main thread
 * applies.
 */
#include "server/ServerController.hpp"

#include <gtest/gtest.h>

#include "TabletWorld.hpp"
#include "tests/support/server/ServerWorld.hpp"

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;
using doubles::Journal;
using tablet::TabletSim;

// Test members such as sim, loop, queues, listeners and journal come from the world base;
// makeServer builds a fresh controller over them each time it is called.
class ServerControllerTest : public ::testing::Test, public testing::ServerWorld {
 protected:
  // The bit rate the encoder gives a compressor made now.
  std::int64_t encoderBitrate(ServerController& server) {
    // Preparing the encoder on its own queue, and draining the loop, makes it ask the simulated
    // compressor for a new session; back() is that newest request, so the result reflects the
    // quality at the moment of the call.
    auto& encoder = queues["qelhost.encoder"];
    encoder.post([&] { server.encoder().prepare(64, 48); });
    loop.runUntilIdle();
    return sim.videoCompression->requested().back().bitsPerSecond;
  }
  // The lines about listeners.
  std::vector<runtime::LogRecord> listenerLines() {
    std::vector<runtime::LogRecord> lines;
    // Only log records that mention a listener are kept, so other start-up lines do not count.
    for (const auto& record : sim.logs->records())
      if (record.message.find("listener") != std::string::npos)
        lines.push_back(record);
    return lines;
  }
};

// The listeners start last: a tablet that connects the moment either is up finds the settings
// loaded, every handler in place, the displays listed and the video path with its UDP sender, and
// the injector's notice handlers queued ahead of any input it could send.
TEST_F(ServerControllerTest, EverythingATabletIsServedWithExistsBeforeAListenerStarts) {
  // Stored before the server is made so that the check at the end expects the performance bit
  // rate, 15 Mbit/s, rather than the balanced 25 Mbit/s.
  sim.cloud->setString("sync.macQuality", "performance");
  struct Seen {
    bool settingsFollowed = false, permissionsFollowed = false, layoutFollowed = false,
         profilesFollowed = false, udpSender = false;
    std::size_t hotKeys = 0, injectionJobs = 0;
  };
  std::vector<std::pair<std::string, Seen>> seen;
  // Runs from each listener's creation hook and records what the server had set up at that moment.
  auto look = [&](std::string listener) {
    Seen now;
    now.settingsFollowed = static_cast<bool>(context->cloudStore().onExternalChange);
    now.permissionsFollowed = static_cast<bool>(permissions.onChange);
    now.layoutFollowed = static_cast<bool>(context->layoutService().onChange);
    now.profilesFollowed = static_cast<bool>(profiles.onLocalChange);
    now.hotKeys = hotKeys.registered.size();
    // The UDP sender counts as present when no record reports that it failed.
    now.udpSender = std::ranges::none_of(sim.logs->records(), [](const auto& record) {
      return record.message.find("UDP video sender failed") != std::string::npos;
    });
    // runReady runs the injector queue's pending jobs and returns how many ran, so only the first
    // snapshot sees the queued notice handlers.
    now.injectionJobs = queues["qelhost.inject"].runReady();
    seen.emplace_back(std::move(listener), now);
  };
  listeners.onAdvertisedMade = [&] { look("advertised"); };
  listeners.onCableMade = [&] { look("cable"); };
  auto server = makeServer();
  // Exactly two snapshots: the advertised listener and the cable listener, each made once.
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& [listener, now] : seen) {
    SCOPED_TRACE(listener);
    EXPECT_TRUE(now.settingsFollowed);
    EXPECT_TRUE(now.permissionsFollowed);
    EXPECT_TRUE(now.layoutFollowed);
    EXPECT_TRUE(now.profilesFollowed);
    // Four registered hot keys, one for each of picker, region, quickRegion and fullDisplay.
    EXPECT_EQ(now.hotKeys, 4u);
    EXPECT_TRUE(now.udpSender);
  }
  EXPECT_EQ(seen[0].second.injectionJobs, 1u) << "the notice handlers, before the first listener";
  // What the server holds once made: the listeners, the video path, the displays and the
  // permission states a tablet's first server state carries.
  ASSERT_NE(server->listener(), nullptr);
  ASSERT_NE(server->usbListener(), nullptr);
  // The cable listener is bound to port 47810.
  EXPECT_EQ(server->usbListener()->port(), 47810);
  EXPECT_NE(server->videoUDP(), nullptr);
  EXPECT_EQ(server->published().state().displays.size(), 1u);
  EXPECT_TRUE(server->published().state().hasScreenRecording);
  EXPECT_EQ(server->published().state().accessibilityState, ports::PermissionState::notGranted);
  EXPECT_EQ(encoderBitrate(*server), 15'000'000);
  // No log line mentions a listener when both listeners start.
  EXPECT_TRUE(listenerLines().empty());
}

TEST_F(ServerControllerTest, AFailingAdvertisedListenerLeavesNoCableListenerAndNoAdbPoll) {
  // The platform error's text becomes the published lastError unchanged.
  listeners.advertisedFailure = base::PlatformError{"NWErrorDomain", 48, "Address in use"};
  auto server = makeServer();
  EXPECT_EQ(server->published().state().lastError, "Address in use");
  EXPECT_FALSE(server->published().state().isAdvertising);
  EXPECT_EQ(server->listener(), nullptr);
  EXPECT_EQ(server->usbListener(), nullptr);
  // No journal entry mentions the cable, and the USB bridge is never started, once the advertised
  // listener fails.
  for (const auto& entry : journal) {
    EXPECT_EQ(entry.find("cable"), std::string::npos) << entry;
    EXPECT_NE(entry, "usb bridge start");
  }
  // The rest of the server still starts.
  EXPECT_TRUE(permissions.onChange);
  EXPECT_TRUE(context->layoutService().onChange);
  EXPECT_EQ(hotKeys.registered.size(), 4u);
  EXPECT_EQ(server->published().state().displays.size(), 1u);
}

// Logged, and told in the menu window's error line: the log alone leaves a person wondering why
// the tablet on the cable never connects.
TEST_F(ServerControllerTest, AFailingCableListenerIsLoggedShownAndStartsNoAdbPoll) {
  struct Case {
    std::string systemText;
    std::string shown;
  };
  // Both cases use the same error code 98, so the shown text depends on more than the code.
  // "Address already in use" becomes the in-use sentence, and any other text is quoted in
  // parentheses.
  for (const auto& [systemText, shown] : std::vector<Case>{
           {"Address already in use",
            "Tablets on a USB cable can\u2019t connect: port 47810 is in use by another program."},
           {"Permission denied",
            "Tablets on a USB cable can\u2019t connect: port 47810 is unavailable (Permission "
            "denied)."}}) {
    // Each iteration makes a new server over the same fixture, so the logs and journal from the
    // previous iteration are cleared first.
    sim.logs->clear();
    journal.clear();
    listeners.cableFailure = base::PlatformError{"NSPOSIXErrorDomain", 98, systemText};
    auto server = makeServer();
    EXPECT_NE(server->listener(), nullptr);
    EXPECT_EQ(server->usbListener(), nullptr);
    EXPECT_EQ(server->published().state().lastError, shown);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "usb bridge start"), 0);
    const auto lines = listenerLines();
    // The failure is logged exactly once, in the session category, with the system's own text.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].subsystem, "com.vosk.qelhost");
    EXPECT_EQ(lines[0].category, "session");
    EXPECT_EQ(lines[0].message, "USB listener failed on 47810: " + systemText);
  }
}

TEST_F(ServerControllerTest, TheAdbDownloadAsksTheBridgeOnlyOnceTheBridgePolls) {
  auto server = makeServer();
  // The server installs the rescan hook only when it starts the ADB poll.
  ASSERT_TRUE(adbDownload.rescan);
  std::vector<bool> answers;
  usbBridge.adbKnown = false;
  // The answer is delivered through the callback and comes from the bridge; the journal shows the
  // bridge was asked.
  adbDownload.rescan([&](bool known) { answers.push_back(known); });
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_EQ(journal.back(), "usb bridge rescan");

  // Cleared so that a second server's failure to install the hook can be seen.
  adbDownload.rescan = nullptr;
  listeners.cableFailure = base::PlatformError{"NSPOSIXErrorDomain", 98, "Address in use"};
  auto withoutCable = makeServer();
  EXPECT_FALSE(adbDownload.rescan) << "no poll, nothing to ask";
}

TEST_F(ServerControllerTest, TheAdvertisedListenersStatesArePublishedOnTheMainThread) {
  auto server = makeServer();
  // The announcement is confirmed at once by the simulated advertiser; the listener is not
  // ready yet.
  loop.runUntilIdle();
  EXPECT_FALSE(server->published().state().isAdvertising);
  std::vector<runtime::ModelField> heard;
  // Only the two fields that the listener's state drives are recorded.
  auto subscription = server->published().subscribe([&](auto field) {
    if (field == runtime::modelField<&ServerController::PublishedState::isAdvertising> ||
        field == runtime::modelField<&ServerController::PublishedState::lastError>)
      heard.push_back(field);
  });
  // The state is reported off the main thread, so it is published only when the loop runs.
  listeners.advertisedState(link::ListenerState::ready, std::nullopt);
  EXPECT_FALSE(server->published().state().isAdvertising) << "only once the main thread runs it";
  loop.runUntilIdle();
  EXPECT_TRUE(server->published().state().isAdvertising);
  listeners.advertisedState(link::ListenerState::failed,
                            base::PlatformError{"NWErrorDomain", 50, "Network is down"});
  loop.runUntilIdle();
  EXPECT_FALSE(server->published().state().isAdvertising);
  EXPECT_EQ(server->published().state().lastError, "Network is down");
  // Three notices: isAdvertising for ready, then isAdvertising and lastError for the failure.
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(ServerControllerTest, AFirstLaunchStartsWithTheBalancedSettings) {
  auto server = makeServer();
  const auto& state = server->published().state();
  EXPECT_EQ(state.quality, ServerController::Quality::balanced);
  // Balanced quality gives 25 Mbit/s.
  EXPECT_EQ(encoderBitrate(*server), 25'000'000);
  EXPECT_EQ(sim.cloud->string("sync.macQuality"), std::nullopt) << "not stored until changed";
  EXPECT_FALSE(state.requirePairingCode);
  // The pairing-code setting is not present in the defaults at all, so its default value was not
  // written.
  EXPECT_EQ(defaultsText("sync.macRequireCode"), "(none)")
      << "a security setting is not written from its default";
  EXPECT_EQ(state.pairedDeviceCount, 0);
  EXPECT_TRUE(state.showFitButton);
  EXPECT_EQ(state.quickRegionWidth, 960);
  EXPECT_EQ(state.quickRegionHeight, 720);
  // keyCode 0 with modifier mask 0x1900; the other three default hot keys share the same mask.
  const settings::RecordedShortcut controlOptionCommand{0, 0x1900};
  const std::map<std::string, settings::RecordedShortcut> expected{
      {"picker", {35, 0x1900}},
      {"region", {15, 0x1900}},
      {"quickRegion", {0, 0x1900}},
      {"fullDisplay", {3, 0x1900}},
  };
  EXPECT_EQ(hotKeys.registered, expected);
  EXPECT_EQ(state.hotKeys.at(settings::HotKeyAction::quickRegion), controlOptionCommand);
  // The default hot keys are registered without being written to the defaults.
  EXPECT_EQ(sim.defaults->object("hotKeys"), std::nullopt);
  EXPECT_FALSE(state.isAdvertising);
  EXPECT_FALSE(state.isStreaming);
  // Display 7 is the simulated platform's only display and becomes the active source.
  EXPECT_EQ(state.activeSource, video::CaptureSource::display(7));
  ASSERT_EQ(state.displays.size(), 1u);
  EXPECT_EQ(state.displays[0],
            (protocol::DisplayInfo{7, "Display 7", 1440, 900, 2880, 1800, true, false}));
}

TEST_F(ServerControllerTest, StoredSettingsAreLoaded) {
  auto bytes = [](std::string_view text) { return base::Bytes(text.begin(), text.end()); };
  sim.cloud->setString("sync.macQuality", "performance");
  sim.cloud->setData("sync.macRequireCode", bytes("true"));
  // The duplicate "a" is counted once, giving a count of 2.
  sim.cloud->setData("sync.pairedDevices", bytes(R"(["a","a","b"])"));
  sim.defaults->set("showFitButton", false);
  // A fractional width is kept as read, and a stored integer height is accepted as well.
  sim.defaults->set("quickRegionWidth", 400.5);
  sim.defaults->set("quickRegionHeight", std::int64_t{300});
  // The member "x" cannot be read, so the whole stored map is dropped and region keeps its default
  // of 15 with 0x1900.
  sim.defaults->set("hotKeys", bytes(R"({"region":{"keyCode":1,"carbonModifiers":256},"x":{}})"));
  auto server = makeServer();
  const auto& state = server->published().state();
  EXPECT_EQ(state.quality, ServerController::Quality::performance);
  EXPECT_EQ(encoderBitrate(*server), 15'000'000);
  EXPECT_TRUE(state.requirePairingCode);
  EXPECT_EQ(state.pairedDeviceCount, 2);
  EXPECT_FALSE(state.showFitButton);
  EXPECT_EQ(state.quickRegionWidth, 400.5);
  EXPECT_EQ(state.quickRegionHeight, 300);
  EXPECT_EQ(hotKeys.registered.at("region"), (settings::RecordedShortcut{15, 0x1900}))
      << "one unreadable member spoils the stored map";
}

TEST_F(ServerControllerTest, UnreadableStoredSettingsFallBackWithoutTouchingTheStoredText) {
  auto bytes = [](std::string_view text) { return base::Bytes(text.begin(), text.end()); };
  // An unknown quality name falls back to balanced while the stored "ultra" stays as it was.
  sim.cloud->setString("sync.macQuality", "ultra");
  sim.cloud->setData("sync.macRequireCode", bytes("yes"));
  // Every member of this map can be read, so region takes the stored value and actions it leaves
  // out, such as picker, keep their defaults.
  sim.defaults->set("hotKeys", bytes(R"({"region":{"keyCode":1,"carbonModifiers":256}})"));
  auto server = makeServer();
  EXPECT_EQ(server->published().state().quality, ServerController::Quality::balanced);
  EXPECT_EQ(encoderBitrate(*server), 25'000'000);
  EXPECT_EQ(sim.cloud->string("sync.macQuality"), "ultra");
  EXPECT_FALSE(server->published().state().requirePairingCode);
  EXPECT_EQ(sim.cloud->data("sync.macRequireCode"), bytes("yes"))
      << "a security setting is not written from its default";
  EXPECT_EQ(hotKeys.registered.at("region"), (settings::RecordedShortcut{1, 256}));
  EXPECT_EQ(hotKeys.registered.at("picker"), (settings::RecordedShortcut{35, 0x1900}));
}

TEST_F(ServerControllerTest, ExternalChangesOfTheSyncedSettings) {
  auto server = makeServer();
  // Injects a change from another device for one key and runs the loop so the server applies it.
  auto change = [&](std::string key, platform::DefaultsValue value) {
    sim.cloud->injectExternalChange({{key, std::move(value)}}, std::vector<std::string>{key});
    loop.runUntilIdle();
  };
  change("sync.macQuality", std::string("retina"));
  EXPECT_EQ(server->published().state().quality, ServerController::Quality::retina);
  // Retina quality gives 40 Mbit/s.
  EXPECT_EQ(encoderBitrate(*server), 40'000'000);
  change("sync.macRequireCode", base::Bytes{'t', 'r', 'u', 'e'});
  EXPECT_TRUE(server->published().state().requirePairingCode);
  change("sync.pairedDevices", base::Bytes{'[', '"', 'a', '"', ']'});
  // A changed device list does not alter the published count until the next hello recounts it.
  EXPECT_EQ(server->published().state().pairedDeviceCount, 0) << "counted again at the next hello";
}

TEST_F(ServerControllerTest, PermissionChangesAreCopiedAndPublishedEvenWhenEqual) {
  auto server = makeServer();
  EXPECT_TRUE(server->published().state().hasScreenRecording);
  EXPECT_FALSE(server->published().state().hasAccessibility);
  EXPECT_EQ(server->published().state().accessibilityState, ports::PermissionState::notGranted);
  std::vector<runtime::ModelField> heard;
  auto subscription = server->published().subscribe([&](auto field) { heard.push_back(field); });
  permissions.accessibilityState = ports::PermissionState::needsRelaunch;
  ASSERT_TRUE(permissions.onChange);
  // Called directly: all four permission fields are published in this order even though screen
  // recording did not change.
  permissions.onChange();
  using P = ServerController::PublishedState;
  EXPECT_EQ(heard, (std::vector<runtime::ModelField>{runtime::modelField<&P::hasScreenRecording>,
                                                     runtime::modelField<&P::hasAccessibility>,
                                                     runtime::modelField<&P::screenRecordingState>,
                                                     runtime::modelField<&P::accessibilityState>}));
  EXPECT_EQ(server->published().state().accessibilityState, ports::PermissionState::needsRelaunch);
  // needsRelaunch does not count as having accessibility.
  EXPECT_FALSE(server->published().state().hasAccessibility);
}

TEST_F(ServerControllerTest, TheOneSecondTimerRefreshesThePermissions) {
  auto server = makeServer();
  // After 3.5 s the one-second timer has fired at 1, 2 and 3 s.
  loop.advanceBy(3500ms);
  EXPECT_EQ(permissions.refreshes, 3);
  server.reset();
  loop.advanceBy(3s);
  EXPECT_EQ(permissions.refreshes, 3) << "nothing runs once the server is gone";
  // Must not crash after the server is destroyed, since the handler holds the server only weakly.
  permissions.onChange();  // holds the server weakly: does nothing now
}

TEST_F(ServerControllerTest, ALockedSessionSuspendsVideoFromTheStart) {
  // The session is locked before the server exists, so video starts suspended.
  sim.sessionEvents->setSession(
      platform::SessionDictionary{.onConsole = true, .screenIsLocked = true});
  auto server = makeServer();
  EXPECT_TRUE(server->connection().videoSuspended());
  EXPECT_EQ(server->sessionMonitor().availability(), SessionMonitor::Availability::locked);
  sim.sessionEvents->fireScreenUnlocked();
  // The unlock is applied on the main thread, so the loop runs before video resumes.
  loop.runUntilIdle();
  EXPECT_FALSE(server->connection().videoSuspended());
}

// A tablet on the cable listener of the server's own making.
class ServerControllerCableTest : public ::testing::Test, public server::TabletWorld {};

TEST_F(ServerControllerCableTest, ACableConnectionBecomesTheSessionThroughItsHello) {
  start();
  TabletSim::Options options;
  options.deviceName = "Cable Tab";
  options.deviceID = "CABLE-1";
  // Only connects over the cable; no hello is sent yet.
  tablet = connectOnly(std::move(options), Via::cable);
  ASSERT_TRUE(tablet);
  // Its hello gives it its slot.
  EXPECT_EQ(server->connection().acceptor().peer(), nullptr);
  EXPECT_EQ(server->connection().acceptor().candidateCount(), 1u);

  tablet->hello();
  ASSERT_TRUE(tablet->waitFor(protocol::MessageType::helloAck, {}, testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(server->published().state().linkTransport, link::LinkTransport::wired);
  // The ack is the first message the tablet receives.
  EXPECT_EQ(tablet->received().front().type, protocol::MessageType::helloAck);
  const auto ack = tablet->helloAck();
  ASSERT_TRUE(ack);
  EXPECT_TRUE(ack->accepted);
  EXPECT_EQ(ack->state.hostOS, "macOS");
  EXPECT_EQ(server->published().state().connectedDeviceName, "Cable Tab");
  // The accepted hello pairs the device, so the count becomes 1.
  EXPECT_EQ(server->published().state().pairedDeviceCount, 1);
  EXPECT_TRUE(server->connection().acceptor().handshakeDone());

  tablet->close();
  // Closing is seen asynchronously; waits up to 20 s for the peer to be released.
  ASSERT_TRUE(
      loop.runUntil([&] { return server->connection().acceptor().peer() == nullptr; }, 20s));
  // The session's end clears the device name and transport.
  EXPECT_EQ(server->published().state().connectedDeviceName, std::nullopt);
  EXPECT_EQ(server->published().state().linkTransport, std::nullopt);
}

TEST_F(ServerControllerCableTest, ForgottenDevicesStayForgottenThroughTheNextConnectionEvents) {
  start();
  TabletSim::Options options;
  options.deviceID = "CABLE-1";
  tablet = connectOnly(std::move(options), Via::cable);
  ASSERT_TRUE(tablet);
  tablet->hello();
  ASSERT_TRUE(tablet->waitFor(protocol::MessageType::helloAck, {}, testing::kRealTimeout));
  loop.runUntilIdle();
  ASSERT_EQ(server->published().state().pairedDeviceCount, 1);

  // Forgetting devices takes effect at once, and the session's end that follows must not restore
  // the forgotten device.
  server->forgetPairedDevices();
  EXPECT_EQ(server->published().state().pairedDeviceCount, 0);
  tablet->close();
  ASSERT_TRUE(
      loop.runUntil([&] { return server->connection().acceptor().peer() == nullptr; }, 20s));
  EXPECT_EQ(server->published().state().connectedDeviceName, std::nullopt);
  EXPECT_EQ(server->published().state().pairedDeviceCount, 0)
      << "the end of the session publishes the count again";
}

TEST_F(ServerControllerTest, ProfileEditsSendNothingWithoutATablet) {
  auto server = makeServer();
  ASSERT_TRUE(profiles.onLocalChange);
  wire::ProfileChangedMessage message;
  message.deleted = "com.example.paint";
  // With no tablet served, a local edit must send nothing and must not fail.
  profiles.onLocalChange(message, true);
  loop.runUntilIdle();
  server.reset();
  // Called after the server is gone; the handler holds it weakly and does nothing.
  profiles.onLocalChange(message, false);  // held weakly
}

}  // namespace
}  // namespace qel::host::server
