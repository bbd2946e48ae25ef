// Where components get their named serial queues: threads of their own in the program, manual
// queues on a test's loop in tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/SerialQueue.hpp"

namespace qel::host::runtime {

class QueueProvider {
 public:
  virtual ~QueueProvider() = default;
  // A new queue named `name` ("qelhost.network"); it lives as long as the provider.
  virtual SerialQueue& makeQueue(std::string name) = 0;
};

// Thread-mode queues on one clock (which must follow std::chrono::steady_clock). Destroying the
// provider stops and joins them, the last made first.
class ThreadQueues final : public QueueProvider {
 public:
  explicit ThreadQueues(Clock& clock) : m_clock(clock) {}
  ~ThreadQueues() override;
  SerialQueue& makeQueue(std::string name) override;
  // Stops every queue, the last made first: each thread joined, the jobs not run yet dropped.
  // The queues themselves stay until the provider ends, so that what other jobs hold of them (a
  // socket of the network queue) can still end. Idempotent.
  void stop();

 private:
  Clock& m_clock;
  std::vector<std::unique_ptr<SerialQueue>> m_queues;
};

}  // namespace qel::host::runtime
