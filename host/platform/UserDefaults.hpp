// The user's settings of this machine: typed values under text keys.
#pragma once

#include <optional>
#include <string_view>

#include "platform/DefaultsValue.hpp"

namespace qel::host::platform {

// Main thread.
class UserDefaults {
 public:
  virtual ~UserDefaults() = default;
  virtual std::optional<DefaultsValue> object(std::string_view key) = 0;
  virtual void set(std::string_view key, DefaultsValue value) = 0;
  virtual void remove(std::string_view key) = 0;

  // The value under `key` when it is of that kind.
  std::optional<base::Bytes> data(std::string_view key);
  std::optional<std::string> string(std::string_view key);
};

}  // namespace qel::host::platform
