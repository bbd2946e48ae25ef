// Debian's real adb, inside a network namespace of the test's own so that its server's port is
// free and reachable from nowhere else: the version check, and a bridge whose own copy is that
// adb starting its server on port 15037 at a tick and stopping it at quit.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ChildProcess.hpp"
#include "OwnNetwork.hpp"
#include "SysfsFixture.hpp"
#include "TempHome.hpp"
#include "android/USBBridge.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/linux/system/LinuxAppPaths.hpp"
#include "platform/linux/system/LinuxChildProcesses.hpp"
#include "platform/linux/system/SysfsUsbDevices.hpp"

namespace qel::host::android {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kDebianADB = "/usr/bin/adb";

class DebianADBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isExecutableFile(kDebianADB))
      GTEST_SKIP() << "Debian's adb is not installed (scripts/setup installs it)";
    if (auto refused = ::qel::host::testing::enterOwnNetwork())
      GTEST_SKIP() << *refused;
  }
  // The command line of a process, its arguments joined by spaces.
  static std::string commandLine(std::int32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
  }

  ::qel::host::testing::TempHome home;
  std::unique_ptr<platform::ChildProcesses> processes = linux_system::makeLinuxChildProcesses();
};

TEST_F(DebianADBTest, TheVersionCheckKnowsARealAdbFromAnotherProgram) {
  EXPECT_TRUE(adbRuns(*processes, kDebianADB, linux_system::currentEnvironment()));
  const auto impostor = home.root() / "adb";
  std::ofstream(impostor) << "#!/bin/sh\necho 'Totally a debug bridge'\n";
  fs::permissions(impostor, fs::perms(0755));
  EXPECT_FALSE(adbRuns(*processes, impostor, linux_system::currentEnvironment()));
}

TEST_F(DebianADBTest, TheOwnCopysServerRunsOnItsOwnPortUntilQuit) {
  auto paths = linux_system::makeLinuxAppPaths("test");
  const auto support = applicationSupportFolder(*paths);
  const auto own = ownADBFolder(support) / "adb";
  fs::create_directories(own.parent_path());
  // A copy of its own, so that no other adb on the machine counts as this one's server.
  fs::copy_file(fs::canonical(kDebianADB), own);
  const auto ownPaths = ownADBPaths(support);
  // However the case ends, the server it started is ended by its id.
  struct EndOwnServers {
    platform::ChildProcesses& processes;
    std::vector<fs::path> paths;
    ~EndOwnServers() {
      for (const auto pid : runningADBProcesses(processes, paths))
        ::kill(pid, SIGKILL);
    }
  } endOwnServers{*processes, ownPaths};

  android::testing::SysfsFixture sysfs(home.root() / "sys");
  auto usbDevices = linux_system::makeSysfsUsbDevices(sysfs.root());
  doubles::TestLoop loop;
  auto& main = loop.makeQueue("main");
  auto& usb = loop.makeQueue("qelhost.usb");
  doubles::RecordingLogSink logs;
  AndroidUSBMonitor monitor;
  auto bridge = USBBridge::make({.main = main,
                                 .queue = usb,
                                 .processes = *processes,
                                 .usbDevices = *usbDevices,
                                 .paths = *paths,
                                 .logs = logs,
                                 .monitor = monitor,
                                 .adbFolders = ""});
  bridge->start();
  loop.runUntilIdle();
  EXPECT_EQ(monitor.state(), AndroidUSBState::none()) << "no device attached";
  ASSERT_FALSE(logs.records().empty());
  EXPECT_EQ(logs.records().front().message,
            "adb at " + own.string() + " (Qelhost's, server port 15037)");

  const auto servers = runningADBProcesses(*processes, ownPaths);
  ASSERT_EQ(servers.size(), 1u) << "the listing started the own server";
  const auto server = servers.front();
  EXPECT_NE(commandLine(server).find("tcp:15037"), std::string::npos) << commandLine(server);

  bridge->stopOwnServer();
  const bool ended = ::qel::host::testing::waitFor(
      [&] { return !::qel::host::testing::processRuns(server); }, 10s);
  if (!ended)
    ::kill(server, SIGKILL);  // ended by its id, whatever the outcome
  EXPECT_TRUE(ended);
  EXPECT_TRUE(runningADBProcesses(*processes, ownPaths).empty());
  EXPECT_EQ(logs.records().back().message, "stopped Qelhost's adb server on port 15037");
}

}  // namespace
}  // namespace qel::host::android
