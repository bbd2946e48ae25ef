/*
 * Typed readers over object(): each gives the stored value only when one exists and holds that
 * kind, otherwise none.
 */
#include "platform/UserDefaults.hpp"

namespace qel::host::platform {

std::optional<base::Bytes> UserDefaults::data(std::string_view key) {
  auto value = object(key);
  if (!value || !value->data())
    return std::nullopt;
  return *value->data();
}

std::optional<std::string> UserDefaults::string(std::string_view key) {
  auto value = object(key);
  if (!value || !value->string())
    return std::nullopt;
  return *value->string();
}

}  // namespace qel::host::platform
