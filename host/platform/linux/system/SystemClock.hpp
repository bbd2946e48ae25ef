#pragma once

#include "runtime/Clock.hpp"

namespace qel::host::linux_system {

// The real clocks: steady_clock for now(), which is also what Asio's timers follow.
class SystemClock final : public runtime::Clock {
 public:
  base::MonoTime now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point wallNow() const override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace qel::host::linux_system
