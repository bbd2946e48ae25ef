// Claims that keep the machine or its display from sleeping while the host serves a tablet.
#pragma once

#include <cstdint>
#include <string_view>

namespace qel::host::platform {

enum class AssertionType { PreventUserIdleSystemSleep, PreventUserIdleDisplaySleep };

// Main thread.
class PowerAssertions {
 public:
  virtual ~PowerAssertions() = default;
  // The new assertion's id; 0 when none could be made.
  virtual std::uint32_t create(AssertionType type, std::string_view name) = 0;
  // Ends the assertion; 0 and unknown ids are ignored.
  virtual void release(std::uint32_t id) = 0;
};

}  // namespace qel::host::platform
