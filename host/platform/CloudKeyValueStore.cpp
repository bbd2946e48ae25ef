/*
 * Typed reads over object(): each yields the value under the key only when it has the asked-for
 * kind.
 */
#include "platform/CloudKeyValueStore.hpp"

namespace qel::host::platform {

std::optional<base::Bytes> CloudKeyValueStore::data(std::string_view key) {
  auto value = object(key);
  // A missing key and a value of another kind, such as a number stored elsewhere, both give none.
  if (!value || !value->data())
    return std::nullopt;
  return *value->data();
}

std::optional<std::string> CloudKeyValueStore::string(std::string_view key) {
  auto value = object(key);
  if (!value || !value->string())
    return std::nullopt;
  return *value->string();
}

}  // namespace qel::host::platform
