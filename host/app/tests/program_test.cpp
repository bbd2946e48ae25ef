// The qelhost executable and scripts/run, run as the user runs them.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>

#include <qel/wire_messages.hpp>

#include "ChildProcess.hpp"
#include "ProgramFixtures.hpp"
#include "ProgramLog.hpp"
#include "TabletSim.hpp"
#include "TempHome.hpp"
#include "XServer.hpp"
#include "XServerInOwnNetwork.hpp"

// Last: Xlib's macros would otherwise rename what the headers above declare.
#include <X11/Xlib.h>
#undef Bool
#undef None
#undef Status

#include "XAppWindow.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;

const std::string kQelhost = QELHOST_BINARY;
const std::string kRunScript = std::string(QEL_SOURCE_DIR) + "/scripts/run";

// Whether a program could listen at `port` now, as the program does (SO_REUSEADDR): nothing
// listens there or holds it.
bool freeToListen(std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io);
  asio::error_code error;
  acceptor.open(asio::ip::tcp::v4(), error);
  if (!error)
    acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error)
    acceptor.bind({asio::ip::address_v4::any(), port}, error);
  return !error;
}

class ProgramTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  std::filesystem::path output() {
    auto folder = home.root() / ("run" + std::to_string(m_runs++));
    std::filesystem::create_directories(folder);
    return folder;
  }

 private:
  int m_runs = 0;
};

TEST_F(ProgramTest, TheProbePrintsOneLineAndWinsOverThePreview) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {kQelhost, "--probe-permissions"},
           {kQelhost, "--ui-preview", "--probe-permissions", "--ui-preview-tab=1"}}) {
    testing::ChildProcess probe(arguments, {{"DISPLAY", std::nullopt}}, output());
    EXPECT_EQ(probe.wait(60s), 0);
    EXPECT_EQ(probe.output(), "accessibility=false screen=false\n");
    EXPECT_EQ(probe.errors(), "") << "no log, no application";
  }
}

TEST_F(ProgramTest, HelpAndVersionPrintTheirTextAndEndWithoutStartingAnything) {
  // Without a display the program would otherwise start as a server (offscreen), logging.
  for (const auto& [option, starts] :
       std::vector<std::pair<std::string, std::string>>{{"--help", "Usage: qelhost [option]\n"},
                                                        {"-h", "Usage: qelhost [option]\n"},
                                                        {"--version", "qelhost "}}) {
    testing::ChildProcess run({kQelhost, option}, {{"DISPLAY", std::nullopt}}, output());
    EXPECT_EQ(run.wait(60s), 0) << option;
    EXPECT_TRUE(run.output().starts_with(starts)) << option << ": " << run.output();
    EXPECT_TRUE(run.output().ends_with("\n")) << option;
    EXPECT_EQ(run.errors(), "") << option << ": no log, no application, no server";
  }
  testing::ChildProcess help({kQelhost, "--help"}, {{"DISPLAY", std::nullopt}}, output());
  ASSERT_EQ(help.wait(60s), 0);
  for (const auto* option :
       {"--version", "--probe-permissions", "--ui-preview", "--ui-preview-state",
        "--ui-preview-android", "--ui-preview-adb", "--ui-preview-layout", "--ui-preview-tab",
        "--ui-preview-key-editor", "--ui-preview-appearance", "--ui-preview-rtl",
        "--ui-preview-large-text", "--ui-preview-width", "--ui-preview-snapshot"})
    EXPECT_NE(help.output().find(std::string(option) + " "), std::string::npos) << option;
}

TEST_F(ProgramTest, AnUnknownArgumentEndsItWithAWordAndAUsageError) {
  for (const auto* argument : {"--bogus", "--ui-preview-tab=pen", "settings"}) {
    testing::ChildProcess run({kQelhost, argument}, {{"DISPLAY", std::nullopt}}, output());
    EXPECT_EQ(run.wait(60s), 2) << argument;
    EXPECT_EQ(run.output(), "") << argument;
    EXPECT_NE(run.errors().find(std::string("“") + argument + "”"), std::string::npos)
        << argument << ": " << run.errors();
    EXPECT_NE(run.errors().find("qelhost --help"), std::string::npos) << argument;
  }
}

class ProgramOnXTest : public testing::XServerTest {
 protected:
  testing::TempHome home;
};

TEST_F(ProgramOnXTest, TheProbeSeesWhatTheXServerAllows) {
  testing::ChildProcess probe({kQelhost, "--probe-permissions"}, {{"DISPLAY", display()}},
                              home.root());
  EXPECT_EQ(probe.wait(60s), 0);
  EXPECT_EQ(probe.output(), "accessibility=true screen=true\n");
}

using ProgramOnXInOwnNetworkTest = XServerInOwnNetworkTest;

TEST_F(ProgramOnXInOwnNetworkTest, TheSelfTestRunsTwoSecondsAfterStart) {
  testing::ChildProcess qelhost({kQelhost}, {{"DISPLAY", display()}, {"QELHOST_SELFTEST", "1"}},
                                home.root());
  std::optional<int> ended;
  EXPECT_TRUE(testing::waitFor(
      [&] {
        return qelhost.errors().find("selftest tablet path complete") != std::string::npos ||
               (ended = qelhost.wait(0ms)).has_value();
      },
      60s));
  ASSERT_FALSE(ended) << "qelhost ended with " << *ended << ":\n" << qelhost.errors();
  const auto log = qelhost.errors();
  const auto sweep = log.find("com.vosk.qelhost input: selftest sweep complete\n");
  ASSERT_NE(sweep, std::string::npos);
  EXPECT_LT(sweep, log.find("com.vosk.qelhost input: selftest tablet path complete\n"));
  ::kill(qelhost.pid(), SIGINT);
  EXPECT_EQ(qelhost.wait(20s), 0);
}

constexpr std::string_view kProfile =
    R"({"schema":1,"appKey":"com.example.paint","name":"Paint Mine",)"
    R"("updatedAt":"2031-05-01T10:00:00Z","groups":[]})";

// A tablet on the cable says hello to the running copy and saves kProfile through it.
void saveProfileFromACableTablet(const std::string& deviceID,
                                 const testing::ChildProcess& qelhost) {
  CableTablet tablet(deviceID);
  ASSERT_TRUE(tablet.sim);
  tablet.sim->hello();
  ASSERT_TRUE(tablet.sim->waitFor(protocol::MessageType::profilesSnapshot, {}, 10s));
  wire::ProfileUpsertMessage upsert;
  upsert.profile = *profile::decode_profile(kProfile);
  const auto text = wire::encode_profile_upsert(upsert);
  tablet.sim->send(protocol::MessageType::profileUpsert,
                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(tablet.sim->waitFor(
      protocol::MessageType::profileChanged,
      [](const auto& m) { return textOf(m).find("Paint Mine") != std::string::npos; }, 10s))
      << qelhost.errors();
}

TEST_F(ProgramOnXInOwnNetworkTest, AProfileATabletSentIsThereAfterARestart) {
  {
    std::filesystem::create_directories(home.root() / "first");
    testing::ChildProcess qelhost({kQelhost}, {{"DISPLAY", display()}}, home.root() / "first");
    ASSERT_TRUE(testing::waitUntilListeningOnCable(qelhost, 30s)) << qelhost.errors();
    saveProfileFromACableTablet("PAD-1", qelhost);
    ::kill(qelhost.pid(), SIGINT);
    EXPECT_EQ(qelhost.wait(20s), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(home.data() / "Qelhost/profiles.json"));
  std::filesystem::create_directories(home.root() / "second");
  testing::ChildProcess qelhost({kQelhost}, {{"DISPLAY", display()}}, home.root() / "second");
  ASSERT_TRUE(testing::waitUntilListeningOnCable(qelhost, 30s)) << qelhost.errors();
  CableTablet tablet("PAD-2");
  ASSERT_TRUE(tablet.sim);
  tablet.sim->hello();
  ASSERT_TRUE(tablet.sim->waitFor(protocol::MessageType::profilesSnapshot, {}, 10s));
  std::optional<wire::ProfilesSnapshotMessage> snapshot;
  for (const auto& message : tablet.sim->received())
    if (message.type == protocol::MessageType::profilesSnapshot)
      if (auto decoded = wire::decode_profiles_snapshot(textOf(message)))
        snapshot = std::move(*decoded);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->revision, 1u);
  ASSERT_FALSE(snapshot->profiles.empty());
  EXPECT_EQ(snapshot->profiles[0], *profile::decode_profile(kProfile));
  ::kill(qelhost.pid(), SIGINT);
  EXPECT_EQ(qelhost.wait(20s), 0);
}

// How a start's environment differs from the desktop's where the session does: su, sudo -u, cron
// and ssh without a session have no runtime folder; a user may name other cache or temporary
// folders.
enum class Start {
  desktop,
  noRuntimeFolder,
  relativeRuntimeFolder,
  otherCacheFolder,
  otherTemporaryFolder
};

struct StartPair {
  const char* name;
  Start first, second;
  // Whether both knock at one socket, the running copy's, and are handed over to it.
  bool oneSocket;
};

// For the test's name in CTest's list.
void PrintTo(const StartPair& pair, std::ostream* out) {
  *out << pair.name;
}

const StartPair kStartPairs[] = {
    {"XDG_RUNTIME_DIR_unset", Start::desktop, Start::noRuntimeFolder, false},
    {"XDG_RUNTIME_DIR_relative", Start::desktop, Start::relativeRuntimeFolder, false},
    {"another_XDG_CACHE_HOME", Start::noRuntimeFolder, Start::otherCacheFolder, false},
    {"another_TMPDIR", Start::desktop, Start::otherTemporaryFolder, true},
};

// Two starts of one account with environments that differ, in either order: never two copies,
// the later one ends and says why, and a profile saved through the running copy is in the
// profiles file once both have ended. Before, each locked a place of its environment's, both
// ran, and the last to save overwrote the other's profiles.
class TwoStartsTest : public ProgramTest,
                      public ::testing::WithParamInterface<std::tuple<StartPair, bool>> {
 protected:
  std::map<std::string, std::optional<std::string>> environmentOf(Start start) {
    std::map<std::string, std::optional<std::string>> environment{
        {"DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
    switch (start) {
      case Start::desktop:
        break;
      case Start::noRuntimeFolder:
        environment["XDG_RUNTIME_DIR"] = std::nullopt;
        break;
      case Start::relativeRuntimeFolder:
        environment["XDG_RUNTIME_DIR"] = "runtime";
        break;
      case Start::otherCacheFolder:
        environment["XDG_RUNTIME_DIR"] = std::nullopt;
        environment["XDG_CACHE_HOME"] = (home.root() / "other-cache").string();
        break;
      case Start::otherTemporaryFolder:
        std::filesystem::create_directories(home.root() / "other-tmp");
        environment["TMPDIR"] = (home.root() / "other-tmp").string();
        break;
    }
    return environment;
  }
};

TEST_P(TwoStartsTest, NeverRunSideBySideAndLoseNoProfile) {
  if (auto refused = testing::enterOwnNetwork())
    GTEST_SKIP() << *refused;
  const auto& [pair, reversed] = GetParam();
  testing::ChildProcess first({kQelhost}, environmentOf(reversed ? pair.second : pair.first),
                              output());
  ASSERT_TRUE(testing::waitUntilListeningOnCable(first, 30s)) << first.errors();

  testing::ChildProcess second({kQelhost}, environmentOf(reversed ? pair.first : pair.second),
                               output());
  const auto ended = second.wait(60s);
  ASSERT_TRUE(ended) << "the second start runs beside the first:\n" << second.errors();
  const auto said = second.errors();
  EXPECT_EQ(said.find("listening for tablets"), std::string::npos) << said;
  if (pair.oneSocket) {
    EXPECT_EQ(ended, 0) << said;
    EXPECT_NE(said.find("already running; its window was asked to open"), std::string::npos)
        << said;
  } else {
    EXPECT_EQ(ended, 1) << said;
    EXPECT_NE(said.find("another copy (process " + std::to_string(first.pid()) + ") is running"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("open its window from the session that started it"), std::string::npos)
        << said;
  }

  saveProfileFromACableTablet("PAD-1", first);
  ::kill(first.pid(), SIGINT);
  EXPECT_EQ(first.wait(20s), 0) << first.errors();
  std::ifstream file(home.data() / "Qelhost/profiles.json");
  const std::string saved((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(saved.find("Paint Mine"), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(EnvironmentsOfOneAccount, TwoStartsTest,
                         ::testing::Combine(::testing::ValuesIn(kStartPairs), ::testing::Bool()),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "_starting_first"
                                                            : "_starting_second");
                         });

TEST_F(ProgramTest, WithoutADisplayItRunsAsAServerAndQuitsOnInterrupt) {
  if (auto refused = testing::enterOwnNetwork())
    GTEST_SKIP() << *refused;
  testing::ChildProcess qelhost(
      {kQelhost}, {{"DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}}, output());
  ASSERT_TRUE(testing::waitUntilListeningOnCable(qelhost, 30s)) << qelhost.errors();
  ::kill(qelhost.pid(), SIGINT);
  EXPECT_EQ(qelhost.wait(20s), 0);
  const auto log = qelhost.errors();
  EXPECT_NE(log.find("no system tray available"), std::string::npos) << log;
  EXPECT_NE(log.find("listening for tablets on a cable on port 47810"), std::string::npos);
  EXPECT_NE(log.find("com.vosk.qelhost platform: permissions: "), std::string::npos);
}

// A copy that is slow to answer a later start (a large file read at its start, a process
// stopped, as here) is alive: a second start neither takes its socket nor listens for tablets,
// and ends; the first goes on once it runs again.
TEST_F(ProgramTest, ASecondStartWhileTheFirstIsBusyDoesNotRun) {
  if (auto refused = testing::enterOwnNetwork())
    GTEST_SKIP() << *refused;
  const std::map<std::string, std::optional<std::string>> environment{
      {"DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
  testing::ChildProcess first({kQelhost}, environment, output());
  ASSERT_TRUE(testing::waitUntilListeningOnCable(first, 30s)) << first.errors();
  const auto socket = home.root() / "runtime/com.vosk.qelhost";
  const auto inode = [&] {
    struct stat status {};
    return ::stat(socket.c_str(), &status) == 0 ? status.st_ino : 0;
  };
  const auto place = inode();
  ASSERT_NE(place, 0u);

  ::kill(first.pid(), SIGSTOP);
  testing::ChildProcess second({kQelhost}, environment, output());
  const auto ended = second.wait(60s);
  ::kill(first.pid(), SIGCONT);
  EXPECT_EQ(ended, 1) << second.errors();
  EXPECT_NE(second.errors().find("another copy (process " + std::to_string(first.pid()) +
                                 ") is running but does not answer"),
            std::string::npos)
      << second.errors();
  EXPECT_EQ(second.errors().find("listening for tablets"), std::string::npos) << second.errors();
  EXPECT_EQ(inode(), place) << "the first copy's socket is left alone";

  ::kill(first.pid(), SIGINT);
  EXPECT_EQ(first.wait(20s), 0) << first.errors();
  EXPECT_NE(first.errors().find("listening for tablets on a cable on port 47810"),
            std::string::npos);
}

// The descriptors of a process: number -> what it is ("socket:[123]", "pipe:[45]", a path).
std::map<int, std::string> descriptorsOf(pid_t pid) {
  std::map<int, std::string> found;
  std::error_code error;
  const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code gone;
    const auto target = std::filesystem::read_symlink(entry.path(), gone);
    if (!gone)
      found[std::stoi(entry.path().filename())] = target.string();
  }
  return found;
}

// The descriptors of a process above the standard streams that a program it starts would
// inherit: those without close-on-exec, as /proc/<pid>/fdinfo tells.
std::vector<std::string> inheritableDescriptors(pid_t pid) {
  std::vector<std::string> found;
  for (const auto& [fd, target] : descriptorsOf(pid)) {
    if (fd <= 2)
      continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    std::string word;
    unsigned long flags = 0;
    while (info >> word)
      if (word == "flags:") {
        info >> std::oct >> flags;
        break;
      }
    if (info && (flags & O_CLOEXEC) == 0)
      found.push_back(std::to_string(fd) + " -> " + target);
  }
  return found;
}

// With Debian's real adb found, the program starts adb, whose server stays behind as adb's
// servers do. That server must hold nothing of the program's: after a quit the next start takes
// its ports again at once. The adb server runs in the test's own network on a port of its own,
// comes to this process once adb leaves it (a subreaper), and is ended by its id.
TEST_F(ProgramTest, WithDebiansAdbItQuitsAndStartsAgainAtOnceAndAdbHoldsNothingOfIt) {
  const std::filesystem::path adb = "/usr/bin/adb";
  if (::access(adb.c_str(), X_OK) != 0)
    GTEST_SKIP() << "Debian's adb is not installed (scripts/setup installs it)";
  if (auto refused = testing::enterOwnNetwork())
    GTEST_SKIP() << *refused;
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Whatever way the case ends, what it started is ended by its id.
  struct EndWhatIsLeft {
    ~EndWhatIsLeft() {
      for (const pid_t pid : testing::descendantsOf(::getpid()))
        testing::endChildProcess(pid, 2s);
    }
  } endWhatIsLeft;
  const std::map<std::string, std::optional<std::string>> environment{
      {"DISPLAY", std::nullopt},
      {"QT_QPA_PLATFORM", std::nullopt},
      {"QELHOST_ADB_FOLDERS", adb.parent_path().string()},
      {"ANDROID_ADB_SERVER_PORT", "15099"},
      {"ADB_MDNS", "0"}};
  const auto realAdb = std::filesystem::canonical(adb);
  const auto isAdb = [&](pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == realAdb;
  };
  // adb's server once its client has left it: the program's own adb clients are its children,
  // so only an adb this process adopted is the server (a client that has just ended is not).
  const auto adoptedAdbServer = [&]() -> std::optional<pid_t> {
    for (const pid_t pid : testing::descendantsOf(::getpid()))
      if (isAdb(pid) && testing::parentOf(pid) == ::getpid() && testing::processRuns(pid))
        return pid;
    return std::nullopt;
  };
  std::optional<pid_t> server;
  {
    testing::ChildProcess qelhost({kQelhost}, environment, output());
    ASSERT_TRUE(testing::waitUntilListeningOnCable(qelhost, 30s)) << qelhost.errors();
    // The first poll lists the devices, which starts adb's server.
    ASSERT_TRUE(testing::waitFor(
        [&] {
          server = adoptedAdbServer();
          return server.has_value();
        },
        30s))
        << qelhost.errors();
    EXPECT_EQ(inheritableDescriptors(qelhost.pid()), std::vector<std::string>{});
    std::set<std::string> ours;
    for (const auto& [fd, target] : descriptorsOf(qelhost.pid()))
      if (target.starts_with("socket:") || target.starts_with("pipe:"))
        ours.insert(target);
    for (const auto& [fd, target] : descriptorsOf(*server))
      EXPECT_FALSE(ours.contains(target)) << "adb's server holds " << fd << " -> " << target;
    ::kill(qelhost.pid(), SIGINT);
    EXPECT_EQ(qelhost.wait(20s), 0);
  }
  EXPECT_TRUE(testing::processRuns(*server)) << "adb's server outlives the program, as it does";
  EXPECT_TRUE(freeToListen(47810)) << "nobody took the cable port along";
  {
    testing::ChildProcess again({kQelhost}, environment, output());
    EXPECT_TRUE(testing::waitUntilListeningOnCable(again, 30s)) << again.errors();
    ::kill(again.pid(), SIGINT);
    EXPECT_EQ(again.wait(20s), 0);
    EXPECT_EQ(again.errors().find("USB listener failed"), std::string::npos) << again.errors();
  }
  EXPECT_TRUE(testing::endChildProcess(*server, 2s));
}

// A signal that comes while the program starts, before it could have installed anything, is held
// for it: the parent's mask blocks it and leaves it ignored, as a shell leaves a background job.
// The program must take it once it can and quit the usual way, not run on or die by the signal.
TEST_F(ProgramTest, ASignalSentWhileItStartsQuitsItCleanly) {
  if (auto refused = testing::enterOwnNetwork())
    GTEST_SKIP() << *refused;
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(::strsignal(signal));
    sigset_t held, saved;
    sigemptyset(&held);
    sigaddset(&held, signal);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction savedAction = {};
    ::pthread_sigmask(SIG_BLOCK, &held, &saved);
    ::sigaction(signal, &ignore, &savedAction);
    testing::ChildProcess qelhost(
        {kQelhost}, {{"DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}}, output());
    ::sigaction(signal, &savedAction, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::kill(qelhost.pid(), signal);
    EXPECT_EQ(qelhost.wait(30s), 0) << qelhost.errors();
  }
}

TEST_F(ProgramTest, TheRunScriptBringsItsOwnXServerAndLeavesNothingBehind) {
  if (auto refused = testing::enterOwnNetwork())
    GTEST_SKIP() << *refused;
  // Whatever the script leaves behind comes to this process, to be found and ended here.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::set<pid_t> started;
  {
    testing::ChildProcess run(
        {"/bin/bash", kRunScript},
        {{"DISPLAY", std::nullopt}, {"QEL_RUN_PREBUILT", "1"}, {"QEL_BUILD_DIR", QEL_BINARY_DIR}},
        output());
    const bool listening = testing::waitUntilListeningOnCable(run, 60s);
    started = testing::descendantsOf(run.pid());
    EXPECT_TRUE(listening) << run.output() << run.errors();
    EXPECT_GE(started.size(), 3u) << "Xvfb, openbox and qelhost";
    EXPECT_NE(run.output().find("port 47810"), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("Xvfb on :"), std::string::npos) << run.output();
    run.signalGroup(SIGINT);  // Ctrl+C
    EXPECT_EQ(run.wait(30s), 0) << run.errors();
  }
  const bool allEnded = testing::waitFor(
      [&] {
        return std::none_of(started.begin(), started.end(),
                            [](pid_t pid) { return testing::processRuns(pid); });
      },
      10s);
  EXPECT_TRUE(allEnded);
  for (pid_t pid : started)
    if (testing::processRuns(pid)) {
      ADD_FAILURE() << "left behind: " << pid;
      testing::endChildProcess(pid, 1s);
    }
  EXPECT_TRUE(testing::descendantsOf(::getpid()).empty());
}

// Whether the X server shows a top-level window titled `title`: found in the window list by its
// title, as a person's tools find it.
std::optional<bool> windowShown(const std::string& display, const std::string& title,
                                Window* found = nullptr) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x)
    return std::nullopt;
  // Other clients' windows come and go while the list is read: a window gone by the time its
  // title is asked for is simply not the one looked for, not a reason to end the test.
  const auto previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::optional<bool> shown;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  const Atom netName = XInternAtom(x, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* name = nullptr;
      if (XGetWindowProperty(x, children[i], netName, 0, 256, False, utf8, &type, &format, &items,
                             &after, &name) == Success &&
          name) {
        const std::string text(reinterpret_cast<char*>(name), items);
        XFree(name);
        if (text == title) {
          XWindowAttributes attributes{};
          XGetWindowAttributes(x, children[i], &attributes);
          shown = attributes.map_state == IsViewable;
          if (found)
            *found = children[i];
        }
      }
    }
    XFree(children);
  }
  XCloseDisplay(x);
  XSetErrorHandler(previousHandler);
  return shown;
}

// Closes the window as a window manager's close button does.
void closeWindow(const std::string& display, Window window) {
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_TRUE(x);
  testing::askToClose(x, window);
  XCloseDisplay(x);
}

TEST_F(ProgramOnXInOwnNetworkTest, TheSetupChecklistOpensAtFirstLaunchAndATabletBringsItBack) {
  testing::ChildProcess qelhost({kQelhost}, {{"DISPLAY", display()}}, home.root());
  Window window = 0;
  ASSERT_TRUE(testing::waitFor(
      [&] { return windowShown(display(), "Set Up Qelhost", &window) == true; }, 30s))
      << qelhost.errors();
  closeWindow(display(), window);
  // Qt gives a hidden window's X window back; the window itself is kept for the next showing.
  ASSERT_TRUE(
      testing::waitFor([&] { return windowShown(display(), "Set Up Qelhost") != true; }, 10s));

  ASSERT_TRUE(testing::waitUntilListeningOnCable(qelhost, 30s)) << qelhost.errors();
  CableTablet tablet("PAD-1", {"profiles", "openSetup"});
  ASSERT_TRUE(tablet.sim);
  tablet.sim->hello();
  ASSERT_TRUE(tablet.sim->waitFor(protocol::MessageType::profilesSnapshot, {}, 10s));
  const std::string body = "{}";
  tablet.sim->send(protocol::MessageType::openSetup,
                   std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  EXPECT_TRUE(
      testing::waitFor([&] { return windowShown(display(), "Set Up Qelhost") == true; }, 10s))
      << qelhost.errors();
  ::kill(qelhost.pid(), SIGINT);
  EXPECT_EQ(qelhost.wait(20s), 0);
}

}  // namespace
}  // namespace qel::host::app
