// The host's one queue type: a named serial queue. In thread mode one thread of its own runs an
// Asio io_context (the sockets of the network queue live on it); in manual mode nothing runs
// until a test calls runReady(), so that timers follow a fake clock exactly.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "runtime/Executor.hpp"

namespace asio {
class io_context;
}

namespace qel::host::runtime {

class SerialQueue final : public Executor {
 public:
  enum class Mode : unsigned char { Thread, Manual };

  // Thread mode starts a thread named `name` (cut to 15 bytes, the kernel's limit) and needs a
  // clock that follows std::chrono::steady_clock (SystemClock); manual mode takes any clock.
  SerialQueue(std::string name, Clock& clock, Mode mode = Mode::Thread);
  ~SerialQueue() override;  // stop()
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(Task task) override;
  TimerHandle postAt(base::MonoTime deadline, Task task) override;
  // Manual mode: only from the thread that drives the queue; runs the jobs posted before it.
  void sync(Task task) override;
  bool isCurrent() const override;
  base::Subscription watchReadable(int fd, std::function<void()> onReadable) override;
  Clock& clock() const override;

  const std::string& name() const;
  Mode mode() const;

  // Not from this queue. Drops every job not yet run and every timer, and joins the thread.
  // Idempotent; posts after it are dropped.
  void stop();

  // The io_context whose handlers run on this queue (sockets, Asio timers of callers).
  asio::io_context& io();

  // Manual mode only. Runs what is ready now (posted jobs, socket handlers, timers due at
  // clock().now()) until nothing is, or a large batch has run; answers how many ran.
  std::size_t runReady();
  // The earliest deadline of a timer still pending.
  std::optional<base::MonoTime> nextDeadline() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> m_impl;
};

}  // namespace qel::host::runtime
