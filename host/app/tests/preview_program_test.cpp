// `qelhost --ui-preview` as a user runs it, without a display: the pictures it writes for each
// sample state and option, a run that fails exiting non-zero, and nothing listening or running
// beside it.
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "ChildProcess.hpp"
#include "TempHome.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;

// Path of the built program, fixed when the tests are compiled.
const std::string kQelhost = QELHOST_BINARY;

// Lists names directly inside the folder, without descending into subfolders.
std::set<std::string> filesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The socket inodes the process holds open.
std::set<std::string> socketInodes(pid_t pid) {
  // Each entry in /proc/<pid>/fd is a link whose socket targets read "socket:[N]". A missing or
  // vanished process yields an empty set through the error code rather than an exception.
  std::set<std::string> inodes;
  const auto fds = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    const auto target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.starts_with("socket:["))
      inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// The lines of the kernel's socket tables (TCP listening, any UDP) whose inode is one of these.
std::vector<std::string> listeningAmong(const std::set<std::string>& inodes) {
  std::vector<std::string> found;
  for (const auto* table : {"tcp", "tcp6", "udp", "udp6"}) {
    std::ifstream lines(std::string("/proc/net/") + table);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      // The fields follow the kernel table's column order, and the tenth column is the inode
      // matched against the process's sockets.
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      // Every UDP socket counts because UDP has no listening state. A TCP socket counts only in
      // state 0A, the listening state.
      const bool listens = std::string_view(table).starts_with("udp") || state == "0A";
      if (listens && inodes.contains(inode))
        found.push_back(std::string(table) + " " + local);
    }
  }
  return found;
}

class PreviewProgramTest : public ::testing::Test {
 protected:
  // Made before any run, because each child's TMPDIR points here.
  void SetUp() override { std::filesystem::create_directories(home.root() / "tmp"); }

  // Each run gets the program path as its first argument and its own output folder (run0, run1,
  // …). DISPLAY is given as nullopt, and the Qt platform is offscreen.
  std::unique_ptr<testing::ChildProcess> start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kQelhost);
    const auto output = home.root() / ("run" + std::to_string(m_runs++));
    std::filesystem::create_directories(output);
    return std::make_unique<testing::ChildProcess>(
        arguments,
        std::map<std::string, std::optional<std::string>>{
            {"DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"TMPDIR", (home.root() / "tmp").string()}},
        output);
  }

  testing::TempHome home;

 private:
  int m_runs = 0;
};

TEST_F(PreviewProgramTest, ASnapshotRunWritesAPictureOfEveryWindowItShowsAndEndsWell) {
  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::set<std::string> files;
  };
  const std::set<std::string> both{"ProfilesWindow.png", "SetupWindow.png"};
  // "setup, profiles" writes only the setup picture, so the text after a blank is not taken as a
  // window name. "menu" writes no picture at all.
  const std::vector<Case> cases{
      {"all", {"all"}, both},
      {"joined", {"setup,profiles"}, both},
      {"blank after the comma", {"setup, profiles"}, {"SetupWindow.png"}},
      {"none of the windows", {"menu"}, {}},
      {"relaunch", {"setup", "--ui-preview-state", "relaunch"}, {"SetupWindow.png"}},
      {"stale",
       {"setup", "--ui-preview-state", "stale", "--ui-preview-android", "held"},
       {"SetupWindow.png"}},
      {"checking",
       {"setup", "--ui-preview-state", "checking", "--ui-preview-adb", "downloading",
        "--ui-preview-android", "no-adb"},
       {"SetupWindow.png"}},
      {"ready",
       {"setup", "--ui-preview-state", "ready", "--ui-preview-android", "connected"},
       {"SetupWindow.png"}},
      {"no uinput and no avahi",
       {"setup", "--ui-preview-state", "no-daemon", "--ui-preview-android", "no-permissions"},
       {"SetupWindow.png"}},
      {"wayland", {"setup", "--ui-preview-state", "wayland"}, {"SetupWindow.png"}},
      {"download sheet",
       {"setup", "--ui-preview-android", "needs-adb", "--ui-preview-adb", "sheet"},
       {"SetupWindow.png", "sheet.png"}},
      {"quick keys tab", {"profiles", "--ui-preview-tab", "quickKeys"}, {"ProfilesWindow.png"}},
      {"gestures tab", {"profiles", "--ui-preview-tab", "gestures"}, {"ProfilesWindow.png"}},
      {"pen tab", {"profiles", "--ui-preview-tab", "pen"}, {"ProfilesWindow.png"}},
      {"key editor", {"profiles", "--ui-preview-key-editor"}, {"ProfilesWindow.png", "sheet.png"}},
      {"key editor on another tab",
       {"profiles", "--ui-preview-key-editor", "--ui-preview-tab", "gestures"},
       {"ProfilesWindow.png"}},
      {"right to left", {"all", "--ui-preview-rtl"}, both},
      {"dark", {"all", "--ui-preview-appearance", "dark"}, both},
      {"large text", {"all", "--ui-preview-large-text"}, both},
      {"width", {"all", "--ui-preview-width", "720"}, both},
      {"french keys", {"profiles", "--ui-preview-layout", "fr"}, {"ProfilesWindow.png"}},
  };
  // All at once: each waits 2.5 s before its pictures.
  std::vector<std::unique_ptr<testing::ChildProcess>> runs;
  std::vector<std::filesystem::path> folders;
  // Every run is started before any is waited on, so the fixed waits overlap rather than add up.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    folders.push_back(home.root() / "shots" / std::to_string(i));
    auto arguments = cases[i].options;
    arguments.insert(arguments.begin(), "--ui-preview");
    arguments.insert(arguments.end(), {"--ui-preview-snapshot", folders.back().string()});
    runs.push_back(start(arguments));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(runs[i]->wait(60s), 0) << runs[i]->errors();
    EXPECT_EQ(runs[i]->errors().find("UI preview snapshot failed"), std::string::npos);
    ASSERT_TRUE(std::filesystem::is_directory(folders[i]));
    EXPECT_EQ(filesIn(folders[i]), cases[i].files);
    // Keep the pictures in the build folder for a person to look at.
    const auto kept =
        std::filesystem::path(QEL_BINARY_DIR) / "snapshots" / "PreviewProgramTest" / cases[i].name;
    // Clears the kept folder first, so it holds only this run's pictures.
    std::filesystem::remove_all(kept);
    std::filesystem::create_directories(kept.parent_path());
    std::filesystem::copy(folders[i], kept, std::filesystem::copy_options::recursive);
  }
  // Returns an empty path for a name that matches no case.
  const auto folderOf = [&](std::string_view name) {
    for (std::size_t i = 0; i < cases.size(); ++i)
      if (cases[i].name == name)
        return folders[i];
    return std::filesystem::path();
  };
  for (const auto* window : {"SetupWindow.png", "ProfilesWindow.png"})
    EXPECT_EQ(QImage((folderOf("width") / window).c_str()).width(), 720) << window;
  const QImage dark((folderOf("dark") / "SetupWindow.png").c_str());
  // Samples the pixel at the horizontal middle, 4 rows down; a gray value under 96 counts as dark.
  EXPECT_LT(qGray(dark.pixel(dark.width() / 2, 4)), 96) << "dark behind the header";
  EXPECT_FALSE(std::filesystem::exists(home.data() / "Qelhost" / "profiles.json"))
      << "the user's profiles are never touched";
  // TMPDIR must hold exactly one entry per run.
  EXPECT_EQ(filesIn(home.root() / "tmp").size(), cases.size()) << "one sample folder a run";
}

TEST_F(PreviewProgramTest, ARunThatCannotWriteItsPicturesSaysSoAndEndsWithAFailure) {
  // A plain file stands where a folder is needed, so the picture folder beneath it cannot be
  // created.
  const auto blocker = home.root() / "a file";
  std::ofstream(blocker) << "not a folder";
  auto run =
      start({"--ui-preview", "setup", "--ui-preview-snapshot", (blocker / "shots").string()});
  const auto status = run->wait(60s);
  // An empty status fails the test here, before the exit code is read.
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_NE(run->errors().find("UI preview snapshot failed: "), std::string::npos) << run->errors();
}

TEST_F(PreviewProgramTest, NothingListensAndNothingRunsBesideThePreview) {
  // Without the snapshot option the preview keeps running, so its sockets and children can be
  // inspected while it is alive.
  auto run = start({"--ui-preview", "all"});
  // The sample library's folder appears as the windows are made, after everything the launch
  // starts.
  ASSERT_TRUE(
      testing::waitFor([&] { return !std::filesystem::is_empty(home.root() / "tmp"); }, 30s))
      << run->errors();
  // The process must still be running, or the /proc checks below would see nothing and pass
  // trivially.
  ASSERT_TRUE(testing::processRuns(run->pid())) << run->errors();
  EXPECT_EQ(listeningAmong(socketInodes(run->pid())), std::vector<std::string>{});
  // The run must have no child processes at all.
  EXPECT_EQ(testing::descendantsOf(run->pid()), std::set<pid_t>{}) << "no adb, no probe";
  EXPECT_EQ(run->errors().find("listening for tablets"), std::string::npos);
}

}  // namespace
}  // namespace qel::host::app
