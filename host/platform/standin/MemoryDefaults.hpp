#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/UserDefaults.hpp"

namespace qel::host::standin {

// User defaults kept in memory: a fresh, empty world for each test.
class MemoryDefaults final : public platform::UserDefaults {
 public:
  std::optional<platform::DefaultsValue> object(std::string_view key) override;
  void set(std::string_view key, platform::DefaultsValue value) override;
  void remove(std::string_view key) override;

  const std::map<std::string, platform::DefaultsValue, std::less<>>& values() const {
    return m_values;
  }

 private:
  std::map<std::string, platform::DefaultsValue, std::less<>> m_values;
};

}  // namespace qel::host::standin
