// One job at a time: a request while the job runs joins it instead of starting another. Main
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qel::host::android {

template <class Result>
class SingleFlight {
 public:
  using Done = std::function<void(Result)>;
  // Starts the work and calls its Done once, on the main thread (at once or later).
  using Operation = std::function<void(Done)>;

  class Job {
   public:
    // Runs `then` with the result once there is one (at once if there is).
    void whenDone(std::function<void(const Result&)> then) {
      if (m_result)
        then(*m_result);
      else
        m_waiting.push_back(std::move(then));
    }
    const std::optional<Result>& result() const { return m_result; }

   private:
    friend class SingleFlight;
    void finish(Result result) {
      m_result = std::move(result);
      for (auto& then : std::exchange(m_waiting, {}))
        then(*m_result);
    }
    std::optional<Result> m_result;
    std::vector<std::function<void(const Result&)>> m_waiting;
  };

  struct Run {
    std::shared_ptr<Job> job;
    bool started = false;
  };

  // The running job, or a new one running `operation`.
  Run run(Operation operation) {
    if (m_state->current)
      return {m_state->current, false};
    const auto generation = ++m_state->generation;
    auto job = std::make_shared<Job>();
    m_state->current = job;
    operation([state = std::weak_ptr<State>(m_state), generation, job](Result result) {
      // A newer job is not this one's to clear.
      if (auto alive = state.lock(); alive && alive->generation == generation)
        alive->current.reset();
      job->finish(std::move(result));
    });
    return {std::move(job), true};
  }

  std::shared_ptr<Job> current() const { return m_state->current; }
  // How many jobs were started so far.
  std::int64_t generation() const { return m_state->generation; }

 private:
  struct State {
    std::shared_ptr<Job> current;
    std::int64_t generation = 0;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace qel::host::android
