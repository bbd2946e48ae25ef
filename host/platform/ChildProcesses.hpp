// Other programs run as children of the host: one command at a time under a time limit, its
// standard output collected, and the running processes looked up by their executable.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel::host::platform {

struct ProcessCommand {
  // Absolute: nothing is looked up on the search path.
  std::filesystem::path executable;
  std::vector<std::string> arguments = {};
  // The child's whole environment; none: the host's own.
  std::optional<std::map<std::string, std::string>> environment = std::nullopt;
  // Seconds from the start to SIGTERM; SIGKILL follows 2 s later, and 2 s after that the child
  // is given up. Negative or NaN: no time at all.
  double timeLimit = 0;
  // Seconds the output is still read after the child has ended, for as long as something (a
  // background process it left) holds the pipe open.
  double drainTime = 0;
};

struct ProcessResult {
  // The exit status, or the number of the signal that ended the child (never 0 then).
  std::int32_t status = 0;
  bool signalled = false;
  // Everything the child wrote to its standard output, as bytes.
  std::string output = {};
  bool operator==(const ProcessResult&) const = default;
};

enum class SpawnError : unsigned char {
  NotFound,       // no file at the path, or a folder on the way is missing
  NotExecutable,  // there, but not a program this user may run
  Failed,         // the system refused to make the process, or lost track of it
  Abandoned,      // still running 2 s after SIGKILL
};
std::string_view spawnErrorName(SpawnError error);

// Any thread. Standard input and standard error of a child are the null device.
class ChildProcesses {
 public:
  virtual ~ChildProcesses() = default;
  // Blocks the calling thread until the child has ended and its output is read (or it is given
  // up): at most the time limit, plus 4 s, plus the drain time.
  virtual std::expected<ProcessResult, SpawnError> run(const ProcessCommand& command) = 0;
  // The running processes whose executable is one of `executables` (symbolic links resolved on
  // both sides), in the order the system lists them. Processes this user may not look at are
  // left out.
  virtual std::vector<std::int32_t> pidsWithExecutable(
      std::span<const std::filesystem::path> executables) = 0;
  // Asks the process to end (SIGTERM); false when it could not be signalled.
  virtual bool terminate(std::int32_t pid) = 0;
  virtual std::int32_t selfPid() = 0;
};

}  // namespace qel::host::platform
