// sleepThen and RepeatingTimer on the fake clock.
#include "doubles/platform/TestLoop.hpp"
#include "runtime/TaskHandle.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qel::host::runtime {
namespace {

using namespace std::chrono_literals;

// One TestLoop queue and the fake clock's start t0, so each call can record how long after t0 it
// ran.
class Timers : public ::testing::Test {
 protected:
  doubles::TestLoop loop;
  SerialQueue& main = loop.makeQueue("main");
  base::MonoTime t0 = loop.clock().now();
};

TEST_F(Timers, SleepThenGoesOnAfterItsWait) {
  std::vector<std::pair<base::Duration, bool>> calls;
  TaskHandle task = sleepThen(
      main, 350ms, [&](bool cancelled) { calls.emplace_back(loop.clock().now() - t0, cancelled); });
  loop.advanceBy(349ms);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(task.pending());
  // At exactly 350 ms the wait ends. The task is then no longer pending, and a late cancel does
  // nothing.
  loop.advanceBy(1ms);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_pair(base::Duration(350ms), false));
  EXPECT_FALSE(task.pending());
  task.cancel();  // too late: nothing more happens
  loop.advanceBy(1s);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Timers, CancelledSleepGoesOnAtOnceOnItsQueueExactlyOnce) {
  std::vector<std::pair<base::Duration, bool>> calls;
  bool ranOnMain = false;
  TaskHandle task = sleepThen(main, 2s, [&](bool cancelled) {
    calls.emplace_back(loop.clock().now() - t0, cancelled);
    ranOnMain = main.isCurrent();
  });
  loop.advanceBy(500ms);
  // Cancelling at 500 ms posts the continuation to main with true; the second cancel adds no call.
  task.cancel();
  task.cancel();
  EXPECT_TRUE(calls.empty()) << "the continuation runs on its queue, not inside cancel()";
  loop.runUntilIdle();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_pair(base::Duration(500ms), true));
  EXPECT_TRUE(ranOnMain);
  loop.advanceBy(5s);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Timers, RepeatingTimerKeepsItsGridWhateverTheTicksCost) {
  std::vector<base::Duration> ticks;
  RepeatingTimer timer(main, 1s, [&] {
    ticks.push_back(loop.clock().now() - t0);
    // The callback moves the fake clock 300 ms itself, yet ticks land at 1 s, 2 s and 3 s: each
    // deadline counts from the grid, not from when the tick finished.
    loop.clock().advance(300ms);  // a slow tick must not push the next one back
  });
  loop.advanceBy(3s);
  EXPECT_EQ(ticks, (std::vector<base::Duration>{1s, 2s, 3s}));
}

TEST_F(Timers, RepeatingTimerSkipsTicksItMissedInsteadOfBursting) {
  std::vector<base::Duration> ticks;
  RepeatingTimer timer(main, 1s, [&] { ticks.push_back(loop.clock().now() - t0); });
  loop.advanceBy(1s);
  // Moving the clock directly, rather than with advanceBy, holds the queue past 2 s, 3 s and 4 s.
  // runUntilIdle then runs one late tick at 4.5 s, and the next tick comes at 5 s, on the grid.
  loop.clock().advance(3500ms);  // the queue was held up past three ticks
  loop.runUntilIdle();
  loop.advanceBy(1s);
  EXPECT_EQ(ticks, (std::vector<base::Duration>{1s, 4500ms, 5s}));
}

TEST_F(Timers, RepeatingTimerStopsOnCancelAndDestruction) {
  int ticks = 0;
  {
    RepeatingTimer timer(main, 100ms, [&] { ++ticks; });
    // By 250 ms, ticks at 100 ms and 200 ms have run; destroying the timer at the brace stops it.
    loop.advanceBy(250ms);
    EXPECT_EQ(ticks, 2);
  }
  loop.advanceBy(1s);
  EXPECT_EQ(ticks, 2);

  RepeatingTimer cancelled(main, 100ms, [&] { ++ticks; });
  // At 150 ms canceller stops cancelled, which had ticked once, at 100 ms.
  RepeatingTimer canceller(main, 150ms, [&] { cancelled.cancel(); });
  loop.advanceBy(1s);
  EXPECT_EQ(ticks, 3);  // 100 ms, then cancelled at 150 ms
}

}  // namespace
}  // namespace qel::host::runtime
