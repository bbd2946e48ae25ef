// Where adb is looked for, what counts as the own copy, its environment, and the runner's use
// for "version", with small scripts standing in for adb.
#include <gtest/gtest.h>

#include <fstream>

#include "TempHome.hpp"
#include "android/AdbTool.hpp"
#include "platform/linux/system/LinuxChildProcesses.hpp"

namespace qel::host::android {
namespace {

namespace fs = std::filesystem;

const fs::path kSupport = "/data";
const fs::path kHome = "/home/me";
const fs::path kSdk = "/home/me/Android/Sdk/platform-tools/adb";
const fs::path kOwnFile = "/data/Qelhost/adb/adb";
const fs::path kOwnFolder = "/data/Qelhost/adb";

// Each case pairs a search path with the whole expected order; empty entries, relative entries and
// repeats are dropped, so "/a::/b:/a" gives only /a/adb and /b/adb between the SDK adb and the
// common folders.
TEST(KnownADBPaths, TriesTheSdkThenTheSearchPathThenCommonFoldersThenTheOwnCopy) {
  struct Case {
    std::optional<std::string> searchPath;
    std::vector<fs::path> expected;
  };
  // A folder that is both on the search path and a common folder appears once, at its search-path
  // place, as the "/usr/bin:/opt/x" case shows.
  for (const auto& [searchPath, expected] : std::vector<Case>{
           {std::nullopt, {kSdk, "/usr/local/bin/adb", "/usr/bin/adb", kOwnFile, kOwnFolder}},
           {"/a::/b:/a",
            {kSdk, "/a/adb", "/b/adb", "/usr/local/bin/adb", "/usr/bin/adb", kOwnFile, kOwnFolder}},
           // Debian's adb on the search path too: once, where the search path puts it.
           {"/usr/bin:/opt/x",
            {kSdk, "/usr/bin/adb", "/opt/x/adb", "/usr/local/bin/adb", kOwnFile, kOwnFolder}},
           // The own folder on the search path does not bring the own copy forward.
           {"/data/Qelhost/adb:/c",
            {kSdk, "/c/adb", "/usr/local/bin/adb", "/usr/bin/adb", kOwnFile, kOwnFolder}},
           // Relative entries would run an adb relative to the current folder: skipped.
           {"bin:./tools:/d:..",
            {kSdk, "/d/adb", "/usr/local/bin/adb", "/usr/bin/adb", kOwnFile, kOwnFolder}},
           {"", {kSdk, "/usr/local/bin/adb", "/usr/bin/adb", kOwnFile, kOwnFolder}},
       }) {
    // The label "(unset)" keeps an unset search path apart from the empty one in a failure report,
    // since both expect the same list.
    SCOPED_TRACE(searchPath.value_or("(unset)"));
    EXPECT_EQ(knownADBPaths(kSupport, kHome, searchPath), expected);
  }
  // The fourth argument takes the place of the common folders: with only "/e" given, /e/adb stands
  // where /usr/local/bin/adb and /usr/bin/adb stood, and the own file and folder still come last.
  const fs::path none[] = {"/e"};
  EXPECT_EQ(knownADBPaths(kSupport, kHome, "/a", none),
            (std::vector<fs::path>{kSdk, "/a/adb", "/e/adb", kOwnFile, kOwnFolder}));
}

// Any other adb keeps the given environment as is; the own copy gets ADB_MDNS forced to "0" (here
// over a given "1"), the fixed server port added, and every other variable kept.
TEST(AdbEnvironment, GivesOnlyTheOwnCopyAServerOfItsOwn) {
  const Environment given{{"PATH", "/bin"}, {"ADB_MDNS", "1"}};
  EXPECT_EQ(adbEnvironment(false, given), given);
  EXPECT_EQ(
      adbEnvironment(true, given),
      (Environment{{"PATH", "/bin"}, {"ADB_MDNS", "0"}, {"ANDROID_ADB_SERVER_PORT", "15037"}}));
}

class AdbFilesTest : public ::testing::Test {
 protected:
  // Writes a shell script with the given body and mode; 0644 yields a file that exists but may not
  // be run.
  fs::path script(const fs::path& path, const std::string& body, int mode = 0755) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms(mode));
    return path;
  }
  fs::path support() const { return home.data(); }

  testing::TempHome home;
  std::unique_ptr<platform::ChildProcesses> processes = linux_system::makeLinuxChildProcesses();
};

// Symbolic links are followed both ways: a link to the own file, a link to the own folder, and the
// file reached through that linked folder all count, while an unrelated script and a missing path
// do not.
TEST_F(AdbFilesTest, TheOwnCopyIsRecognisedThroughSymbolicLinks) {
  const auto own = script(ownADBFolder(support()) / "adb", "exit 0");
  const auto elsewhere = home.root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_symlink(own, elsewhere / "adb");
  fs::create_symlink(ownADBFolder(support()), elsewhere / "folder");
  const auto other = script(elsewhere / "other-adb", "exit 0");
  EXPECT_TRUE(isOwnADB(own, support()));
  EXPECT_TRUE(isOwnADB(elsewhere / "adb", support()));
  EXPECT_TRUE(isOwnADB(elsewhere / "folder", support()));
  EXPECT_TRUE(isOwnADB(elsewhere / "folder" / "adb", support()));
  EXPECT_FALSE(isOwnADB(other, support()));
  EXPECT_FALSE(isOwnADB(home.root() / "missing" / "adb", support()));
}

// A link to an executable counts; a file without execute bits, a folder, a missing path and the
// character device /dev/null do not.
TEST_F(AdbFilesTest, OnlyAnExecutableRegularFileIsAnExecutableFile) {
  const auto runnable = script(home.root() / "runnable", "exit 0");
  const auto plain = script(home.root() / "plain", "exit 0", 0644);
  fs::create_symlink(runnable, home.root() / "link");
  EXPECT_TRUE(isExecutableFile(runnable));
  EXPECT_TRUE(isExecutableFile(home.root() / "link"));
  EXPECT_FALSE(isExecutableFile(plain));
  EXPECT_FALSE(isExecutableFile(home.root()));
  EXPECT_FALSE(isExecutableFile(home.root() / "missing"));
  EXPECT_FALSE(isExecutableFile("/dev/null"));
}

// Only the first case passes: it exits 0 and prints the banner; a nonzero status, other text, or
// death by a signal each fail even when the banner was printed.
TEST_F(AdbFilesTest, AWorkingAdbSaysSoWithStatusZeroUnderTheOwnServersEnvironment) {
  const auto log = home.root() / "version.log";
  struct Case {
    std::string body;
    bool works;
  };
  // The first script logs "$1" and three variables, showing the check passes "version", applies
  // the own server's ADB_MDNS and port, and keeps the caller's KEPT.
  for (const auto& [body, works] : std::vector<Case>{
           {"echo \"$1 $ADB_MDNS $ANDROID_ADB_SERVER_PORT $KEPT\" > " + log.string() +
                "; echo 'Android Debug Bridge version 1.0.41'",
            true},
           {"echo 'Android Debug Bridge version 1.0.41'; exit 1", false},
           {"echo 'something else'", false},
           {"echo 'Android Debug Bridge'; kill -TERM $$", false},
       }) {
    SCOPED_TRACE(body);
    const auto adb = script(home.root() / "adb", body);
    EXPECT_EQ(adbRuns(*processes, adb, {{"KEPT", "yes"}}), works);
  }
  // Only the first case writes the log, so the line read here comes from the one passing run.
  std::string line;
  std::getline(std::ifstream(log), line);
  EXPECT_EQ(line, "version 0 15037 yes");
  // A missing program answers false instead of failing the check.
  EXPECT_FALSE(adbRuns(*processes, home.root() / "missing", {}));
}

TEST_F(AdbFilesTest, TheRunnersOutputIsTextWithIllFormedBytesReplaced) {
  const auto program = script(home.root() / "prints", "printf 'ok \\377\\n'; exit 4");
  // The exit status 4 comes back with the output, and the byte 0xFF, ill-formed as UTF-8, becomes
  // U+FFFD.
  EXPECT_EQ(runProcess(*processes, program, {}, std::nullopt, 5), (ProcessRun{4, "ok \uFFFD\n"}));
  // A program that cannot be started gives no result at all, not a run with some status.
  EXPECT_EQ(runProcess(*processes, home.root() / "missing", {}, std::nullopt, 5), std::nullopt);
}

}  // namespace
}  // namespace qel::host::android
