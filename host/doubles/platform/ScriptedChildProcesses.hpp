#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/ChildProcesses.hpp"

namespace qel::host::doubles {

// Children that are never started: each command is recorded and answered by the test's script
// (no script: the program is not found); the running processes are the ones the test lists.
// Any thread.
class ScriptedChildProcesses final : public platform::ChildProcesses {
 public:
  using Script = std::function<std::expected<platform::ProcessResult, platform::SpawnError>(
      const platform::ProcessCommand&)>;
  struct Process {
    std::int32_t pid = 0;
    std::filesystem::path executable;  // compared as written
  };

  void setScript(Script script);
  void setRunning(std::vector<Process> processes);
  std::vector<platform::ProcessCommand> commands() const;
  std::vector<std::int32_t> terminated() const;

  std::expected<platform::ProcessResult, platform::SpawnError> run(
      const platform::ProcessCommand& command) override;
  std::vector<std::int32_t> pidsWithExecutable(
      std::span<const std::filesystem::path> executables) override;
  // Ends a listed process.
  bool terminate(std::int32_t pid) override;
  std::int32_t selfPid() override { return kSelfPid; }

  static constexpr std::int32_t kSelfPid = 4242;

 private:
  mutable std::mutex m_mutex;
  Script m_script;
  std::vector<Process> m_running;
  std::vector<platform::ProcessCommand> m_commands;
  std::vector<std::int32_t> m_terminated;
};

}  // namespace qel::host::doubles
