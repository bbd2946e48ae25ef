// The permission monitor over real children: the fresh probe runs the built program (under a
// simulated permissions file that lets only a new copy use the permissions) at most once every
// 3 s, and a reset tool that hangs is ended at its time limit while the main thread goes on.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>

#include "TempHome.hpp"
#include "doubles/platform/SimPermissions.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/linux/system/LinuxChildProcesses.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "platform/linux/x11/DesktopPermissions.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "runtime/Logger.hpp"
#include "runtime/QueueProvider.hpp"
#include "ui/PermissionMonitor.hpp"

namespace qel::host::app {

using host::ports::PermissionState;
using ports::PermissionKind;

namespace {

using namespace std::chrono_literals;

// Discards every notice, so the monitor can show notices with no window behind them.
class NoNotices final : public ports::NoticePresenter {
 public:
  void show(std::string, bool) override {}
};

// Real children, counted.
class CountedChildren final : public platform::ChildProcesses {
 public:
  // Counts only runs whose arguments are exactly the single option "--probe-permissions"; a list
  // such as {"--probe-permissions", "x"} is not counted. It is atomic because the count can be
  // bumped on a queue thread while the test thread reads it.
  std::atomic<int> probes = 0;
  std::expected<platform::ProcessResult, platform::SpawnError> run(
      const platform::ProcessCommand& command) override {
    if (command.arguments == std::vector<std::string>{"--probe-permissions"})
      ++probes;
    // Hands every call to a real Linux implementation, so the built program really runs as a child
    // process.
    auto result = m_real->run(command);
    // The output is kept only when the spawn succeeds; a spawn error leaves the previous run's
    // output in place.
    if (result)
      lastOutput = result->output;
    return result;
  }
  std::vector<std::int32_t> pidsWithExecutable(
      std::span<const std::filesystem::path> executables) override {
    return m_real->pidsWithExecutable(executables);
  }
  bool terminate(std::int32_t pid) override { return m_real->terminate(pid); }
  std::int32_t selfPid() override { return m_real->selfPid(); }
  std::string lastOutput;

 private:
  std::unique_ptr<platform::ChildProcesses> m_real = linux_system::makeLinuxChildProcesses();
};

// main runs only when the test drives the TestLoop (runUntil, runUntilIdle, advanceBy), while
// utility runs on real threads with the real clock. The members are declared in the order they are
// built from one another: main after loop, utility after threads, and workspace after main.
class PermissionMonitorProgramTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  linux_system::SystemClock realClock;
  runtime::ThreadQueues threads{realClock};
  runtime::SerialQueue& utility = threads.makeQueue("qelhost.permissions");
  doubles::SimPermissions permissions;
  standin::MemoryDefaults defaults;
  CountedChildren children;
  doubles::SimWorkspace workspace{main};
  NoNotices notices;
  doubles::RecordingLogSink logs;

  // The executable is the built program, so the fresh probe is a real run of it. quit is left
  // empty.
  std::unique_ptr<ui::PermissionMonitor> make() {
    return std::make_unique<ui::PermissionMonitor>(
        ui::PermissionMonitor::Services{.main = main,
                                        .utility = utility,
                                        .permissions = permissions,
                                        .defaults = defaults,
                                        .processes = children,
                                        .workspace = workspace,
                                        .notices = notices,
                                        .logs = logs,
                                        .executable = std::filesystem::path(QELHOST_BINARY),
                                        .quit = {}});
  }
  // Stops the worker threads in the destructor body, which runs before any member is destroyed, so
  // no utility work outlives children, permissions or logs.
  ~PermissionMonitorProgramTest() override { threads.stop(); }
};

TEST_F(PermissionMonitorProgramTest, TheFreshProbeRunsTheProgramAtMostOnceEveryThreeSeconds) {
  const auto file = home.root() / "permissions.json";
  // The current process sees every permission denied, and only the "fresh" block grants them, so
  // only a newly started copy finds them granted.
  std::ofstream(file) << R"({"trusted": false, "postEvents": false, "screenCapture": false,
                            "fresh": {"trusted": true, "postEvents": true, "screenCapture": true}})";
  ::setenv("QELHOST_PERMISSIONS", file.c_str(), 1);
  // The in-process simulated permissions are set to match the file's current values.
  permissions.trusted = false;
  permissions.screenCapture = false;
  auto monitor = make();
  // Building the monitor starts a fresh probe on its own, so the test waits for that probe to
  // finish.
  ASSERT_TRUE(loop.runUntil([&] { return !monitor->freshProbeRunning(); }, 20s));
  ::unsetenv("QELHOST_PERMISSIONS");
  EXPECT_EQ(children.lastOutput, "accessibility=true screen=true\n");
  // The running process lacks the permissions while a fresh copy has them, which gives
  // needsRelaunch for both kinds.
  EXPECT_EQ(monitor->accessibility(), PermissionState::needsRelaunch);
  EXPECT_EQ(monitor->screen(), PermissionState::needsRelaunch);
  EXPECT_EQ(children.probes, 1);

  // On the loop's clock, a refresh 1 s and 2 s after the first probe starts nothing. At 3 s a
  // refresh starts a second probe.
  loop.advanceBy(1s);
  monitor->refresh();
  loop.advanceBy(1s);
  monitor->refresh();
  EXPECT_FALSE(monitor->freshProbeRunning());
  EXPECT_EQ(children.probes, 1);
  loop.advanceBy(1s);
  monitor->refresh();
  EXPECT_TRUE(monitor->freshProbeRunning());
  ASSERT_TRUE(loop.runUntil([&] { return !monitor->freshProbeRunning(); }, 20s));
  EXPECT_EQ(children.probes, 2);
}

TEST_F(PermissionMonitorProgramTest, AHangingResetToolIsEndedAtItsLimitWhileTheMainThreadGoesOn) {
  const auto tool = home.root() / "reset-tool";
  // Signals ignored by the shell stay ignored across exec, so sleep ignores SIGTERM as well and a
  // plain SIGTERM does not stop it.
  std::ofstream(tool) << "#!/bin/sh\ntrap '' TERM\nexec sleep 60\n";
  ::chmod(tool.c_str(), 0755);
  permissions.resetTool = tool;
  auto monitor = make();
  std::optional<bool> answer;
  const auto started = std::chrono::steady_clock::now();
  monitor->reset(PermissionKind::screen, [&](bool succeeded) { answer = succeeded; });
  bool mainRan = false;
  // A task posted to main must run while the tool still hangs, which shows the tool is waited on
  // off the main thread.
  main.post([&] { mainRan = true; });
  loop.runUntilIdle();
  EXPECT_TRUE(mainRan);
  EXPECT_FALSE(answer);
  ASSERT_TRUE(loop.runUntil([&] { return answer.has_value(); }, 30s));
  // Measured on the real steady clock, because the time limit runs on the real-clock utility queue
  // rather than on the test loop's clock.
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(answer, false);
  // These bounds put the tool's time limit somewhere from 10 s up to, but not including, 20 s.
  EXPECT_GE(took, 10s);
  EXPECT_LT(took, 20s);
  // The screen-capture request is still made once even though the reset failed.
  EXPECT_EQ(permissions.screenCaptureRequests, 1) << "asked again all the same";
}

// The program's own permissions after an upgrade: the markers an earlier version stored name that
// version, and nothing the X server allows belongs to a build. Without an X server, in a Wayland
// session and in an X11 one, nothing is "for an earlier Qelhost", and the stored markers stay.
TEST_F(PermissionMonitorProgramTest, AfterAnUpgradeTheProgramsOwnPermissionsMakeNothingStale) {
  struct Case {
    const char* what;
    std::string file;  // empty: none, only the (absent) X server answers
    PermissionState expected;
  };
  const Case cases[] = {
      {"no X server", "", PermissionState::notGranted},
      {"a Wayland session",
       R"({"session": "wayland", "trusted": true, "postEvents": false, "screenCapture": false})",
       PermissionState::notGranted},
      {"an X11 session", R"({"trusted": true, "postEvents": true, "screenCapture": true})",
       PermissionState::granted},
  };
  const std::array<const char*, 2> kMarkers{"permission.accessibility.workedWithRequirement",
                                            "permission.screen.workedWithRequirement"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The display name is one the cases expect to have no server behind it, so without a simulated
    // file only that absent server answers.
    linux_x11::DesktopPermissions::Options options{.displayName = "unix:65534"};
    if (!c.file.empty()) {
      options.simulatedFile = home.root() / "permissions.json";
      // trunc replaces the previous case's file, so each case sees only its own session.
      std::ofstream(*options.simulatedFile, std::ios::trunc) << c.file;
    }
    linux_x11::DesktopPermissions own(options, runtime::Logger(logs, "test", "permissions"));
    standin::MemoryDefaults stored;
    // Every case starts with both markers naming an earlier version.
    for (auto key : kMarkers)
      stored.set(key, platform::DefaultsValue(std::string("qelhost 0.9")));
    ui::PermissionMonitor monitor(ui::PermissionMonitor::Services{.main = main,
                                                                  .utility = utility,
                                                                  .permissions = own,
                                                                  .defaults = stored,
                                                                  .processes = children,
                                                                  .workspace = workspace,
                                                                  .notices = notices,
                                                                  .logs = logs});
    // Lets the monitor's first permission checks settle before its states are read.
    loop.runUntilIdle();
    EXPECT_EQ(monitor.accessibility(), c.expected);
    EXPECT_EQ(monitor.screen(), c.expected);
    // Frames arriving would record the screen marker where a build had an identity.
    monitor.recordWorkedRequirement(PermissionKind::screen);
    for (auto key : kMarkers)
      EXPECT_EQ(stored.string(key), "qelhost 0.9") << key;
  }
}

}  // namespace
}  // namespace qel::host::app
