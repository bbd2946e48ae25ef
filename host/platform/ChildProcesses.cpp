/*
 * Names each SpawnError with a short lowercase phrase; any value outside the four enumerators
 * falls through to "unknown".
 */
#include "platform/ChildProcesses.hpp"

namespace qel::host::platform {

std::string_view spawnErrorName(SpawnError error) {
  switch (error) {
    case SpawnError::NotFound:
      return "not found";
    case SpawnError::NotExecutable:
      return "not executable";
    case SpawnError::Failed:
      return "failed";
    case SpawnError::Abandoned:
      return "abandoned";
  }
  return "unknown";
}

}  // namespace qel::host::platform
