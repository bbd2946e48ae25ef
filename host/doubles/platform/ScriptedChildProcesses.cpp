/*
 * Records each command and answers it with a copy of the test's script; the running list is what
 * pidsWithExecutable searches and terminate shrinks.
 */
#include "doubles/platform/ScriptedChildProcesses.hpp"

#include <algorithm>

namespace qel::host::doubles {

void ScriptedChildProcesses::setScript(Script script) {
  std::lock_guard lock(m_mutex);
  m_script = std::move(script);
}

void ScriptedChildProcesses::setRunning(std::vector<Process> processes) {
  std::lock_guard lock(m_mutex);
  m_running = std::move(processes);
}

std::vector<platform::ProcessCommand> ScriptedChildProcesses::commands() const {
  std::lock_guard lock(m_mutex);
  return m_commands;
}

std::vector<std::int32_t> ScriptedChildProcesses::terminated() const {
  std::lock_guard lock(m_mutex);
  return m_terminated;
}

// The command is recorded even when no script is set, and the script is copied out so it runs
// without the mutex held and may call back into this object.
std::expected<platform::ProcessResult, platform::SpawnError> ScriptedChildProcesses::run(
    const platform::ProcessCommand& command) {
  Script script;
  {
    std::lock_guard lock(m_mutex);
    m_commands.push_back(command);
    script = m_script;
  }
  if (!script)
    return std::unexpected(platform::SpawnError::NotFound);
  return script(command);
}

std::vector<std::int32_t> ScriptedChildProcesses::pidsWithExecutable(
    std::span<const std::filesystem::path> executables) {
  std::lock_guard lock(m_mutex);
  std::vector<std::int32_t> found;
  // Results follow the running list's order, and paths must match exactly.
  for (const auto& process : m_running)
    if (std::find(executables.begin(), executables.end(), process.executable) != executables.end())
      found.push_back(process.pid);
  return found;
}

// Only the first entry with the pid is removed; an unlisted pid, one already ended included,
// returns false and records nothing.
bool ScriptedChildProcesses::terminate(std::int32_t pid) {
  std::lock_guard lock(m_mutex);
  const auto listed = std::find_if(m_running.begin(), m_running.end(),
                                   [pid](const Process& process) { return process.pid == pid; });
  if (listed == m_running.end())
    return false;
  m_running.erase(listed);
  m_terminated.push_back(pid);
  return true;
}

}  // namespace qel::host::doubles
