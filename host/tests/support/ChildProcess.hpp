// Runs a program of the project as a child of the test: in a process group of its own, its
// output in files, its input from the test, with a time limit on every wait. Ended only by its
// process id. Children are made by the host's own spawning (platform/linux/system/Spawn.hpp).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/system/Spawn.hpp"

namespace qel::host::testing {

// Starts `request` so that the child is sent SIGTERM should the test die without ending it
// (through util-linux's setpriv, which keeps the process id and then runs the program). The
// child inherits the test's signal dispositions and mask.
std::expected<pid_t, platform::SpawnError> spawnEndingWithTest(linux_system::SpawnRequest request);

class ChildProcess {
 public:
  // `environment`: names set (a value) or removed (none) on top of the test's own environment.
  // Unless it names QELHOST_ADB_FOLDERS, that is set empty: a program of the project then looks
  // for no adb but its own copy, and never starts the machine's adb server. Unless it names the
  // message buses (DBUS_SYSTEM_BUS_ADDRESS, DBUS_SESSION_BUS_ADDRESS), the child reaches none
  // and starts none: it never takes a sleep inhibitor of this machine's logind, follows its
  // user's session or leaves a session bus of its own behind.
  ChildProcess(const std::vector<std::string>& argv,
               const std::map<std::string, std::optional<std::string>>& environment,
               const std::filesystem::path& outputFolder);
  // Ends the child and its group by id if they still run.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return m_pid; }
  // The exit status, or 128 + the signal, also when asked again; none when it did not end in
  // time.
  std::optional<int> wait(std::chrono::milliseconds limit);
  std::string output() const;  // standard output so far
  std::string errors() const;  // standard error so far
  // Standard input: what the test writes, then end of file once closed (or the object goes).
  // False when the child no longer reads it.
  bool writeInput(std::string_view text);
  void closeInput();
  // Signals the child's process group, as a terminal's Ctrl+C does.
  void signalGroup(int signal);

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = 0;
  int m_input = -1;
  std::filesystem::path m_stdout, m_stderr;
};

// The parent of a process, while it runs.
std::optional<pid_t> parentOf(pid_t pid);
// The processes descending from `pid` now (children, their children, ...).
std::set<pid_t> descendantsOf(pid_t pid);
// Whether a process with that id exists (a zombie counts as ended).
bool processRuns(pid_t pid);
// Waits up to `limit` for `done`, checking every 50 ms.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace qel::host::testing
