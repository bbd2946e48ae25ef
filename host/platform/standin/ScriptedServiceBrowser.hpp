// Service browsing without a system behind it: browses are recorded, and their states and
// results are whatever a test (or a fixed answer) reports. Also the program's browser on Linux,
// where no permission guards the local network: it answers every browse with "ready, one service
// found".
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Services.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::standin {

// Any thread; callbacks run on the executor each call names.
class ScriptedServiceBrowser final : public platform::ServiceBrowser {
 public:
  struct Record {
    std::string type;
    std::string domain;
    bool cancelled = false;
  };
  struct Answer {
    platform::ServiceState state = platform::ServiceState::Ready;
    std::optional<int> dnsSdError;
    std::optional<std::size_t> results;  // reported after the state when set
  };

  // A browser that answers every browse with ready and one result: the local network is open.
  static std::unique_ptr<ScriptedServiceBrowser> alwaysGranted();

  // What every new browse reports at once; none (the default) reports nothing.
  void setAnswer(std::optional<Answer> answer);
  // Reports to browse `index` (in the order started). Also to a cancelled one: the late news of a
  // browse that the system had already queued when it was cancelled.
  void reportState(std::size_t index, platform::ServiceState state,
                   std::optional<int> dnsSdError = {});
  void reportResults(std::size_t index, std::size_t count);
  std::vector<Record> browses() const;

  std::unique_ptr<platform::Browse> browse(
      runtime::Executor& callbacks, std::string type, std::string domain,
      std::function<void(platform::ServiceState, std::optional<int>)> onState,
      std::function<void(std::size_t)> onResults) override;

 private:
  class ScriptedBrowse;
  struct Entry {
    runtime::Executor* callbacks = nullptr;
    Record record;
    std::function<void(platform::ServiceState, std::optional<int>)> onState;
    std::function<void(std::size_t)> onResults;
  };
  void deliver(const std::shared_ptr<Entry>& entry, const Answer& answer);

  mutable std::mutex m_mutex;
  std::optional<Answer> m_answer;
  std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace qel::host::standin
