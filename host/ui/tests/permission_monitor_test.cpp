// The permission monitor: the states derived from every signal, the fresh probe and its throttle,
// the build markers, and the actions (ask, open the settings, repair, relaunch) with their faults.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "ui/tests/PermissionWorld.hpp"

namespace qel::host::ui {
namespace {

using namespace std::chrono_literals;
using platform::LiveAccessibility;
using platform::OtherWindowNames;
using PS = PermissionState;
using LN = LocalNetworkState;

// These are the defaults keys under which the monitor stores the build requirement that last
// worked. The world's own build reads "sim build", as the marker tests show.
constexpr auto kAccessibilityMarker = "permission.accessibility.workedWithRequirement";
constexpr auto kScreenMarker = "permission.screen.workedWithRequirement";

TEST(PermissionMonitor, AccessibilityIsDerivedFromEverySignal) {
  struct Case {
    const char* what;
    bool trusted, post;
    LiveAccessibility live;
    std::optional<std::string> marker;
    std::string freshLine;  // what a new copy says; empty: it says nothing readable
    bool signed_;
    PS expected;
    std::optional<std::string> markerAfter;
  };
  const std::string mine = "sim build", other = "older build";
  // Trusted with posting and a working live query gives granted, and this build's marker is
  // written over any other. Trusted with the live query refused gives stale. Trusted with no
  // posting but a working live query gives notGranted. Untrusted, a fresh copy answering
  // accessibility=true gives needsRelaunch. Otherwise an older build's marker gives stale and this
  // build's own gives notGranted. An unsigned build ignores markers. Rows that are not granted
  // leave the stored marker as it was.
  const Case cases[] = {
      {"trusted, posting, live works", true, true, LiveAccessibility::works, std::nullopt, "", true,
       PS::granted, mine},
      {"the marker of an older build is replaced", true, true, LiveAccessibility::works, other, "",
       true, PS::granted, mine},
      {"trusted but the live query is refused", true, true, LiveAccessibility::denied, mine, "",
       true, PS::stale, mine},
      {"trusted, no posting, live refused", true, false, LiveAccessibility::denied, std::nullopt,
       "", true, PS::stale, std::nullopt},
      {"trusted, no posting, live works", true, false, LiveAccessibility::works, std::nullopt, "",
       true, PS::notGranted, std::nullopt},
      {"not trusted, worked for an older build", false, false, LiveAccessibility::undecided, other,
       "", true, PS::stale, other},
      {"a new copy is allowed: the fresh answer wins", false, false, LiveAccessibility::undecided,
       other, "accessibility=true screen=false", true, PS::needsRelaunch, other},
      {"not trusted, worked for this build", false, false, LiveAccessibility::undecided, mine,
       "accessibility=false screen=false", true, PS::notGranted, mine},
      {"unsigned: markers never count", false, false, LiveAccessibility::undecided, other, "",
       false, PS::notGranted, other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PermissionWorld world;
    world.permissions.trusted = c.trusted;
    world.permissions.postEvents = c.post;
    world.permissions.live = c.live;
    // Dropping the requirement makes the simulated build unsigned.
    if (!c.signed_)
      world.permissions.requirement.reset();
    if (c.marker)
      world.defaults.set(kAccessibilityMarker, platform::DefaultsValue(*c.marker));
    // Sets what the fresh-probe child prints. An empty line stands for output with nothing
    // readable.
    world.probePrints(c.freshLine);
    auto& monitor = world.make();
    // The fresh probe starts when the monitor is made. Running the loop lets its answer arrive
    // before the state is read.
    world.loop.runUntilIdle();
    EXPECT_EQ(monitor.accessibility(), c.expected);
    EXPECT_EQ(world.defaults.string(kAccessibilityMarker), c.markerAfter);
  }
}

TEST(PermissionMonitor, ScreenRecordingIsDerivedFromEverySignal) {
  struct Case {
    const char* what;
    bool preflight;
    std::optional<std::chrono::seconds> declinedAgo;
    OtherWindowNames names;
    std::optional<std::string> marker;
    std::string freshLine;
    PS expected;
  };
  // When the preflight allows capture, the state is granted, unless a capture was declined
  // recently: 10 s ago gives stale, 31 s ago no longer does. When the preflight refuses,
  // needsRelaunch follows if other windows' names are shown or a fresh copy says screen=true.
  // Otherwise an older build's marker gives stale, and this build's marker or none gives
  // notGranted.
  const Case cases[] = {
      {"allowed", true, std::nullopt, OtherWindowNames::undecided, std::nullopt, "", PS::granted},
      {"allowed, a capture declined 10 s ago", true, 10s, OtherWindowNames::undecided, std::nullopt,
       "", PS::stale},
      {"allowed, a capture declined 31 s ago", true, 31s, OtherWindowNames::undecided, std::nullopt,
       "", PS::granted},
      {"refused, but other windows show their names", false, std::nullopt, OtherWindowNames::shown,
       std::nullopt, "", PS::needsRelaunch},
      {"refused, a new copy may record", false, std::nullopt, OtherWindowNames::hidden,
       std::nullopt, "accessibility=true screen=true", PS::needsRelaunch},
      {"refused, worked for an older build", false, std::nullopt, OtherWindowNames::hidden,
       "older build", "", PS::stale},
      {"refused, names hidden", false, std::nullopt, OtherWindowNames::hidden, "sim build", "",
       PS::notGranted},
      {"refused, the window list says nothing", false, std::nullopt, OtherWindowNames::undecided,
       std::nullopt, "", PS::notGranted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PermissionWorld world;
    world.permissions.screenCapture = c.preflight;
    world.permissions.windowNames = c.names;
    if (c.marker)
      world.defaults.set(kScreenMarker, platform::DefaultsValue(*c.marker));
    world.probePrints(c.freshLine);
    // Moving the clock on first leaves room for the declined-ago times that are subtracted from it
    // below.
    world.loop.advanceBy(60s);
    auto& monitor = world.make();
    world.loop.runUntilIdle();
    if (c.declinedAgo) {
      // captureDeclinedAt is set directly, so refresh must be called for the monitor to derive the
      // state again from it.
      monitor.captureDeclinedAt = world.loop.clock().now() - *c.declinedAgo;
      monitor.refresh();
    }
    EXPECT_EQ(monitor.screen(), c.expected);
    // The screen marker is written only when frames arrive, never while deriving.
    EXPECT_EQ(world.defaults.string(kScreenMarker), c.marker);
  }
}

// What the X server allows belongs to no build, so the build has no identity there: markers that an
// earlier version stored stay as they are and never make a state "for an earlier Qelhost", with
// or without an X server, in a Wayland session or after frames arrived.
TEST(PermissionMonitor, WhereGrantsBelongToNoBuildAnUpgradeMakesNothingStale) {
  // With no requirement, the rows differ only in the permissions and the session. Each row expects
  // both items in the same state, and neither an older build's markers nor recording frames can
  // change that.
  struct Case {
    const char* what;
    bool trusted, post, capture;
    platform::DisplaySession session;
    PS expected;
  };
  const Case cases[] = {
      {"no X server", false, false, false, platform::DisplaySession::none, PS::notGranted},
      {"a Wayland session", true, false, false, platform::DisplaySession::wayland, PS::notGranted},
      {"an X11 session", true, true, true, platform::DisplaySession::x11, PS::granted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PermissionWorld world;
    world.permissions.requirement.reset();
    world.permissions.trusted = c.trusted;
    world.permissions.postEvents = c.post;
    world.permissions.screenCapture = c.capture;
    world.permissions.live = c.trusted ? LiveAccessibility::works : LiveAccessibility::undecided;
    world.permissions.session = c.session;
    for (auto key : {kAccessibilityMarker, kScreenMarker})
      world.defaults.set(key, platform::DefaultsValue(std::string("qelhost 0.9")));
    world.probePrints("accessibility=false screen=false");
    auto& monitor = world.make();
    world.loop.runUntilIdle();
    EXPECT_EQ(monitor.accessibility(), c.expected);
    EXPECT_EQ(monitor.screen(), c.expected);
    // Recording frames and refreshing must still leave both stored strings untouched.
    monitor.recordWorkedRequirement(PermissionKind::screen);
    monitor.refresh();
    for (auto key : {kAccessibilityMarker, kScreenMarker})
      EXPECT_EQ(world.defaults.string(key), "qelhost 0.9") << key << ": the stored file stays";
  }
}

TEST(PermissionMonitor, FramesArrivingRecordTheScreenMarkerOnce) {
  PermissionWorld world;
  world.defaults.set(kScreenMarker, platform::DefaultsValue(std::string("older build")));
  auto& monitor = world.make();
  // The first call replaces the older marker with this build's requirement. Once the requirement
  // is gone, a second call leaves that value in place.
  monitor.recordWorkedRequirement(PermissionKind::screen);
  EXPECT_EQ(world.defaults.string(kScreenMarker), "sim build");
  world.permissions.requirement.reset();
  monitor.recordWorkedRequirement(PermissionKind::screen);
  EXPECT_EQ(world.defaults.string(kScreenMarker), "sim build");
}

TEST(PermissionMonitor, TheFreshProbeRunsAtMostOnceEveryThreeSecondsAndNeverTwiceAtATime) {
  PermissionWorld world;
  world.permissions.screenCapture = false;
  world.probePrints("accessibility=true screen=false");
  auto& monitor = world.make();
  // The probe starts as soon as the monitor is made. A refresh while it runs starts no second
  // child.
  EXPECT_TRUE(monitor.freshProbeRunning());
  monitor.refresh();  // while the first runs
  world.loop.runUntilIdle();
  ASSERT_EQ(world.probes().size(), 1u);
  // The child is the executable path that the world supplies for this build.
  EXPECT_EQ(world.probes()[0].executable, "/opt/qelhost");
  EXPECT_FALSE(monitor.freshProbeRunning());
  EXPECT_EQ(monitor.freshProbe(), (FreshPermissionProbe{true, false}));

  // Refreshing 1 s after the first probe starts none. At 3 s a second probe runs.
  world.loop.advanceBy(1s);
  monitor.refresh();
  world.loop.runUntilIdle();
  EXPECT_EQ(world.probes().size(), 1u);
  world.loop.advanceBy(2s);
  monitor.refresh();
  world.loop.runUntilIdle();
  EXPECT_EQ(world.probes().size(), 2u);

  // Nothing readable: the stored answer stays, and the next waits its 3 s all the same.
  world.probePrints("accessibility=yes");
  // An unreadable answer still counts toward the 3 s spacing, and the earlier parsed answer is
  // kept.
  world.loop.advanceBy(3s);
  monitor.refresh();
  world.loop.runUntilIdle();
  EXPECT_EQ(world.probes().size(), 3u);
  EXPECT_EQ(monitor.freshProbe(), (FreshPermissionProbe{true, false}));

  // Both granted: no child, and the stored answer is dropped.
  world.permissions.screenCapture = true;
  // Once both permissions are granted, refresh starts no child and the stored fresh answer is
  // cleared.
  world.loop.advanceBy(3s);
  monitor.refresh();
  world.loop.runUntilIdle();
  EXPECT_EQ(world.probes().size(), 3u);
  EXPECT_FALSE(monitor.freshProbe());
}

TEST(PermissionMonitor, ANewFreshAnswerRefreshesAndCallsBack) {
  PermissionWorld world;
  world.permissions.trusted = false;
  world.probePrints("accessibility=true screen=true");
  auto& monitor = world.make();
  int changes = 0;
  monitor.onChange = [&] { ++changes; };
  // Before the probe answers, accessibility reads notGranted. Its answer turns it to needsRelaunch
  // and calls onChange once. An identical answer 3 s later calls nothing.
  EXPECT_EQ(monitor.accessibility(), PS::notGranted);
  world.loop.runUntilIdle();
  EXPECT_EQ(monitor.accessibility(), PS::needsRelaunch);
  EXPECT_EQ(changes, 1);
  // The same answer again changes nothing.
  world.loop.advanceBy(3s);
  monitor.refresh();
  world.loop.runUntilIdle();
  EXPECT_EQ(changes, 1);
}

TEST(PermissionMonitor, FixedStatesStayWhateverHappens) {
  PermissionWorld world;
  auto& monitor = world.make();
  // Once the states are fixed, neither refresh nor setLocalNetwork changes the status or calls
  // onChange.
  monitor.fix({PS::stale, PS::needsRelaunch, LocalNetworkState::denied});
  int changes = 0;
  monitor.onChange = [&] { ++changes; };
  monitor.refresh();
  monitor.setLocalNetwork(LocalNetworkState::granted);
  EXPECT_EQ(monitor.status(),
            (SetupStatus{PS::needsRelaunch, PS::stale, LocalNetworkState::denied}));
  EXPECT_EQ(changes, 0);
}

TEST(PermissionMonitor, TheLocalNetworkIsStoredOnlyWhenItChanges) {
  PermissionWorld world;
  auto& monitor = world.make();
  int changes = 0;
  monitor.onChange = [&] { ++changes; };
  // The local network starts as checking. Setting the same value twice stores it once and calls
  // back once.
  EXPECT_EQ(monitor.localNetwork(), LocalNetworkState::checking);
  monitor.setLocalNetwork(LocalNetworkState::granted);
  monitor.setLocalNetwork(LocalNetworkState::granted);
  EXPECT_EQ(monitor.localNetwork(), LocalNetworkState::granted);
  EXPECT_EQ(changes, 1);
}

TEST(PermissionMonitor, TheDesktopsNewsRefreshesSevenTenthsOfASecondLater) {
  PermissionWorld world;
  auto& monitor = world.make();
  // The default world grants accessibility. After trust is revoked and the desktop reports the
  // change, the state is derived again only 700 ms later: still granted at 600 ms, notGranted at
  // 700 ms.
  world.permissions.trusted = false;
  world.permissions.fireAccessibilityChanged();
  world.loop.advanceBy(600ms);
  EXPECT_EQ(monitor.accessibility(), PS::granted);
  world.loop.advanceBy(100ms);
  EXPECT_EQ(monitor.accessibility(), PS::notGranted);
}

TEST(PermissionMonitor, AskingOpensTheSettingsAtOnceOrAfterTheDesktopsOwnRequest) {
  const auto accessibilityPane = settingsURL(SetupItem::accessibility);
  {
    SCOPED_TRACE("trusted and posting: the settings at once");
    PermissionWorld world;
    world.make().requestAccess(PermissionKind::accessibility);
    // Trusted and posting, asking opens the accessibility pane at once and sends no trust request.
    EXPECT_EQ(world.workspace.openedUrls, std::vector{accessibilityPane});
    EXPECT_EQ(world.permissions.trustRequests, 0);
  }
  {
    SCOPED_TRACE("not trusted: the request, then the settings a second later");
    PermissionWorld world;
    world.permissions.trusted = false;
    world.make().requestAccess(PermissionKind::accessibility);
    // Untrusted, the trust request goes out at once and the pane opens exactly 1000 ms later.
    EXPECT_EQ(world.permissions.trustRequests, 1);
    world.loop.advanceBy(999ms);
    EXPECT_TRUE(world.workspace.openedUrls.empty());
    world.loop.advanceBy(1ms);
    EXPECT_EQ(world.workspace.openedUrls, std::vector{accessibilityPane});
  }
  {
    SCOPED_TRACE("the desktop's request window is up: nothing opened over it");
    PermissionWorld world;
    world.permissions.trusted = false;
    // A window owned by "universalAccessAuthWarn" is taken as the desktop's own request, so no
    // pane opens over it, even 2 s on.
    world.permissions.windowOwners = {"Dock", "universalAccessAuthWarn"};
    world.make().requestAccess(PermissionKind::accessibility);
    world.loop.advanceBy(2s);
    EXPECT_TRUE(world.workspace.openedUrls.empty());
  }
  {
    SCOPED_TRACE("trusted without posting, and the screen");
    PermissionWorld world;
    world.permissions.postEvents = false;
    auto& monitor = world.make();
    monitor.requestAccess(PermissionKind::accessibility);
    monitor.requestAccess(PermissionKind::screen);
    // Trusted without posting, the posting request and the capture request each go out once.
    // Within a second both panes open, in the order asked.
    EXPECT_EQ(world.permissions.postEventRequests, 1);
    EXPECT_EQ(world.permissions.screenCaptureRequests, 1);
    world.loop.advanceBy(1s);
    EXPECT_EQ(world.workspace.openedUrls,
              (std::vector{accessibilityPane, settingsURL(SetupItem::screenRecording)}));
  }
}

TEST(PermissionMonitor, SettingsThatCannotBeOpenedBecomeANoticeSayingWhereToGo) {
  PermissionWorld world;
  // With opening refused, the failure becomes one notice pointing to the setup window. The log
  // names the item by the title the windows use.
  world.workspace.opens = false;
  world.make().openSettingsPane(PermissionKind::screen);
  ASSERT_EQ(world.notices.shown.size(), 1u);
  EXPECT_EQ(world.notices.shown[0].first,
            "Couldn't open the desktop's settings. Qelhost's setup window says what to do.");
  // The log names the item as the windows do, not an address of another desktop.
  ASSERT_FALSE(world.logs.records().empty());
  EXPECT_EQ(world.logs.records().back().message,
            "no program opens the desktop's settings for Screen Capture");
}

TEST(PermissionMonitor, WithoutTheDiscoveryDaemonTheLocalNetworkIsDeniedWhateverTheBrowseSaid) {
  PermissionWorld world;
  world.permissions.discoveryDaemon = false;
  // Without the daemon the local network reads denied whatever was set. Setting granted while
  // denied changes nothing shown and calls nothing. The browse's answer is kept, so a refresh that
  // sees the daemon back shows granted; each later flip calls onChange once.
  auto& monitor = world.make();
  int changes = 0;
  monitor.onChange = [&] { ++changes; };
  monitor.setLocalNetwork(LN::granted);
  EXPECT_EQ(monitor.localNetwork(), LN::denied);
  EXPECT_FALSE(monitor.facts().discoveryDaemon);
  world.permissions.discoveryDaemon = true;
  monitor.refresh();
  EXPECT_EQ(monitor.localNetwork(), LN::granted) << "the browse's answer counts again";
  EXPECT_EQ(changes, 1);
  world.permissions.discoveryDaemon = false;
  monitor.refresh();
  EXPECT_EQ(monitor.localNetwork(), LN::denied);
  EXPECT_EQ(changes, 2);
  // The server's listeners and the session are facts the checklist shows.
  monitor.setListeningPorts({40123, 47810});
  EXPECT_EQ(monitor.facts().ports, (ports::ListeningPorts{40123, 47810}));
  world.permissions.session = platform::DisplaySession::wayland;
  monitor.refresh();
  EXPECT_EQ(monitor.facts().session, platform::DisplaySession::wayland);
}

TEST(PermissionMonitor, ResetRunsTheToolOffTheMainThreadThenForgetsAndAsksAgain) {
  struct Case {
    const char* what;
    std::filesystem::path tool;
    std::expected<platform::ProcessResult, platform::SpawnError> result;
    bool expected;
  };
  // Only an exit status of 0 with no signal counts as success. A failing, killed or unstartable
  // tool, or an empty tool path, gives false. Whatever the outcome, the marker and
  // captureDeclinedAt are cleared and access is asked for again.
  const Case cases[] = {
      {"the tool succeeds", "/usr/bin/reset-tool", platform::ProcessResult{}, true},
      {"the tool fails", "/usr/bin/reset-tool", platform::ProcessResult{.status = 1}, false},
      {"the tool is killed", "/usr/bin/reset-tool",
       platform::ProcessResult{.status = 9, .signalled = true}, false},
      {"the tool cannot start", "/usr/bin/reset-tool",
       std::unexpected(platform::SpawnError::NotFound), false},
      {"there is no tool", "", platform::ProcessResult{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PermissionWorld world;
    world.permissions.trusted = false;
    world.permissions.resetTool = c.tool;
    world.defaults.set(kAccessibilityMarker, platform::DefaultsValue(std::string("old")));
    // The scripted runner answers the reset command with the row's result and every other command
    // with a plain success.
    world.processes.setScript([&](const platform::ProcessCommand& command) {
      if (command.arguments.front() == "reset")
        return c.result;
      return std::expected<platform::ProcessResult, platform::SpawnError>(
          platform::ProcessResult{});
    });
    auto& monitor = world.make();
    world.loop.runUntilIdle();
    // Setting the decline time lets the test see reset clear it.
    monitor.captureDeclinedAt = world.loop.clock().now();
    std::optional<bool> answer;
    monitor.reset(PermissionKind::accessibility, [&](bool succeeded) { answer = succeeded; });
    // The callback must not run inside reset. It comes once the loop has run the tool's job and
    // the reply.
    EXPECT_FALSE(answer) << "nothing waits for the tool on the main thread";
    world.loop.runUntilIdle();
    EXPECT_EQ(answer, c.expected);
    EXPECT_FALSE(world.defaults.object(kAccessibilityMarker));
    EXPECT_FALSE(monitor.captureDeclinedAt);
    EXPECT_EQ(world.permissions.trustRequests, 1);
    if (!c.tool.empty()) {
      const auto commands = world.processes.commands();
      const auto reset = std::find_if(commands.begin(), commands.end(), [](const auto& command) {
        return command.arguments.front() == "reset";
      });
      ASSERT_NE(reset, commands.end());
      EXPECT_EQ(reset->executable, c.tool);
      // The tool is given "reset", the service name for accessibility and the world's identifier,
      // with a 10-second time limit.
      EXPECT_EQ(reset->arguments,
                (std::vector<std::string>{"reset", "Accessibility", "com.vosk.qelhost"}));
      EXPECT_EQ(reset->timeLimit, 10.0);
    }
  }
}

TEST(PermissionMonitor, ResetWithoutAnIdentifierDoesNothing) {
  PermissionWorld world;
  // Without an identifier, reset answers false, forgets no marker and asks for nothing.
  world.permissions.identifier.reset();
  world.permissions.resetTool = "/usr/bin/reset-tool";
  world.defaults.set(kScreenMarker, platform::DefaultsValue(std::string("old")));
  auto& monitor = world.make();
  std::optional<bool> answer;
  monitor.reset(PermissionKind::screen, [&](bool succeeded) { answer = succeeded; });
  world.loop.runUntilIdle();
  EXPECT_EQ(answer, false);
  EXPECT_EQ(world.defaults.string(kScreenMarker), "old");
  EXPECT_EQ(world.permissions.screenCaptureRequests, 0);
}

TEST(PermissionMonitor, RelaunchQuitsOnlyOnceTheNewCopyStarted) {
  {
    PermissionWorld world;
    world.make().relaunch();
    world.loop.runUntilIdle();
    // When the new copy starts, there is one relaunch, then one quit, and no notice.
    EXPECT_EQ(world.workspace.relaunches, 1);
    EXPECT_EQ(world.quits, 1);
    EXPECT_TRUE(world.notices.shown.empty());
  }
  {
    PermissionWorld world;
    world.workspace.relaunchStarts = false;
    world.make().relaunch();
    world.loop.runUntilIdle();
    // When the new copy does not start, there is no quit, one notice with its error flag set and a
    // log record that mentions the relaunch.
    EXPECT_EQ(world.quits, 0) << "this copy keeps running";
    ASSERT_EQ(world.notices.shown.size(), 1u);
    EXPECT_TRUE(world.notices.shown[0].second);
    bool logged = false;
    for (const auto& record : world.logs.records())
      logged |= record.message.find("relaunch") != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

TEST(PermissionMonitor, JobsThatOutliveTheMonitorDoNothing) {
  PermissionWorld world;
  world.permissions.trusted = false;
  world.permissions.resetTool = "/usr/bin/reset-tool";
  world.probePrints("accessibility=true screen=true");
  auto& monitor = world.make();
  // The delayed settings pane and the reset job are still pending when the monitor is destroyed.
  // Running the loop afterwards must open nothing.
  monitor.requestAccess(PermissionKind::accessibility);
  monitor.reset(PermissionKind::screen);
  world.monitor.reset();
  world.loop.advanceBy(5s);
  EXPECT_TRUE(world.workspace.openedUrls.empty());
}

}  // namespace
}  // namespace qel::host::ui
