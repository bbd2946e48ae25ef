#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CloudKeyValueStore.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::standin {

// The synced store, simulated: values in memory, optionally kept in a file (tagged JSON, replaced
// atomically on every write), and changes "from another machine" injected by tests. Without a
// file it behaves like a machine with no account: nothing outlives the process.
class LocalCloudStore final : public platform::CloudKeyValueStore {
 public:
  // `main` is where external changes are reported. A file that cannot be read starts empty.
  explicit LocalCloudStore(runtime::Executor& main,
                           std::optional<std::filesystem::path> file = std::nullopt);
  ~LocalCloudStore() override;

  std::optional<platform::DefaultsValue> object(std::string_view key) override;
  void setData(std::string_view key, base::Bytes value) override;
  void setString(std::string_view key, std::string value) override;
  void synchronize() override;
  base::Subscription onExternalChange(ExternalChange handler) override;

  // Another machine wrote: each change sets a value (of any kind) or, with none, removes the key.
  // Then, on the main executor, every subscriber hears `notifiedKeys` (none: a notification that
  // names no keys).
  void injectExternalChange(
      std::vector<std::pair<std::string, std::optional<platform::DefaultsValue>>> changes,
      std::optional<std::vector<std::string>> notifiedKeys);

  int synchronizeCount() const { return m_synchronizeCount; }

 private:
  void save();

  struct Subscribers;
  runtime::Executor& m_main;
  std::optional<std::filesystem::path> m_file;
  std::map<std::string, platform::DefaultsValue, std::less<>> m_values;
  std::shared_ptr<Subscribers> m_subscribers;
  int m_synchronizeCount = 0;
};

}  // namespace qel::host::standin
