// How long a test waits for loopback sockets before it gives up: generous, as the tests wait on
// conditions, never on time.
#pragma once

#include <chrono>

namespace qel::host::testing {

inline constexpr std::chrono::milliseconds kRealTimeout = std::chrono::seconds(20);

}  // namespace qel::host::testing
