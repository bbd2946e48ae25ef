// What tests of the program read in its log (its standard error) while it runs.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ChildProcess.hpp"

namespace qel::host::testing {

// The first group of the first match of `pattern` in `log` (the whole match where it has no
// group).
std::optional<std::string> firstMatch(const std::string& log, const std::string& pattern);

// Waits until `program` has logged a match of `pattern` (the answer, as firstMatch gives it), has
// ended, or `limit` has passed (none).
std::optional<std::string> waitForLogged(ChildProcess& program, const std::string& pattern,
                                         std::chrono::milliseconds limit);

// Waits until `program` says that it listens for tablets on the cable port; false when it ended
// first or `limit` passed. A test connects only then: a client that knocks while the program
// starts may hold the port (see PeerConnect.hpp), and the program could not listen there.
bool waitUntilListeningOnCable(ChildProcess& program, std::chrono::milliseconds limit);

}  // namespace qel::host::testing
