// A network of the test process's own: a new network namespace whose loopback interface is up
// and nobody else listens on, so that fixed ports are free and nothing the test's programs open
// is reachable from outside; the cable port is kept out of the ports the system connects from.
// Children started afterwards share it.
#pragma once

#include <optional>
#include <string>

namespace qel::host::testing {

// None when the process is in its own network now; else why not (the kernel refused).
std::optional<std::string> enterOwnNetwork();

}  // namespace qel::host::testing
