/*
 * Sweeps manual serial queues and pollers on one fake clock. Every sweep covers the queues in the
 * order they were made or added, then the pollers. `advanceBy` moves the clock from deadline to
 * deadline, and `runUntil` waits in real time.
 */
#include "doubles/platform/TestLoop.hpp"

#include <stdexcept>
#include <thread>

namespace qel::host::doubles {

runtime::SerialQueue& TestLoop::makeQueue(std::string name) {
  m_owned.push_back(std::make_unique<runtime::SerialQueue>(std::move(name), m_clock,
                                                           runtime::SerialQueue::Mode::Manual));
  // Owned queues also go into `m_queues`, so sweeps cover owned and added queues alike.
  m_queues.push_back(m_owned.back().get());
  return *m_owned.back();
}

void TestLoop::add(runtime::SerialQueue& queue) {
  if (queue.mode() != runtime::SerialQueue::Mode::Manual || &queue.clock() != &m_clock)
    throw std::logic_error("TestLoop::add: a manual queue on the loop's clock is needed");
  m_queues.push_back(&queue);
}

void TestLoop::addPoller(std::function<std::size_t()> runReady) {
  m_pollers.push_back(std::move(runReady));
}

std::size_t TestLoop::runUntilIdle() {
  // A job that always posts another would spin forever; fail loudly instead.
  constexpr std::size_t kLimit = 1'000'000;
  std::size_t total = 0;
  for (;;) {
    // For example, a sweep runs 3 jobs, the next runs the 1 job they posted, and the third runs
    // none, so the call returns 4.
    std::size_t ran = 0;
    for (runtime::SerialQueue* queue : m_queues)
      ran += queue->runReady();
    for (auto& poll : m_pollers)
      ran += poll();
    if (ran == 0)
      return total;
    total += ran;
    if (total > kLimit)
      throw std::runtime_error("TestLoop::runUntilIdle: the work never settles");
  }
}

void TestLoop::advanceBy(base::Duration by) {
  // The target is fixed before any work runs, so work that runs during the advance cannot move it.
  const base::MonoTime target = runtime::deadlineAfter(m_clock.now(), by);
  runUntilIdle();
  for (;;) {
    std::optional<base::MonoTime> earliest;
    for (runtime::SerialQueue* queue : m_queues) {
      auto next = queue->nextDeadline();
      if (next && (!earliest || *next < *earliest))
        earliest = next;
    }
    // A deadline exactly at the target still runs inside the loop; later ones stay pending.
    if (!earliest || *earliest > target)
      break;
    // The clock never goes back; a deadline already past runs at the present time.
    if (*earliest > m_clock.now())
      m_clock.set(*earliest);
    runUntilIdle();
  }
  // The clock ends exactly at the target even when no deadline fell on the way.
  m_clock.set(target);
  runUntilIdle();
}

bool TestLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
  const auto giveUp = std::chrono::steady_clock::now() + realTimeout;
  for (;;) {
    runUntilIdle();
    if (done())
      return true;
    if (std::chrono::steady_clock::now() >= giveUp)
      return false;
    std::this_thread::yield();
  }
}

}  // namespace qel::host::doubles
