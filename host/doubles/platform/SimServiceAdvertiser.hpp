// Service advertisement as a test scripts it: registrations are recorded, and their states are
// whatever the test (or a fixed answer) reports.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Services.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::doubles {

// Any thread; callbacks run on the executor each call names.
class SimServiceAdvertiser final : public platform::ServiceAdvertiser {
 public:
  struct Answer {
    platform::ServiceState state = platform::ServiceState::Ready;
    std::optional<base::PlatformError> error;
  };
  struct Registration {
    std::string name;
    std::string type;
    std::uint16_t port = 0;
    int reregistrations = 0;
    bool withdrawn = false;
  };

  // What every new registration reports at once, in order (Ready by default).
  void setAnswers(std::vector<Answer> answers);
  // Reports a state of registration `index` (in the order made).
  void report(std::size_t index, Answer answer);
  std::vector<Registration> registrations() const;

  std::unique_ptr<platform::Advertisement> advertise(
      runtime::Executor& callbacks, std::string name, std::string type, std::uint16_t port,
      std::function<void(platform::ServiceState, std::optional<base::PlatformError>)> onState)
      override;

 private:
  class SimAdvertisement;
  struct Entry {
    runtime::Executor* callbacks = nullptr;
    Registration registration;
    std::function<void(platform::ServiceState, std::optional<base::PlatformError>)> onState;
  };

  mutable std::mutex m_mutex;
  std::vector<Answer> m_answers{Answer{}};
  std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace qel::host::doubles
