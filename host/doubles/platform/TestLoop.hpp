// Drives manual queues on one fake clock, so that tests run every timed rule instantly and in
// the exact order the deadlines give.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doubles/platform/FakeClock.hpp"
#include "runtime/QueueProvider.hpp"
#include "runtime/SerialQueue.hpp"

namespace qel::host::doubles {

class TestLoop final : public runtime::QueueProvider {
 public:
  TestLoop() = default;
  TestLoop(const TestLoop&) = delete;
  TestLoop& operator=(const TestLoop&) = delete;

  FakeClock& clock() { return m_clock; }

  // A manual queue on this loop's clock, owned by the loop.
  runtime::SerialQueue& makeQueue(std::string name) override;
  // A manual queue owned elsewhere, on this loop's clock; it must outlive the loop's use of it.
  void add(runtime::SerialQueue& queue);
  // Anything else with ready work (an io_context of a simulated peer): `runReady` runs what is
  // ready and answers how many it ran.
  void addPoller(std::function<std::size_t()> runReady);

  // Runs ready work on every queue until none has any; answers how many jobs ran.
  std::size_t runUntilIdle();
  // Moves the clock forward by `by`, stopping at each deadline on the way to run what became due
  // (and what that work started), so that work across queues keeps the deadlines' order.
  void advanceBy(base::Duration by);
  // For work that completes outside the loop (real sockets): runs ready work until `done` holds
  // or `realTimeout` of real time has passed. The fake clock does not move.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout);

 private:
  FakeClock m_clock;
  std::vector<std::unique_ptr<runtime::SerialQueue>> m_owned;
  std::vector<runtime::SerialQueue*> m_queues;
  std::vector<std::function<std::size_t()>> m_pollers;
};

}  // namespace qel::host::doubles
