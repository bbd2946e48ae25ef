// Waits that the host's timed rules are written with: a wait that goes on at once when it is
// cancelled (sleepThen), and a timer that repeats on a fixed grid (RepeatingTimer).
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "runtime/Executor.hpp"

namespace qel::host::runtime {

// The handle of one sleepThen wait. Copyable; dropping it neither cancels nor keeps anything.
class TaskHandle {
 public:
  TaskHandle() = default;

  // Any thread. Cuts the wait short: the continuation is posted to its executor at once with
  // `cancelled` true, unless it has already started. Cancelling twice does nothing more.
  void cancel();
  // True until the continuation has been handed to its executor (by the deadline or a cancel).
  bool pending() const;

 private:
  friend TaskHandle sleepThen(Executor&, base::Duration, std::function<void(bool)>);
  struct State;
  explicit TaskHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  std::shared_ptr<State> m_state;
};

// Waits `delay` on `executor`, then runs `continuation(false)` there; a cancel before that runs
// `continuation(true)` there without waiting. The continuation runs exactly once either way
// (unless the executor stops first), and always on `executor`.
TaskHandle sleepThen(Executor& executor, base::Duration delay,
                     std::function<void(bool cancelled)> continuation);

// Runs `tick` on `executor` every `interval`, on the grid start + k * interval: a late tick does
// not shift the ones after it, and ticks that were missed altogether are skipped, not run in a
// burst. Starts at construction; stops at cancel() or destruction.
class RepeatingTimer {
 public:
  // `interval` must be positive.
  RepeatingTimer(Executor& executor, base::Duration interval, std::function<void()> tick);
  ~RepeatingTimer();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  // On the executor: no tick runs after it. From another thread: a tick that is already starting
  // may still run, none after that.
  void cancel();

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace qel::host::runtime
