#include "XServer.hpp"

#include "ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace qel::host::testing {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::optional<std::string> findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(start, end - start)) / name;
    if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

namespace {

// A child of the test in a process group of its own (a terminal's Ctrl-C goes to the test, which
// then ends it itself), its standard streams on the null device. `keepFd` becomes descriptor
// `keepAs` in the child; -1 for none.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            std::map<std::string, std::string> environment, int keepFd, int keepAs) {
  linux_system::SpawnRequest request{.executable = program,
                                     .arguments = arguments,
                                     .environment = std::move(environment),
                                     .ownProcessGroup = true};
  if (keepFd >= 0)
    request.passed.emplace_back(keepFd, keepAs);
  const auto pid = spawnEndingWithTest(std::move(request));
  return pid ? *pid : -1;
}

// This process's environment with DISPLAY replaced (or removed).
std::map<std::string, std::string> environmentWith(const std::optional<std::string>& display) {
  auto environment = linux_system::currentEnvironment();
  environment.erase("DISPLAY");
  if (display)
    environment["DISPLAY"] = *display;
  return environment;
}

// Openbox announces itself on the root window before it has finished starting, and a window
// mapped in that gap may stay unmanaged. Its --startup command runs once it is done: it writes to
// a FIFO that this process waits on.
class StartupSignal {
 public:
  StartupSignal() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qel-wm-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      return;
    m_folder = pattern;
    const auto fifo = m_folder / "ready";
    if (mkfifo(fifo.c_str(), 0600) != 0)
      return;
    // Opened for reading and writing: no end-of-file before the writer comes, nor after it.
    m_fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~StartupSignal() {
    if (m_fd >= 0)
      close(m_fd);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  StartupSignal(const StartupSignal&) = delete;
  StartupSignal& operator=(const StartupSignal&) = delete;

  bool usable() const { return m_fd >= 0; }
  std::string command() const {
    return "sh -c 'echo ready > " + (m_folder / "ready").string() + "'";
  }
  bool wait(Clock::time_point deadline) const {
    pollfd ready{m_fd, POLLIN, 0};
    return poll(&ready, 1, remainingMs(deadline)) > 0;
  }

 private:
  std::filesystem::path m_folder;
  int m_fd = -1;
};

}  // namespace

bool endChildProcess(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0)
    return false;
  if (waitpid(pid, nullptr, WNOHANG) == pid)
    return true;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  kill(pid, SIGTERM);
  bool ended = false;
  if (pidfd >= 0) {
    pollfd exited{pidfd, POLLIN, 0};
    ended = poll(&exited, 1, static_cast<int>(grace.count())) > 0;
    close(pidfd);
  }
  if (!ended)
    kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

std::expected<DisplayFdServer, std::string> startDisplayFdServer(
    const std::string& program, const std::vector<std::string>& arguments,
    std::chrono::milliseconds timeout) {
  // A test's X server comes without a session bus. Without one named, the D-Bus library (Qt
  // loads it, in the test or in a program it starts) would start a bus of its own for this X
  // server, which no test started or ends; a bus nobody listens on is named instead.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qel-tests-have-no-session-bus", 0);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0)
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  constexpr int kDisplayFd = 9;
  std::vector<std::string> withFd{"-displayfd", std::to_string(kDisplayFd)};
  withFd.insert(withFd.end(), arguments.begin(), arguments.end());
  const pid_t pid = spawn(program, withFd, environmentWith(std::nullopt), pipeFds[1], kDisplayFd);
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return std::unexpected(program + " could not be started");
  }

  // The server writes its display number once it accepts connections.
  const auto deadline = Clock::now() + timeout;
  std::string number;
  while (number.empty() || number.back() != '\n') {
    pollfd ready{pipeFds[0], POLLIN, 0};
    if (poll(&ready, 1, remainingMs(deadline)) <= 0)
      break;
    char buffer[16];
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0)
      break;  // the server exited
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  if (number.empty() || number.back() != '\n') {
    endChildProcess(pid, std::chrono::seconds(3));
    return std::unexpected(std::filesystem::path(program).filename().string() +
                           " did not report a display");
  }
  number.pop_back();
  return DisplayFdServer{pid, ":" + number};
}

std::expected<std::unique_ptr<XServer>, std::string> XServer::start(Options options) {
  const auto xvfb = findProgram("Xvfb");
  if (!xvfb)
    return std::unexpected("Xvfb is not installed (scripts/setup installs it)");
  std::optional<std::string> openbox;
  if (options.windowManager) {
    openbox = findProgram("openbox");
    if (!openbox)
      return std::unexpected("openbox is not installed (scripts/setup installs it)");
  }

  std::unique_ptr<XServer> server(new XServer());
  const auto deadline = Clock::now() + options.startTimeout;
  auto xvfbStarted = startDisplayFdServer(
      *xvfb,
      {"-screen", "0", options.screen, "+extension", "RANDR", "-nolisten", "tcp", "-noreset"},
      options.startTimeout);
  if (!xvfbStarted)
    return std::unexpected(xvfbStarted.error());
  server->m_xvfb = xvfbStarted->pid;
  server->m_display = xvfbStarted->display;

  if (openbox) {
    const StartupSignal started;
    if (!started.usable())
      return std::unexpected("no FIFO for openbox's start-up signal");
    server->m_windowManager = spawn(*openbox, {"--sm-disable", "--startup", started.command()},
                                    environmentWith(server->m_display), -1, -1);
    if (*server->m_windowManager < 0)
      return std::unexpected("openbox could not be started");
    if (!started.wait(deadline))
      return std::unexpected("openbox did not finish starting");
  }
  return server;
}

XServer::~XServer() {
  stop();
}

void XServer::stop() {
  using namespace std::chrono_literals;
  if (m_windowManager) {
    endChildProcess(*m_windowManager, 3s);
    m_windowManager.reset();
  }
  if (m_xvfb > 0) {
    endChildProcess(m_xvfb, 3s);
    m_xvfb = -1;
  }
}

void XServerTest::SetUp() {
  auto started = XServer::start(XServer::Options{.windowManager = m_windowManager});
  if (!started)
    GTEST_SKIP() << "no X server for this test: " << started.error();
  m_server = std::move(*started);
}

void XServerTest::TearDown() {
  m_server.reset();
}

}  // namespace qel::host::testing
