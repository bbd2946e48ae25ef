/*
 * Service browsing answered by script. Each browse becomes a shared Entry, listed in start order,
 * plus a handle whose destruction marks the entry cancelled. A fixed answer set when the browse
 * starts is posted to that browse's executor, and it is dropped if the browse is cancelled before
 * it runs. reportState and reportResults post straight to the callbacks whether the browse is
 * cancelled or not. One mutex guards all shared state.
 */
#include "platform/standin/ScriptedServiceBrowser.hpp"

#include <utility>

namespace qel::host::standin {

class ScriptedServiceBrowser::ScriptedBrowse final : public platform::Browse {
 public:
  ScriptedBrowse(ScriptedServiceBrowser& owner, std::shared_ptr<Entry> entry)
      : m_owner(owner), m_entry(std::move(entry)) {}
  // The owner is held by reference, so the browser must outlive every handle it returns.
  ~ScriptedBrowse() override {
    const std::scoped_lock lock(m_owner.m_mutex);
    m_entry->record.cancelled = true;
  }

 private:
  ScriptedServiceBrowser& m_owner;
  std::shared_ptr<Entry> m_entry;
};

std::unique_ptr<ScriptedServiceBrowser> ScriptedServiceBrowser::alwaysGranted() {
  auto browser = std::make_unique<ScriptedServiceBrowser>();
  // Ready with no error, then a result count of 1.
  browser->setAnswer(Answer{platform::ServiceState::Ready, std::nullopt, 1});
  return browser;
}

void ScriptedServiceBrowser::setAnswer(std::optional<Answer> answer) {
  const std::scoped_lock lock(m_mutex);
  m_answer = answer;
}

void ScriptedServiceBrowser::reportState(std::size_t index, platform::ServiceState state,
                                         std::optional<int> dnsSdError) {
  std::shared_ptr<Entry> entry;
  {
    const std::scoped_lock lock(m_mutex);
    // An index past the browses started so far is ignored.
    if (index >= m_entries.size())
      return;
    entry = m_entries[index];
  }
  // The task holds the entry, so the callbacks stay valid after the handle is destroyed.
  entry->callbacks->post([entry, state, dnsSdError] { entry->onState(state, dnsSdError); });
}

void ScriptedServiceBrowser::reportResults(std::size_t index, std::size_t count) {
  std::shared_ptr<Entry> entry;
  {
    const std::scoped_lock lock(m_mutex);
    if (index >= m_entries.size())
      return;
    entry = m_entries[index];
  }
  entry->callbacks->post([entry, count] { entry->onResults(count); });
}

std::vector<ScriptedServiceBrowser::Record> ScriptedServiceBrowser::browses() const {
  const std::scoped_lock lock(m_mutex);
  std::vector<Record> out;
  for (const auto& entry : m_entries)
    out.push_back(entry->record);
  return out;
}

void ScriptedServiceBrowser::deliver(const std::shared_ptr<Entry>& entry, const Answer& answer) {
  // A fixed answer is part of the browse: it goes quiet once the browse is cancelled.
  auto live = [this, entry] {
    const std::scoped_lock lock(m_mutex);
    return !entry->record.cancelled;
  };
  // State is posted before results, so on an executor that runs tasks in order the state arrives
  // first.
  entry->callbacks->post([entry, answer, live] {
    if (live())
      entry->onState(answer.state, answer.dnsSdError);
  });
  if (answer.results) {
    entry->callbacks->post([entry, count = *answer.results, live] {
      if (live())
        entry->onResults(count);
    });
  }
}

std::unique_ptr<platform::Browse> ScriptedServiceBrowser::browse(
    runtime::Executor& callbacks, std::string type, std::string domain,
    std::function<void(platform::ServiceState, std::optional<int>)> onState,
    std::function<void(std::size_t)> onResults) {
  auto entry = std::make_shared<Entry>();
  entry->callbacks = &callbacks;
  entry->record = {std::move(type), std::move(domain), false};
  entry->onState = std::move(onState);
  entry->onResults = std::move(onResults);
  std::optional<Answer> answer;
  {
    // Listing the entry and reading the answer under one lock ties the browse to the answer
    // current when it started.
    const std::scoped_lock lock(m_mutex);
    m_entries.push_back(entry);
    answer = m_answer;
  }
  if (answer)
    deliver(entry, *answer);
  return std::make_unique<ScriptedBrowse>(*this, std::move(entry));
}

}  // namespace qel::host::standin
