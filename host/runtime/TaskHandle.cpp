/*
 * sleepThen shares one State between the returned handle and the timer job: whichever of the
 * deadline or cancel() first flips handedOver runs the continuation. The deadline runs it inline
 * on the executor with false; cancel posts it with true. RepeatingTimer gives the executor only a
 * weak reference to its state, so a tick scheduled after the timer is gone does nothing. Each fire
 * runs the tick and then schedules the next grid point.
 */
#include "runtime/TaskHandle.hpp"

#include <atomic>
#include <cassert>

namespace qel::host::runtime {

struct TaskHandle::State {
  Executor& executor;
  std::function<void(bool)> continuation;
  std::atomic<bool> handedOver{false};
  TimerHandle timer;  // set once at creation, before the handle escapes

  State(Executor& queue, std::function<void(bool)> then)
      : executor(queue), continuation(std::move(then)) {}

  // Exactly one of the deadline and a cancel hands the continuation over.
  bool claim() { return !handedOver.exchange(true, std::memory_order_acq_rel); }
};

TaskHandle sleepThen(Executor& executor, base::Duration delay,
                     std::function<void(bool)> continuation) {
  auto state = std::make_shared<TaskHandle::State>(executor, std::move(continuation));
  state->timer = executor.postAfter(delay, [state] {
    if (state->claim())
      state->continuation(false);
  });
  return TaskHandle(state);
}

void TaskHandle::cancel() {
  if (!m_state || !m_state->claim())
    return;
  m_state->timer.cancel();
  // Posted rather than run here, so the continuation runs on its executor whatever thread called
  // cancel().
  m_state->executor.post([state = m_state] { state->continuation(true); });
}

bool TaskHandle::pending() const {
  return m_state && !m_state->handedOver.load(std::memory_order_acquire);
}

struct RepeatingTimer::State : std::enable_shared_from_this<State> {
  Executor& executor;
  base::Duration interval;
  std::function<void()> tick;
  std::mutex mutex;  // guards next, timer, cancelled
  base::MonoTime next;
  TimerHandle timer;
  bool cancelled = false;

  State(Executor& queue, base::Duration every, std::function<void()> onTick)
      : executor(queue), interval(every), tick(std::move(onTick)) {}

  void schedule() {
    // The weak reference keeps the executor's job from holding the state alive; once the timer is
    // destroyed the lock fails and nothing runs.
    timer = executor.postAt(next, [weak = weak_from_this()] {
      if (auto self = weak.lock())
        self->fire();
    });
  }

  void fire() {
    {
      std::lock_guard lock(mutex);
      if (cancelled)
        return;
    }
    // Runs without the mutex, so the tick may call cancel(), which takes the same non-recursive
    // mutex.
    tick();
    std::lock_guard lock(mutex);
    // Checked again because the tick itself, or another thread, may have cancelled while it ran.
    if (cancelled)
      return;
    const base::MonoTime now = executor.clock().now();
    // Counted from the previous grid point, not from now, so a late tick does not shift the ones
    // after it.
    next = deadlineAfter(next, interval);
    if (next <= now && next != base::MonoTime::max()) {
      // Missed ticks: the first grid point after now.
      const auto behind = (now - next) / interval + 1;
      next = deadlineAfter(next, interval * behind);
    }
    schedule();
  }
};

RepeatingTimer::RepeatingTimer(Executor& executor, base::Duration interval,
                               std::function<void()> tick)
    : m_state(std::make_shared<State>(executor, interval, std::move(tick))) {
  assert(interval > base::Duration::zero());
  if (m_state->interval <= base::Duration::zero())
    m_state->interval = base::Duration(1);
  // Held while scheduling, so a tick that fires at once on another thread waits in fire() until
  // `timer` is assigned.
  std::lock_guard lock(m_state->mutex);
  m_state->next = deadlineAfter(executor.clock().now(), m_state->interval);
  m_state->schedule();
}

RepeatingTimer::~RepeatingTimer() {
  cancel();
}

void RepeatingTimer::cancel() {
  std::lock_guard lock(m_state->mutex);
  m_state->cancelled = true;
  m_state->timer.cancel();
}

}  // namespace qel::host::runtime
