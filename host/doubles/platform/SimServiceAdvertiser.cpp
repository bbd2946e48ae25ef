/*
 * Each advertisement becomes a shared Entry. The configured answers are posted to the caller's
 * executor at once, and tests can report later states by registration index. The returned
 * Advertisement shares its entry, so the reregistration count and the withdrawal on destruction
 * still show through registrations() afterwards.
 */
#include "doubles/platform/SimServiceAdvertiser.hpp"

#include <utility>

namespace qel::host::doubles {

class SimServiceAdvertiser::SimAdvertisement final : public platform::Advertisement {
 public:
  SimAdvertisement(SimServiceAdvertiser& owner, std::shared_ptr<Entry> entry)
      : m_owner(owner), m_entry(std::move(entry)) {}
  // The entry is marked withdrawn rather than removed, so registration indexes stay stable.
  ~SimAdvertisement() override {
    const std::scoped_lock lock(m_owner.m_mutex);
    m_entry->registration.withdrawn = true;
  }
  void reregister() override {
    const std::scoped_lock lock(m_owner.m_mutex);
    ++m_entry->registration.reregistrations;
  }

 private:
  SimServiceAdvertiser& m_owner;
  std::shared_ptr<Entry> m_entry;
};

void SimServiceAdvertiser::setAnswers(std::vector<Answer> answers) {
  const std::scoped_lock lock(m_mutex);
  m_answers = std::move(answers);
}

void SimServiceAdvertiser::report(std::size_t index, Answer answer) {
  std::shared_ptr<Entry> entry;
  {
    const std::scoped_lock lock(m_mutex);
    // An index with no registration is ignored.
    if (index >= m_entries.size())
      return;
    entry = m_entries[index];
  }
  // The entry is held by the task, so the callback still runs if the advertisement is destroyed
  // before the task does.
  entry->callbacks->post([entry, answer = std::move(answer)] {
    if (entry->onState)
      entry->onState(answer.state, answer.error);
  });
}

std::vector<SimServiceAdvertiser::Registration> SimServiceAdvertiser::registrations() const {
  const std::scoped_lock lock(m_mutex);
  std::vector<Registration> out;
  for (const auto& entry : m_entries)
    out.push_back(entry->registration);
  return out;
}

std::unique_ptr<platform::Advertisement> SimServiceAdvertiser::advertise(
    runtime::Executor& callbacks, std::string name, std::string type, std::uint16_t port,
    std::function<void(platform::ServiceState, std::optional<base::PlatformError>)> onState) {
  auto entry = std::make_shared<Entry>();
  entry->callbacks = &callbacks;
  entry->registration = {std::move(name), std::move(type), port, 0, false};
  entry->onState = std::move(onState);
  std::vector<Answer> answers;
  {
    const std::scoped_lock lock(m_mutex);
    m_entries.push_back(entry);
    // The answers are copied under the lock, so a later setAnswers does not change what this
    // registration already reports.
    answers = m_answers;
  }
  for (auto& answer : answers) {
    callbacks.post([entry, answer = std::move(answer)] {
      if (entry->onState)
        entry->onState(answer.state, answer.error);
    });
  }
  return std::make_unique<SimAdvertisement>(*this, std::move(entry));
}

}  // namespace qel::host::doubles
