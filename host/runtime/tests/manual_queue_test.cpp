// SerialQueue in manual mode and the TestLoop that drives it.
#include "doubles/platform/TestLoop.hpp"
#include "runtime/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qel::host::runtime {
namespace {

using namespace std::chrono_literals;

// Two queues made by one TestLoop share its fake clock; ran collects the labels of jobs in the
// order they ran.
class ManualQueue : public ::testing::Test {
 protected:
  doubles::TestLoop loop;
  SerialQueue& main = loop.makeQueue("main");
  SerialQueue& inject = loop.makeQueue("qelhost.inject");
  std::vector<std::string> ran;

  // Returns a job that appends what to ran; the label is moved into the closure, so it outlives
  // the call.
  auto note(std::string what) {
    return [this, what = std::move(what)] { ran.push_back(what); };
  }
};

TEST_F(ManualQueue, NothingRunsUntilDrivenThenPostsRunInOrder) {
  main.post(note("a"));
  main.post([this] {
    ran.push_back("b");
    main.post(note("d"));  // posted from a job: after what was already posted
  });
  main.post(note("c"));
  EXPECT_TRUE(ran.empty());
  // runReady runs every job that is ready, including d, which b posted while it ran, and returns
  // the count: 4.
  EXPECT_EQ(main.runReady(), 4u);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(ManualQueue, TimersFollowTheFakeClockAndEqualDeadlinesKeepPostOrder) {
  const base::MonoTime t0 = loop.clock().now();
  main.postAt(t0 + 2s, note("2s"));
  main.postAt(t0 + 1s, note("1s first"));
  main.postAt(t0 + 1s, note("1s second"));
  // A negative delay is already due, so it runs on the first runUntilIdle while the 1 s and 2 s
  // timers wait.
  main.postAfter(-5s, note("negative"));
  loop.runUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"negative"}));
  EXPECT_EQ(main.nextDeadline(), t0 + 1s);

  // One nanosecond short of the deadline nothing runs. The deadline itself is inclusive, and the
  // two 1 s timers then run in post order.
  loop.advanceBy(1s - 1ns);
  EXPECT_EQ(ran.size(), 1u);
  loop.advanceBy(1ns);
  EXPECT_EQ(ran, (std::vector<std::string>{"negative", "1s first", "1s second"}));
  // advanceBy moves the clock by the whole step, not just to the last deadline: 1 s − 1 ns + 1 ns
  // + 10 s gives t0 + 11 s.
  loop.advanceBy(10s);
  EXPECT_EQ(ran.back(), "2s");
  EXPECT_EQ(loop.clock().now(), t0 + 11s);
  EXPECT_EQ(main.nextDeadline(), std::nullopt);
}

TEST_F(ManualQueue, CancelledTimerNeverRuns) {
  TimerHandle handle = main.postAfter(1s, note("cancelled"));
  main.postAfter(2s, note("kept"));
  EXPECT_TRUE(handle.pending());
  handle.cancel();
  EXPECT_FALSE(handle.pending());
  loop.advanceBy(5s);
  EXPECT_EQ(ran, (std::vector<std::string>{"kept"}));
}

TEST_F(ManualQueue, AdvanceStopsAtEveryDeadlineSoCascadesAcrossQueuesKeepTheirOrder) {
  // main at 100 ms hands work to inject that waits 50 ms; main's own 200 ms job must come after.
  main.postAfter(100ms, [this] {
    ran.push_back("main 100");
    inject.postAfter(50ms, note("inject 150"));
  });
  main.postAfter(200ms, note("main 200"));
  // advanceBy stops at each deadline in turn, so inject's 150 ms timer, posted at 100 ms, runs
  // before main's 200 ms job.
  loop.advanceBy(1s);
  EXPECT_EQ(ran, (std::vector<std::string>{"main 100", "inject 150", "main 200"}));
}

TEST_F(ManualQueue, IsCurrentOnlyWhileItsWorkRuns) {
  EXPECT_FALSE(main.isCurrent());
  // injectSeen starts true, so only a job that really ran can make it false.
  bool mainSeen = false, injectSeen = true;
  main.post([&] {
    mainSeen = main.isCurrent();
    injectSeen = inject.isCurrent();
  });
  loop.runUntilIdle();
  EXPECT_TRUE(mainSeen);
  EXPECT_FALSE(injectSeen);
}

TEST_F(ManualQueue, SyncRunsEverythingPostedBeforeItThenTheJob) {
  inject.post(note("earlier"));
  inject.postAfter(1s, note("timer, not yet"));
  bool sawCurrent = false;
  main.post([&] {
    // sync, called from main's job, runs the earlier inject post, but not the 1 s timer that is
    // not yet due. It returns after the job ran on inject, so "after sync" follows "synced".
    inject.sync([&] {
      ran.push_back("synced");
      sawCurrent = inject.isCurrent();
    });
    ran.push_back("after sync");
  });
  loop.runUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"earlier", "synced", "after sync"}));
  EXPECT_TRUE(sawCurrent);
}

TEST_F(ManualQueue, StopDropsPendingWorkAndLaterPosts) {
  main.post(note("dropped"));
  TimerHandle timer = main.postAfter(1s, note("dropped timer"));
  // Stopping twice is allowed. After stop, post and sync do nothing, and the timer is no longer
  // pending.
  main.stop();
  main.stop();
  main.post(note("after stop"));
  main.sync(note("sync after stop"));
  EXPECT_FALSE(timer.pending());
  loop.advanceBy(2s);
  EXPECT_TRUE(ran.empty());
}

TEST_F(ManualQueue, RunUntilServesWorkThatArrivesFromOutsideTheLoop) {
  std::atomic<bool> delivered{false};
  // A post from another thread must wake runUntil; the 30 s bound matters only if it never
  // arrives.
  std::thread outside([&] { main.post([&] { delivered = true; }); });
  EXPECT_TRUE(loop.runUntil([&] { return delivered.load(); }, std::chrono::seconds(30)));
  outside.join();
  const base::MonoTime before = loop.clock().now();
  // A zero wait gives up at once with false and leaves the fake clock where it was.
  EXPECT_FALSE(loop.runUntil([] { return false; }, std::chrono::milliseconds(0)));
  EXPECT_EQ(loop.clock().now(), before) << "the fake clock stays where it is";
}

TEST_F(ManualQueue, AJobThatNeverStopsPostingIsReported) {
  // Each run posts another run, so the queue never goes idle. runUntilIdle throws runtime_error
  // instead of looping forever, and stop then drops the job still waiting.
  std::function<void()> again = [&] { main.post([&] { again(); }); };
  main.post([&] { again(); });
  EXPECT_THROW(loop.runUntilIdle(), std::runtime_error);
  main.stop();
}

}  // namespace
}  // namespace qel::host::runtime
