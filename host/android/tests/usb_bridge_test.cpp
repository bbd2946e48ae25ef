// The bridge's ticks on manual queues, with a shell script standing in for adb (run by the real
// runner) and USB devices from a sysfs fixture; leftover servers with a scripted process list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "SysfsFixture.hpp"
#include "TempHome.hpp"
#include "android/USBBridge.hpp"
#include "doubles/platform/ScriptedChildProcesses.hpp"
#include "doubles/platform/SimAppPaths.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/linux/system/LinuxChildProcesses.hpp"
#include "platform/linux/system/SysfsUsbDevices.hpp"

namespace qel::host::android {
namespace {

namespace fs = std::filesystem;
using testing::keyboard;
using testing::SysfsFixture;
using testing::tablet;
using State = AndroidUSBState;
using namespace std::chrono_literals;

class USBBridgeTest : public ::testing::Test {
 protected:
  // An adb that logs its arguments and the two variables of the own server, answers "devices"
  // from the state folder's listing and ends at once. Its search path is the simulated one.
  fs::path fakeADB(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // Each run appends "arguments|port|mdns", so another adb's runs show both variables empty, and
    // only "devices" prints the current listing.
    std::ofstream(path) << "#!/bin/sh\n"
                        << "echo \"$*|$ANDROID_ADB_SERVER_PORT|$ADB_MDNS\" >> " << log() << "\n"
                        << "[ \"$1\" = devices ] && /bin/cat " << (state / "devices") << "\n"
                        << "exit 0\n";
    fs::permissions(path, fs::perms(0755));
    return path;
  }
  // The other adb sits in home/bin, the folder given to the bridge as adbFolders; the own copy
  // sits in the own folder under root/data.
  fs::path otherADB() { return fakeADB(home.root() / "bin/adb"); }
  fs::path ownADB() { return fakeADB(ownADBFolder(root / "data") / "adb"); }
  // The listing file is read by the script at each "devices" run, so a change shows up at the next
  // tick.
  void list(const std::string& listing) { std::ofstream(state / "devices") << listing; }
  fs::path log() const { return state / "log"; }
  // Reading removes the log, so each call returns only the runs since the previous call.
  std::vector<std::string> adbRuns() {
    std::vector<std::string> lines;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    fs::remove(log());
    return lines;
  }

  // Takes the process runner as a parameter so a scripted process list can stand in for the real
  // one.
  std::shared_ptr<USBBridge> makeBridge(platform::ChildProcesses& children) {
    return USBBridge::make({.main = main,
                            .queue = usb,
                            .processes = children,
                            .usbDevices = *usbDevices,
                            .paths = *paths,
                            .logs = logs,
                            .monitor = monitor,
                            .adbFolders = (home.root() / "bin").string()});
  }
  // The tick due now and what it published.
  void tickNow() { loop.runUntilIdle(); }
  // Three seconds is one tick interval, so each call runs exactly one more tick.
  void nextTick() { loop.advanceBy(3s); }
  std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    for (const auto& record : logs.records())
      lines.push_back(record.category + ": " + record.message);
    return lines;
  }

  ::qel::host::testing::TempHome home;
  fs::path root = home.root() / "app";
  // The state folder is created while members are built, before any script or listing is written
  // into it.
  fs::path state = [this] {
    fs::create_directories(home.root() / "state");
    return home.root() / "state";
  }();
  SysfsFixture sysfs{home.root() / "sys"};
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& usb = loop.makeQueue("qelhost.usb");
  std::unique_ptr<platform::AppPaths> paths =
      doubles::makeSimAppPaths(root, {{"PATH", "/usr/bin:/bin"}, {"LANG", "C"}});
  std::unique_ptr<platform::UsbDevices> usbDevices =
      linux_system::makeSysfsUsbDevices(sysfs.root());
  std::unique_ptr<platform::ChildProcesses> processes = linux_system::makeLinuxChildProcesses();
  doubles::RecordingLogSink logs;
  AndroidUSBMonitor monitor;
};

// Starting twice schedules one tick series; a state equal to the last one is not published again,
// and with no adb found nothing is run.
TEST_F(USBBridgeTest, TicksAtOnceThenEveryThreeSecondsAndStartsOnlyOnce) {
  sysfs.plug("1-1", keyboard());
  auto bridge = makeBridge(*processes);
  int published = 0;
  const auto subscription =
      monitor.published().subscribe([&](runtime::ModelField) { ++published; });
  bridge->start();
  bridge->start();
  tickNow();
  EXPECT_EQ(monitor.state(), State::noADB());
  EXPECT_EQ(published, 1);
  sysfs.plug("1-2", tablet(false));
  nextTick();
  EXPECT_EQ(monitor.state(), State::needsADB("SM X710", false));
  nextTick();
  nextTick();
  EXPECT_EQ(published, 2) << "an unchanged state is not published again";
  EXPECT_TRUE(adbRuns().empty());
}

// Only lines in "device" state get a reverse rule on port 47810, and with another adb neither
// own-server variable is set.
TEST_F(USBBridgeTest, SetsAReverseRuleForEveryReadyDeviceWithAnotherAdbsOwnServer) {
  const auto adb = otherADB();
  list(
      "List of devices attached\nA device usb:1 model:Tab_A\nB unauthorized usb:2\n"
      "C device usb:3 model:Tab_C\n");
  auto bridge = makeBridge(*processes);
  bridge->start();
  tickNow();
  EXPECT_EQ(adbRuns(), (std::vector<std::string>{
                           "devices -l||",
                           "-s A reverse tcp:47810 tcp:47810||",
                           "-s C reverse tcp:47810 tcp:47810||",
                       }));
  EXPECT_EQ(monitor.state(), State::connected("Tab A"));
  nextTick();
  // The "devices" run and both rules repeat at every tick, while the log line naming the adb is
  // written once.
  EXPECT_EQ(adbRuns().size(), 3u) << "the rules are applied again at every tick";
  EXPECT_EQ(logLines(),
            std::vector<std::string>{"usb: adb at " + adb.string() + " (its own server)"});
}

// An unlisted debugging tablet shows as offline for the first two ticks and as held from the
// third; a listed tick resets the count, so offline shows twice again afterwards.
TEST_F(USBBridgeTest, ShowsADeviceTheOwnServerDoesNotListAsOfflineForTwoTicksThenAsHeld) {
  const auto adb = ownADB();
  sysfs.plug("1-2", tablet(true));
  list("List of devices attached\n\n");
  auto bridge = makeBridge(*processes);
  bridge->start();
  std::vector<State> seen;
  const auto record = [&] { seen.push_back(monitor.state()); };
  tickNow();
  record();
  for (int tick = 0; tick < 3; ++tick) {
    nextTick();
    record();
  }
  list("List of devices attached\nR52W1 device model:SM_X710\n");
  nextTick();
  record();
  list("List of devices attached\n\n");
  nextTick();
  record();
  nextTick();
  record();
  nextTick();
  record();
  const auto offline = State::offline("SM X710");
  const auto held = State::heldByOtherADB("SM X710");
  EXPECT_EQ(seen, (std::vector<State>{offline, offline, held, held, State::connected("SM X710"),
                                      offline, offline, held}));
  // The first run is the listing, under the own server's port and ADB_MDNS of 0.
  const auto runs = adbRuns();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front(), "devices -l|15037|0");
  EXPECT_EQ(logLines().front(), "usb: adb at " + adb.string() + " (Qelhost's, server port 15037)");
}

TEST_F(USBBridgeTest, ADeviceThatGoesAwayLeavesNothingToShow) {
  otherADB();
  sysfs.plug("1-2", tablet(true));
  list("List of devices attached\nR52W1 device model:SM_X710\n");
  auto bridge = makeBridge(*processes);
  bridge->start();
  tickNow();
  EXPECT_EQ(monitor.state(), State::connected("SM X710"));
  sysfs.unplug("1-2");
  list("List of devices attached\n\n");
  // Drains the log so only the runs of the next tick are compared.
  adbRuns();
  nextTick();
  EXPECT_EQ(monitor.state(), State::none());
  EXPECT_EQ(adbRuns(), std::vector<std::string>{"devices -l||"}) << "no reverse rule any more";
}

// Only processes at the own paths are ended: not the SDK adb at 200, not the bridge's own pid, and
// not 101, which appears after the first tick.
TEST_F(USBBridgeTest, StopsLeftoverOwnServersAtTheFirstTickOnly) {
  doubles::ScriptedChildProcesses scripted;
  const auto own = ownADBPaths(root / "data");
  scripted.setRunning({{100, own[0]},
                       {200, home.root() / "Android/Sdk/platform-tools/adb"},
                       {scripted.selfPid(), own[0]},
                       {300, own[1]}});
  auto bridge = makeBridge(scripted);
  bridge->start();
  tickNow();
  EXPECT_EQ(scripted.terminated(), (std::vector<std::int32_t>{100, 300}));
  scripted.setRunning({{101, own[0]}});
  nextTick();
  EXPECT_EQ(scripted.terminated(), (std::vector<std::int32_t>{100, 300}));
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "usb: stopping a leftover adb server of Qelhost's (pid 100)",
                            "usb: stopping a leftover adb server of Qelhost's (pid 300)"}));
}

// Stopping runs kill-server under the own server's variables, logs it, and no tick runs adb after
// that.
TEST_F(USBBridgeTest, AtQuitStopsTheOwnServerAndTicksNoMore) {
  ownADB();
  auto bridge = makeBridge(*processes);
  bridge->start();
  tickNow();
  adbRuns();
  bridge->stopOwnServer();
  EXPECT_EQ(adbRuns(), std::vector<std::string>{"kill-server|15037|0"});
  EXPECT_EQ(logLines().back(), "usb: stopped Qelhost's adb server on port 15037");
  nextTick();
  nextTick();
  EXPECT_TRUE(adbRuns().empty());
}

// With another adb, stopping runs nothing and logs nothing; a bridge that never started or found
// an adb does the same.
TEST_F(USBBridgeTest, AtQuitRunsNothingWithoutTheOwnCopy) {
  otherADB();
  auto bridge = makeBridge(*processes);
  bridge->start();
  tickNow();
  adbRuns();
  const auto lines = logLines().size();
  bridge->stopOwnServer();
  EXPECT_TRUE(adbRuns().empty());
  EXPECT_EQ(logLines().size(), lines);
  auto none = makeBridge(*processes);
  none->stopOwnServer();  // never started, no adb found
  EXPECT_TRUE(adbRuns().empty());
}

// The answer comes only after the queued work runs; once an adb is known, removing its file still
// answers true, while a new bridge that never found one answers false.
TEST_F(USBBridgeTest, ARescanFindsAFreshlyInstalledOwnCopy) {
  auto bridge = makeBridge(*processes);
  bridge->start();
  tickNow();
  EXPECT_EQ(monitor.state(), State::noADB());
  std::optional<bool> answer;
  ownADB();
  bridge->rescanADB([&](bool known) { answer = known; });
  tickNow();
  EXPECT_EQ(answer, true);
  // Known now: no search again, whichever adb it is.
  fs::remove(ownADBFolder(root / "data") / "adb");
  answer.reset();
  bridge->rescanADB([&](bool known) { answer = known; });
  tickNow();
  EXPECT_EQ(answer, true);
  // A bridge that never found one answers false.
  auto other = makeBridge(*processes);
  answer.reset();
  other->rescanADB([&](bool known) { answer = known; });
  tickNow();
  EXPECT_EQ(answer, false);
}

}  // namespace
}  // namespace qel::host::android
