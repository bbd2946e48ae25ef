// The one door to the injection queue: everything that drives or changes the input injector is
// handed in here and runs on that queue strictly in the order it was handed in. A job may carry a
// delay; every job handed in after it waits behind it, so input never overtakes earlier input.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "runtime/Executor.hpp"

namespace qel::host::input {

// The name of the serial queue that input is injected on (the self-test's queue shares it).
inline constexpr char kInjectionQueueName[] = "qelhost.inject";

class OrderedInputQueue {
 public:
  // Jobs run on `queue` and wait by `queue.clock()`. The queue must outlive every job handed in.
  explicit OrderedInputQueue(runtime::Executor& queue);

  // Any thread, jobs on the queue included; never runs the job itself. The job runs no earlier
  // than `delaySeconds` from now and after every job handed in before it. A negative, NaN or
  // infinite delay counts as none; an enormous one saturates the deadline.
  void enqueue(double delaySeconds, runtime::Task job);
  // For a job that must pause the queue in the middle of its work: no job handed in runs for
  // `delaySeconds`, then `continuation` runs before every job waiting. Meant for the queue
  // itself; from elsewhere the continuation would jump ahead of earlier jobs.
  void pauseThen(double delaySeconds, runtime::Task continuation);
  // Any thread. Drops every job not yet started and every job handed in later, and returns once
  // a job that is running has finished (unless called from that job's own queue). For an owner
  // that ends while its queue goes on: no job of its reaches it after this.
  void close();

 private:
  struct Pending {
    base::MonoTime ready;
    runtime::Task work;
  };
  struct State {
    explicit State(runtime::Executor& executor) : queue(executor) {}
    runtime::Executor& queue;
    std::mutex lock;  // guards pending, draining and closed; never held while a job runs
    std::deque<Pending> pending;
    bool draining = false;
    bool closed = false;
    std::mutex running;  // held while a job runs
  };
  // At the back, or at the front for a pause.
  void insert(double delaySeconds, runtime::Task job, bool first);
  static void drain(const std::shared_ptr<State>& state);

  std::shared_ptr<State> m_state;
};

}  // namespace qel::host::input
