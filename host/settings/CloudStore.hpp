// The settings that follow the user from machine to machine: kept in the synced key-value store
// and mirrored into the user defaults, so that they persist here also without a synced account.
// The store knows no keys of its own; callers name the key and choose the value's form.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CloudKeyValueStore.hpp"
#include "platform/UserDefaults.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::settings {

// Main thread. One per process, owned by the HostContext.
class CloudStore {
 public:
  // `log` takes the lines about values from outside that are ignored.
  CloudStore(platform::CloudKeyValueStore& kvs, platform::UserDefaults& defaults,
             runtime::Logger log);
  CloudStore(const CloudStore&) = delete;
  CloudStore& operator=(const CloudStore&) = delete;

  // The synced store's value of that kind, else the mirror's, else none.
  std::optional<base::Bytes> data(std::string_view key);
  std::optional<std::string> string(std::string_view key);
  // The mirror first, then the synced store, which is then asked to synchronize.
  void setData(std::string_view key, base::Bytes value);
  void setString(std::string_view key, std::string value);

  // data(key) read as JSON of the wanted type: bool or std::vector<std::string>. None when there
  // is no data or it is not JSON of that type (with a log line for the latter).
  template <class T>
  std::optional<T> decodedValue(std::string_view key);

  // Called once per external change, after the mirror has been updated, with every key the change
  // named. At most one subscriber: the server sets it.
  std::function<void(const std::vector<std::string>& changedKeys)> onExternalChange;

 private:
  void handleExternalChange(const std::optional<std::vector<std::string>>& changedKeys);
  void mirror(const std::string& key);

  platform::CloudKeyValueStore& m_kvs;
  platform::UserDefaults& m_defaults;
  runtime::Logger m_log;
  base::Subscription m_subscription;
};

extern template std::optional<bool> CloudStore::decodedValue<bool>(std::string_view);
extern template std::optional<std::vector<std::string>>
    CloudStore::decodedValue<std::vector<std::string>>(std::string_view);

}  // namespace qel::host::settings
