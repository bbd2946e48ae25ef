/*
 * Searches a running program's standard error for a pattern: firstMatch looks once, and
 * waitForLogged hands waitFor a check that ends when a match turns up or the program has ended.
 */
#include "ProgramLog.hpp"

#include <regex>

namespace qel::host::testing {

std::optional<std::string> firstMatch(const std::string& log, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(log, match, std::regex(pattern)))
    return std::nullopt;
  // Group 1 when the pattern has groups, so for "port (\d+)" the answer is the number alone; any
  // later groups are ignored.
  return match[match.size() > 1 ? 1 : 0].str();
}

std::optional<std::string> waitForLogged(ChildProcess& program, const std::string& pattern,
                                         std::chrono::milliseconds limit) {
  std::optional<std::string> found;
  waitFor(
      [&] {
        // Read after the end too: the line may be the program's last.
        const bool ended = program.wait(std::chrono::milliseconds(0)).has_value();
        found = firstMatch(program.errors(), pattern);
        return found || ended;
      },
      limit);
  return found;
}

bool waitUntilListeningOnCable(ChildProcess& program, std::chrono::milliseconds limit) {
  return waitForLogged(program, "listening for tablets on a cable on port \\d+", limit).has_value();
}

}  // namespace qel::host::testing
