// Power assertions kept in a list: what was asked for, under which name, and what is still held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/PowerAssertions.hpp"

namespace qel::host::standin {

class RecordedPowerAssertions final : public platform::PowerAssertions {
 public:
  struct Held {
    std::uint32_t id = 0;
    platform::AssertionType type = platform::AssertionType::PreventUserIdleSystemSleep;
    std::string name;
    bool operator==(const Held&) const = default;
  };

  std::uint32_t create(platform::AssertionType type, std::string_view name) override;
  void release(std::uint32_t id) override;

  // The next creations give 0 (none made).
  void failCreation(bool fail) { m_fail = fail; }
  std::vector<Held> held() const { return m_held; }
  int createdCount() const { return m_created; }
  int releasedCount() const { return m_released; }

 private:
  std::vector<Held> m_held;
  std::uint32_t m_nextId = 1;
  int m_created = 0, m_released = 0;
  bool m_fail = false;
};

}  // namespace qel::host::standin
