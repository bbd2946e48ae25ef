// Runs part of a test as a user whom file permissions bind: a test of a read-only folder or an
// unreadable file proves nothing as root, which may read and write anything.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qel::host::testing {

// Runs `body` in a child process, as the user "nobody" when the test runs as root (else as the
// test's own user), with a fresh folder of its own that is removed afterwards. Answers what
// `body` answered (its failures, one line each), or one line saying how the child ended when it
// did not finish in 60 seconds or ended otherwise.
std::vector<std::string> runUnprivileged(
    const std::function<std::vector<std::string>(const std::filesystem::path& folder)>& body);

}  // namespace qel::host::testing
