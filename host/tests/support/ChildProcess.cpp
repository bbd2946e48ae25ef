/*
 * Starts and observes child programs for tests. ChildProcess sets up the environment, output files
 * and a socket for standard input, spawns through spawnEndingWithTest, and then reaps by polling
 * waitpid through waitFor. The free functions read /proc to find a process's parent, its
 * descendants and whether it still runs, so tests can check what a child left behind.
 */
#include "ChildProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace qel::host::testing {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<pid_t> parentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line))
    return std::nullopt;
  // "pid (name) state ppid ...": the name may hold blanks, so read after its last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos)
    return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

std::expected<pid_t, platform::SpawnError> spawnEndingWithTest(linux_system::SpawnRequest request) {
  // The child inherits the test's signal dispositions and mask instead of having them reset.
  request.defaultSignals = false;
  const std::filesystem::path setpriv = "/usr/bin/setpriv";
  // Without an executable setpriv the request runs unchanged and gets no death signal.
  if (::access(setpriv.c_str(), X_OK) == 0) {
    // "/bin/prog a" becomes "/usr/bin/setpriv --pdeathsig TERM -- /bin/prog a".
    std::vector<std::string> arguments{"--pdeathsig", "TERM", "--", request.executable.string()};
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    request.arguments = std::move(arguments);
    request.executable = setpriv;
  }
  return linux_system::spawnProcess(request);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::optional<std::string>>& environment,
                           const std::filesystem::path& outputFolder)
    : m_stdout(outputFolder / "stdout"), m_stderr(outputFolder / "stderr") {
  auto variables = linux_system::currentEnvironment();
  // Set before the caller's map is applied, so the caller's names override these.
  variables["QELHOST_ADB_FOLDERS"] = "";
  // Named, not left out: without an address a D-Bus client (of Qt, of the window manager) starts
  // a session bus of its own through dbus-launch, which outlives the test.
  variables["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/qel-test-no-system-bus";
  variables["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/qel-test-no-session-bus";
  for (const auto& [name, value] : environment) {
    if (value)
      variables[name] = *value;
    else
      variables.erase(name);
  }
  const int out = ::open(m_stdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(m_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // A socket rather than a pipe: writing to a child that has ended fails instead of raising
  // SIGPIPE in the test.
  int input[2] = {-1, -1};
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input);
  // An empty argv gives an empty executable path and no arguments; otherwise argv[0] is the
  // program and the rest its arguments.
  const auto pid = spawnEndingWithTest(
      {.executable = argv.empty() ? std::filesystem::path() : std::filesystem::path(argv[0]),
       .arguments = std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()),
       .environment = std::move(variables),
       .input = input[1],
       .output = out,
       .errors = err,
       .ownProcessGroup = true});
  // A failed spawn leaves -1, which wait reports as 127 and the destructor and signalGroup skip.
  m_pid = pid ? *pid : -1;
  ::close(out);
  ::close(err);
  ::close(input[1]);
  m_input = input[0];
}

ChildProcess::~ChildProcess() {
  closeInput();
  // The negative id addresses the child's own process group, then the child itself in case it left
  // the group; the final waitpid reaps it.
  if (m_pid <= 0 || m_reaped)
    return;
  ::kill(-m_pid, SIGKILL);
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  if (m_pid <= 0)
    return 127;  // it could not be started, as a shell reports it
  if (m_reaped)
    return m_status;
  waitFor(
      [&] {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
          return false;
        m_reaped = true;
        // A child killed by SIGKILL (9) gives 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      limit);
  return m_reaped ? std::optional(m_status) : std::nullopt;
}

std::string ChildProcess::output() const {
  return readFile(m_stdout);
}

std::string ChildProcess::errors() const {
  return readFile(m_stderr);
}

bool ChildProcess::writeInput(std::string_view text) {
  while (!text.empty() && m_input >= 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return; short writes loop until everything is
    // sent.
    const ssize_t written = ::send(m_input, text.data(), text.size(), MSG_NOSIGNAL);
    if (written <= 0)
      return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return text.empty();
}

void ChildProcess::closeInput() {
  if (m_input >= 0)
    ::close(m_input);
  m_input = -1;
}

void ChildProcess::signalGroup(int signal) {
  if (m_pid > 0)
    ::kill(-m_pid, signal);
}

std::set<pid_t> descendantsOf(pid_t pid) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only numeric entries under /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const pid_t id = std::stoi(name);
    if (auto parent = parentOf(id))
      parents[id] = *parent;
  }
  std::set<pid_t> found{pid};
  // Repeats until a pass adds no process, so grandchildren listed before their parents are still
  // found.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [id, parent] : parents)
      if (found.contains(parent) && found.insert(id).second)
        grew = true;
  }
  found.erase(pid);
  return found;
}

bool processRuns(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line))
    return false;
  const auto close = line.rfind(')');
  // The state letter follows ") ": in "12 (a b) Z 1" it is 'Z', a zombie, which counts as ended.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    // Polled every 50 ms, so the limit can be overrun by up to one interval plus the time `done`
    // takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace qel::host::testing
