// A listening TCP socket on 127.0.0.1 at a port the system chooses: what the tests' own small
// servers (a slow download, an HTTPS mirror) accept their clients on.
#pragma once

#include <cstdint>
#include <optional>

namespace qel::host::testing {

struct LoopbackListener {
  int fd = -1;  // the caller's to close
  std::uint16_t port = 0;
};

// None when the system gave no socket.
std::optional<LoopbackListener> listenOnLoopback(int backlog);

}  // namespace qel::host::testing
