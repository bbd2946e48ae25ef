#include "input/OrderedInputQueue.hpp"

#include <optional>

namespace qel::host::input {

OrderedInputQueue::OrderedInputQueue(runtime::Executor& queue)
    : m_state(std::make_shared<State>(queue)) {}

void OrderedInputQueue::enqueue(double delaySeconds, runtime::Task job) {
  insert(delaySeconds, std::move(job), false);
}

void OrderedInputQueue::pauseThen(double delaySeconds, runtime::Task continuation) {
  insert(delaySeconds, std::move(continuation), true);
}

void OrderedInputQueue::insert(double delaySeconds, runtime::Task job, bool first) {
  // The ready time is taken before the lock: racing producers may append out of time order, and
  // the list order still decides.
  const base::MonoTime ready = runtime::deadlineAfter(m_state->queue.clock().now(),
                                                      runtime::durationFromSeconds(delaySeconds));
  bool wasDraining = false;
  {
    std::lock_guard guard(m_state->lock);
    if (m_state->closed)
      return;
    if (first)
      m_state->pending.push_front(Pending{ready, std::move(job)});
    else
      m_state->pending.push_back(Pending{ready, std::move(job)});
    wasDraining = std::exchange(m_state->draining, true);
  }
  if (!wasDraining)
    m_state->queue.post([state = m_state] { drain(state); });
}

void OrderedInputQueue::close() {
  std::deque<Pending> dropped;
  {
    std::lock_guard guard(m_state->lock);
    m_state->closed = true;
    dropped.swap(m_state->pending);
  }
  if (!m_state->queue.isCurrent()) {
    std::lock_guard waitForRunning(m_state->running);
  }
  // The dropped jobs end here, outside the locks.
}

void OrderedInputQueue::drain(const std::shared_ptr<State>& state) {
  for (;;) {
    runtime::Task work;
    std::optional<base::MonoTime> wakeAt;
    // Taken before the next job is chosen, so that close() either drops it or waits for it.
    std::unique_lock running(state->running);
    {
      std::lock_guard guard(state->lock);
      if (state->pending.empty()) {
        state->draining = false;
        return;
      }
      // Only the head is compared with the clock: a later job whose time has passed still waits
      // for every job ahead of it.
      const base::MonoTime ready = state->pending.front().ready;
      if (ready > state->queue.clock().now()) {
        wakeAt = ready;  // draining stays true: no other drain starts meanwhile
      } else {
        work = std::move(state->pending.front().work);
        state->pending.pop_front();
      }
    }
    if (wakeAt) {
      state->queue.postAt(*wakeAt, [state] { drain(state); });
      return;
    }
    work();
  }
}

}  // namespace qel::host::input
