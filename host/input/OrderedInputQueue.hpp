// The one door to the injection queue: everything that drives or changes the input injector is
// handed in here and runs on that queue strictly in the order it was handed in. A job may carry a
// delay; every job handed in after it waits behind it, so input never overtakes earlier input.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/Executor.hpp"

namespace qel::host {

class OrderedInputQueue {
 public:
  // Jobs run on `queue` and wait by `queue.clock()`. The queue must outlive every job handed in.
  explicit OrderedInputQueue(platform::Executor& queue);

  // Any thread, jobs on the queue included; never runs the job itself. The job runs no earlier
  // than `delaySeconds` from now and after every job handed in before it. A negative, NaN or
  // infinite delay counts as none; an enormous one saturates the deadline.
  void enqueue(double delaySeconds, platform::Task job);
  // For a job that must pause the queue in the middle of its work: no job handed in runs for
  // `delaySeconds`, then `continuation` runs before every job waiting. Meant for the queue
  // itself; from elsewhere the continuation would jump ahead of earlier jobs.
  void pauseThen(double delaySeconds, platform::Task continuation);

 private:
  struct Pending {
    platform::MonoTime ready;
    platform::Task work;
  };
  struct State {
    explicit State(platform::Executor& executor) : queue(executor) {}
    platform::Executor& queue;
    std::mutex lock;  // guards pending and draining; never held while a job runs
    std::deque<Pending> pending;
    bool draining = false;
  };
  static void drain(const std::shared_ptr<State>& state);

  std::shared_ptr<State> m_state;
};

}  // namespace qel::host
