/*
 * Starts a child process with posix_spawn from a SpawnRequest. A SpawnSetup gathers the attributes
 * and file actions: process group, signal defaults, standard streams, passed descriptors and the
 * closing of the rest. Any step that fails clears its ready flag, so later steps do nothing and
 * the spawn is refused as Failed. Argument and environment texts are copied into owned strings
 * whose pointers feed argv and envp. posix_spawn's error numbers are sorted into NotFound,
 * NotExecutable or Failed.
 */
#include "platform/linux/system/Spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

// The process's own environment: read by currentEnvironment, and handed to the child when the
// request gives none.
extern char** environ;

namespace qel::host::linux_system {

namespace {

// A missing path or a non-folder along it is NotFound; permission, format, folder, link-loop and
// busy-text errors are NotExecutable; every other number is Failed.
platform::SpawnError errorFrom(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return platform::SpawnError::NotFound;
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case EISDIR:
    case ELOOP:
    case ETXTBSY:
      return platform::SpawnError::NotExecutable;
    default:
      return platform::SpawnError::Failed;
  }
}

// posix_spawn's attributes and file actions, released on every way out.
class SpawnSetup {
 public:
  SpawnSetup() {
    m_ready = posix_spawnattr_init(&m_attributes) == 0;
    // Both inits are attempted, since the second is evaluated before `&& m_ready`; ready only when
    // both returned 0.
    m_ready = posix_spawn_file_actions_init(&m_actions) == 0 && m_ready;
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&m_actions);
    posix_spawnattr_destroy(&m_attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ready() const { return m_ready; }
  // `fd` becomes `number` in the child; -1 opens the null device there.
  void give(int fd, int number) {
    if (!m_ready)
      return;
    m_ready = (fd < 0 ? posix_spawn_file_actions_addopen(&m_actions, number, "/dev/null", O_RDWR, 0)
                      : posix_spawn_file_actions_adddup2(&m_actions, fd, number)) == 0;
  }
  // Every descriptor above 2 but `kept` is closed in the child, whether or not it was opened
  // close-on-exec: a library's socket or pipe, made without the flag, never outlives us in a
  // child (a daemon that adb starts would hold it for good).
  void closeAllBut(std::vector<int> kept) {
    if (!m_ready)
      return;
    // Example: kept {5, 3} sorts to {3, 5}. At 3 nothing is closed and next becomes 4; at 5,
    // descriptor 4 is closed and next becomes 6; closefrom then takes 6 and up. Duplicates and
    // numbers below 3 leave next unchanged.
    std::sort(kept.begin(), kept.end());
    int next = 3;
    for (const int number : kept) {
      for (; next < number && m_ready; ++next)
        m_ready = posix_spawn_file_actions_addclose(&m_actions, next) == 0;
      next = std::max(next, number + 1);
    }
    m_ready = m_ready && posix_spawn_file_actions_addclosefrom_np(&m_actions, next) == 0;
  }
  void ownProcessGroup() {
    if (!m_ready)
      return;
    // Group 0 makes the child's process group id equal to its own pid.
    m_ready = posix_spawnattr_setpgroup(&m_attributes, 0) == 0 &&
              posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETPGROUP) == 0;
  }
  void plainSignals() {
    if (!m_ready)
      return;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    short flags = 0;
    // The flags are read and extended, so the SETPGROUP flag that ownProcessGroup set outright
    // survives; ownProcessGroup must therefore run first, as spawnProcess calls them.
    m_ready = posix_spawnattr_getflags(&m_attributes, &flags) == 0 &&
              posix_spawnattr_setsigdefault(&m_attributes, &all) == 0 &&
              posix_spawnattr_setsigmask(&m_attributes, &none) == 0 &&
              posix_spawnattr_setflags(
                  &m_attributes,
                  static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK)) == 0;
  }
  const posix_spawn_file_actions_t* actions() const { return &m_actions; }
  const posix_spawnattr_t* attributes() const { return &m_attributes; }

 private:
  posix_spawnattr_t m_attributes{};
  posix_spawn_file_actions_t m_actions{};
  bool m_ready = false;
};

}  // namespace

std::map<std::string, std::string> currentEnvironment() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string_view::npos)
      variables.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return variables;
}

std::expected<pid_t, platform::SpawnError> spawnProcess(const SpawnRequest& request) {
  // posix_spawn, unlike posix_spawnp, would resolve a relative path against the current folder, so
  // one is refused before any setup.
  if (!request.executable.is_absolute())
    return std::unexpected(platform::SpawnError::NotFound);
  SpawnSetup setup;
  if (request.ownProcessGroup)
    setup.ownProcessGroup();
  if (request.defaultSignals)
    setup.plainSignals();
  setup.give(request.input, 0);
  setup.give(request.output, 1);
  setup.give(request.errors, 2);
  std::vector<int> kept;
  // kept holds the numbers the child sees, not the source descriptors; file actions run in the
  // order added, so every dup2 happens before the closes.
  for (const auto& [fd, number] : request.passed) {
    setup.give(fd, number);
    kept.push_back(number);
  }
  setup.closeAllBut(std::move(kept));
  // One failed action or attribute step anywhere above ends here, with no child started.
  if (!setup.ready())
    return std::unexpected(platform::SpawnError::Failed);

  std::string program = request.executable.string();
  // argv[0] is the executable's full path. argumentTexts is not resized after its pointers are
  // taken, and outlives the posix_spawn call.
  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  for (auto& text : argumentTexts)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  std::vector<std::string> environmentTexts;
  std::vector<char*> envp;
  if (request.environment) {
    for (const auto& [name, value] : *request.environment)
      environmentTexts.push_back(name + "=" + value);
    for (auto& text : environmentTexts)
      envp.push_back(text.data());
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  // glibc reports a failed exec here, with its error, rather than as a child exiting with 127.
  const int failed = posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                 argv.data(), request.environment ? envp.data() : environ);
  // A nonzero result is the error number itself, not errno.
  if (failed != 0)
    return std::unexpected(errorFrom(failed));
  return pid;
}

}  // namespace qel::host::linux_system
