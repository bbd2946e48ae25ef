// Where work runs: the executor interface that every queue of the host implements (the Asio
// serial queues, the Qt main queue, the manual queues of tests), and the handle of a timed job.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "base/Types.hpp"
#include "runtime/Clock.hpp"

namespace qel::host::runtime {

using Task = std::move_only_function<void()>;

namespace detail {
// Shared by a timed job and its handle; decides exactly once between running and cancelling.
class TimerState {
 public:
  // Claims the job for running; false once cancelled (or already run).
  bool claimRun() noexcept { return transition(State::Done); }
  bool cancel() noexcept { return transition(State::Cancelled); }
  bool pending() const noexcept {
    return m_state.load(std::memory_order_acquire) == State::Pending;
  }

 private:
  enum class State : unsigned char { Pending, Cancelled, Done };
  bool transition(State to) noexcept {
    auto expected = State::Pending;
    return m_state.compare_exchange_strong(expected, to, std::memory_order_acq_rel);
  }
  std::atomic<State> m_state{State::Pending};
};
}  // namespace detail

// The handle of a job posted for a deadline. Copyable; dropping it does not cancel the job.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<detail::TimerState> state) : m_state(std::move(state)) {}

  // Any thread. After it returns the job will not start; a job already running goes on.
  void cancel() {
    if (m_state)
      m_state->cancel();
  }
  // True until the job starts or is cancelled.
  bool pending() const { return m_state && m_state->pending(); }

 private:
  std::shared_ptr<detail::TimerState> m_state;
};

class Executor {
 public:
  virtual ~Executor() = default;

  // Any thread. Jobs posted from one thread run in the order posted.
  virtual void post(Task task) = 0;
  // Any thread. Runs `task` once the clock reaches `deadline`; jobs with equal deadlines run in
  // the order posted. A deadline in the past runs as soon as possible.
  virtual TimerHandle postAt(base::MonoTime deadline, Task task) = 0;
  // Any thread. A negative delay counts as none; a huge one saturates instead of overflowing.
  TimerHandle postAfter(base::Duration delay, Task task);
  // Not from this executor. Runs `task` after every job posted before it and returns when it
  // has run; returns without running it when the executor has stopped.
  virtual void sync(Task task) = 0;
  // True on the thread that currently runs this executor's jobs.
  virtual bool isCurrent() const = 0;
  // Calls `onReadable` on this executor whenever `fd` has data, until the subscription ends. The
  // descriptor stays the caller's: it is neither closed nor read.
  virtual base::Subscription watchReadable(int fd, std::function<void()> onReadable) = 0;
  virtual Clock& clock() const = 0;
};

}  // namespace qel::host::runtime
