// The main queue of a Qt application as an Executor: jobs ride events to an object on the main
// thread, deadlines ride precise Qt timers, descriptors ride socket notifiers.
#pragma once

#include <memory>

#include "runtime/Executor.hpp"

namespace qel::host::runtime {

class QtMainQueue final : public Executor {
 public:
  // On the main thread, with a QCoreApplication (or QApplication) in existence; `clock` must
  // follow std::chrono::steady_clock (SystemClock). Jobs run while the application's event loop
  // (or QCoreApplication::processEvents) runs.
  explicit QtMainQueue(Clock& clock);
  ~QtMainQueue() override;  // stop()
  QtMainQueue(const QtMainQueue&) = delete;
  QtMainQueue& operator=(const QtMainQueue&) = delete;

  void post(Task task) override;
  TimerHandle postAt(base::MonoTime deadline, Task task) override;
  // Not from the main thread; the event loop must be running for it to return.
  void sync(Task task) override;
  bool isCurrent() const override;
  base::Subscription watchReadable(int fd, std::function<void()> onReadable) override;
  Clock& clock() const override;

  // Main thread. Drops every job and timer not run yet, here and now, so that what they hold
  // ends before the caller goes on; later posts are dropped, watches end. Idempotent.
  void stop();

 private:
  struct Impl;
  std::shared_ptr<Impl> m_impl;
};

}  // namespace qel::host::runtime
