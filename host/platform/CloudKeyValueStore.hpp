// The key-value store that follows the user from machine to machine. Values written elsewhere
// arrive as external changes; what kinds they have is up to whoever wrote them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DefaultsValue.hpp"

namespace qel::host::platform {

// Main thread; external changes are reported on the main executor.
class CloudKeyValueStore {
 public:
  virtual ~CloudKeyValueStore() = default;

  // Whatever the store holds under `key`, of any kind.
  virtual std::optional<DefaultsValue> object(std::string_view key) = 0;
  virtual void setData(std::string_view key, base::Bytes value) = 0;
  virtual void setString(std::string_view key, std::string value) = 0;
  virtual void synchronize() = 0;
  // `changedKeys` is none for a notification that names no keys.
  using ExternalChange =
      std::function<void(const std::optional<std::vector<std::string>>& changedKeys)>;
  virtual base::Subscription onExternalChange(ExternalChange handler) = 0;

  // The value under `key` when it is of that kind.
  std::optional<base::Bytes> data(std::string_view key);
  std::optional<std::string> string(std::string_view key);
};

}  // namespace qel::host::platform
