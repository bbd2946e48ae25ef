#include "platform/linux/system/LinuxChildProcesses.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "platform/linux/system/Spawn.hpp"
#include "runtime/Clock.hpp"

namespace qel::host::linux_system {

namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kKillAfterTerminate = 2s;
constexpr auto kGiveUpAfterKill = 2s;
constexpr auto kPipeWait = 50ms;
constexpr auto kPauseWithoutPipe = 20ms;
constexpr std::size_t kReadSize = 65536;

// A descriptor closed on every way out.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : m_fd(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return m_fd; }
  int release() { return std::exchange(m_fd, -1); }
  void reset() {
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

// One child from its start until it has ended and its output is read.
class RunningChild {
 public:
  RunningChild(pid_t pid, int output, const platform::ProcessCommand& command)
      : m_pid(pid),
        m_output(output),
        m_start(Steady::now()),
        m_limit(runtime::durationFromSeconds(command.timeLimit)),
        m_drain(runtime::durationFromSeconds(command.drainTime)) {}

  std::expected<platform::ProcessResult, platform::SpawnError> finish() {
    for (;;) {
      const auto now = Steady::now();
      if (!m_ended && !reap())
        return std::unexpected(platform::SpawnError::Failed);
      if (!m_ended) {
        shutDownIfDue(now);
        if (m_killedAt && now - *m_killedAt >= kGiveUpAfterKill)
          return std::unexpected(platform::SpawnError::Abandoned);
        if (!m_moreToRead) {
          std::this_thread::sleep_for(kPauseWithoutPipe);
          continue;
        }
      } else {
        if (!m_endedAt)
          m_endedAt = now;
        if (!m_pipeOpen)
          return m_result;
        if (now - *m_endedAt >= m_drain) {
          // What the child wrote before it ended is its output, however soon it ended.
          while (m_pipeOpen && readOnce(std::chrono::milliseconds(0))) {
          }
          return m_result;
        }
      }
      readOnce();
    }
  }

 private:
  // Whether the child has ended, without waiting; false when it can no longer be asked about.
  bool reap() {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(m_pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
      return false;
    if (got == m_pid) {
      m_ended = true;
      m_result.signalled = WIFSIGNALED(status);
      m_result.status = m_result.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    }
    return true;
  }

  // Only signalled while it has not been reaped: its id cannot belong to another process yet.
  void shutDownIfDue(Steady::time_point now) {
    if (m_killedAt)
      return;
    if (!m_terminatedAt && now - m_start >= m_limit) {
      ::kill(m_pid, SIGTERM);
      m_terminatedAt = now;
    } else if (m_terminatedAt && now - *m_terminatedAt >= kKillAfterTerminate) {
      ::kill(m_pid, SIGKILL);
      m_killedAt = now;
    }
  }

  // Whether something was read (or the end of the pipe found).
  bool readOnce(std::chrono::milliseconds wait = kPipeWait) {
    pollfd ready{m_output.get(), POLLIN, 0};
    const int waited = ::poll(&ready, 1, static_cast<int>(wait.count()));
    if (waited <= 0) {
      m_moreToRead = true;
      return false;
    }
    std::array<char, kReadSize> buffer;
    const ssize_t got = ::read(m_output.get(), buffer.data(), buffer.size());
    if (got > 0) {
      m_result.output.append(buffer.data(), static_cast<std::size_t>(got));
      m_moreToRead = true;
    } else if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      m_moreToRead = true;
      return false;
    } else {
      // The end of the pipe, or an error that ends the output just the same.
      m_moreToRead = false;
      m_pipeOpen = false;
    }
    return true;
  }

  pid_t m_pid;
  OwnedFd m_output;
  Steady::time_point m_start;
  base::Duration m_limit, m_drain;
  std::optional<Steady::time_point> m_terminatedAt, m_killedAt, m_endedAt;
  bool m_ended = false;
  bool m_moreToRead = true, m_pipeOpen = true;
  platform::ProcessResult m_result;
};

std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  if (error)
    return std::nullopt;
  return canonical;
}

class LinuxChildProcesses final : public platform::ChildProcesses {
 public:
  std::expected<platform::ProcessResult, platform::SpawnError> run(
      const platform::ProcessCommand& command) override {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
      return std::unexpected(platform::SpawnError::Failed);
    OwnedFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    // Only this end: the flag belongs to the open pipe end, and the child's writes must block.
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
    const auto pid = spawnProcess({.executable = command.executable,
                                   .arguments = command.arguments,
                                   .environment = command.environment,
                                   .output = writeEnd.get()});
    if (!pid)
      return std::unexpected(pid.error());
    // Only the child holds the write end now: its end (and its children's) ends the pipe.
    writeEnd.reset();
    RunningChild child(*pid, readEnd.release(), command);
    return child.finish();
  }

  std::vector<std::int32_t> pidsWithExecutable(
      std::span<const std::filesystem::path> executables) override {
    std::set<std::filesystem::path> wanted;
    for (const auto& path : executables)
      if (auto real = resolved(path))
        wanted.insert(*real);
    std::vector<std::int32_t> found;
    if (wanted.empty())
      return found;
    std::error_code error;
    std::filesystem::directory_iterator processes("/proc", error);
    if (error)
      return found;
    std::vector<std::int32_t> ids;
    for (const auto& entry : processes) {
      const std::string name = entry.path().filename();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
          name.size() > 9)
        continue;
      if (const auto id = std::stoi(name); id > 0)
        ids.push_back(id);
    }
    for (const auto id : ids) {
      std::error_code unreadable;
      const auto executable =
          std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", unreadable);
      if (unreadable)
        continue;
      if (auto real = resolved(executable); real && wanted.contains(*real))
        found.push_back(id);
    }
    return found;
  }

  bool terminate(std::int32_t pid) override { return pid > 0 && ::kill(pid, SIGTERM) == 0; }
  std::int32_t selfPid() override { return ::getpid(); }
};

}  // namespace

std::unique_ptr<platform::ChildProcesses> makeLinuxChildProcesses() {
  return std::make_unique<LinuxChildProcesses>();
}

}  // namespace qel::host::linux_system
