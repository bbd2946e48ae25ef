/*
 * Checks OrderedInputQueue, which runs jobs on an executor in the order they arrive, none earlier
 * than its own delay after it was handed in. A TestLoop drives virtual time, and CountingQueue
 * wraps the injection queue to count posts and timers, so the tests can check that only one drain
 * and one wake-up exist at a time. The tests cover delays that are odd or huge, jobs that enqueue
 * or pause from inside a drain, and closing.
 */
#include "input/OrderedInputQueue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "doubles/platform/TestLoop.hpp"

namespace qel::host::input {
namespace {

using namespace std::chrono_literals;
using base::Duration;

// The injection queue, counting what the ordered queue schedules on it.
class CountingQueue final : public runtime::Executor {
 public:
  // Forwards every call to the wrapped queue; only post and postAt are counted.
  explicit CountingQueue(runtime::SerialQueue& queue) : m_queue(queue) {}
  void post(runtime::Task task) override {
    ++posts;
    m_queue.post(std::move(task));
  }
  runtime::TimerHandle postAt(base::MonoTime deadline, runtime::Task task) override {
    ++timers;
    return m_queue.postAt(deadline, std::move(task));
  }
  void sync(runtime::Task task) override { m_queue.sync(std::move(task)); }
  bool isCurrent() const override { return m_queue.isCurrent(); }
  base::Subscription watchReadable(int fd, std::function<void()> callback) override {
    return m_queue.watchReadable(fd, std::move(callback));
  }
  runtime::Clock& clock() const override { return m_queue.clock(); }

  int posts = 0;
  int timers = 0;

 private:
  runtime::SerialQueue& m_queue;
};

class OrderedInput : public ::testing::Test {
 protected:
  doubles::TestLoop loop;
  runtime::SerialQueue& injectQueue = loop.makeQueue("qelhost.inject");
  CountingQueue inject{injectQueue};
  OrderedInputQueue ordered{inject};
  base::MonoTime t0 = loop.clock().now();
  std::vector<std::pair<std::string, Duration>> ran;

  // Records the job's name and the virtual time since t0 at which it ran.
  runtime::Task job(std::string name) {
    return [this, name = std::move(name)] { ran.emplace_back(name, loop.clock().now() - t0); };
  }
};

// The delayed head holds back the ready job behind it; both run at 200 ms, in arrival order.
TEST_F(OrderedInput, AJobWithoutDelayWaitsBehindADelayedOne) {
  ordered.enqueue(0.2, job("delayed"));
  ordered.enqueue(0, job("immediate"));
  loop.runUntilIdle();
  EXPECT_TRUE(ran.empty()) << "the 0 s job must not overtake the 0.2 s one";
  loop.advanceBy(1s);
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, Duration>>{{"delayed", 200ms},
                                                                {"immediate", 200ms}}));
}

// a is ready at 150 ms and b runs right after it. c is handed in at 10 ms with a 0.2 s delay, so
// it runs at 210 ms.
TEST_F(OrderedInput, MixedDelaysRunInArrivalOrderNoneBeforeItsOwnTime) {
  ordered.enqueue(0.15, job("a"));
  ordered.enqueue(0, job("b"));
  loop.clock().advance(10ms);  // handed in 10 ms later: ready at 210 ms
  ordered.enqueue(0.2, job("c"));
  loop.advanceBy(1s);
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, Duration>>{
                     {"a", 150ms}, {"b", 150ms}, {"c", 210ms}}));
}

// Negative, NaN and infinite delays count as zero. 1e300 seconds is capped at the furthest
// deadline, so the job and the one behind it still wait after a hundred years.
TEST_F(OrderedInput, OddDelaysCountAsNoWaitAndAHugeOneCannotOverflow) {
  const double kInf = std::numeric_limits<double>::infinity();
  for (double delay : {-1.0, std::nan(""), kInf, -kInf})
    ordered.enqueue(delay, job(std::to_string(delay)));
  loop.runUntilIdle();
  EXPECT_EQ(ran.size(), 4u) << "negative, NaN and infinite waits run at once";
  for (const auto& [name, at] : ran)
    EXPECT_EQ(at, 0ns) << name;

  ran.clear();
  ordered.enqueue(1e300, job("enormous"));
  ordered.enqueue(0, job("behind"));
  loop.advanceBy(24h * 365 * 100);
  EXPECT_TRUE(ran.empty()) << "an enormous wait holds until the furthest deadline, never wraps";
  EXPECT_EQ(injectQueue.nextDeadline(), base::MonoTime::max());
}

// The job enqueued from inside is appended behind "second", and the drain that is already running
// picks it up without another post.
TEST_F(OrderedInput, AJobMayEnqueueAnotherWhichRunsAfterThoseAlreadyPending) {
  ordered.enqueue(0, [this] {
    ran.emplace_back("first", Duration{});
    ordered.enqueue(0, job("from inside"));
  });
  ordered.enqueue(0, job("second"));
  loop.runUntilIdle();
  ASSERT_EQ(ran.size(), 3u);
  EXPECT_EQ(ran[1].first, "second");
  EXPECT_EQ(ran[2].first, "from inside");
  EXPECT_EQ(inject.posts, 1) << "one burst, one hop: the running drain picks the new job up";
}

// Even on the injection queue itself, enqueue only queues the job and never runs it inline.
TEST_F(OrderedInput, EnqueueOnTheQueueItselfReturnsBeforeTheJobRuns) {
  bool returnedFirst = false;
  // Outside the posted job: the enqueued one runs after that job has returned.
  bool jobRan = false;
  injectQueue.post([&] {
    ordered.enqueue(0, [&] { jobRan = true; });
    returnedFirst = !jobRan;
  });
  loop.runUntilIdle();
  EXPECT_TRUE(returnedFirst);
}

// One post and one timer for the delayed head. x (0 s) and y (50 ms) are both ready by 200 ms, so
// no further timer is set.
TEST_F(OrderedInput, OneDrainAndOneWakeUpAtATime) {
  ordered.enqueue(0.2, job("head"));
  loop.runUntilIdle();
  EXPECT_EQ(inject.posts, 1);
  EXPECT_EQ(inject.timers, 1);

  // While the head waits, more jobs start no second drain and no second timer.
  ordered.enqueue(0, job("x"));
  ordered.enqueue(0.05, job("y"));
  loop.runUntilIdle();
  EXPECT_EQ(inject.posts, 1);
  EXPECT_EQ(inject.timers, 1);

  loop.advanceBy(200ms);
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(inject.timers, 1) << "every job behind the head was ready by then";

  // Idle again: the next job starts a fresh drain.
  ordered.enqueue(0, job("later"));
  loop.runUntilIdle();
  EXPECT_EQ(inject.posts, 2);
  EXPECT_EQ(ran.back().first, "later");
}

// At 40 ms the continuation runs first, then the job that was already waiting, then the one handed
// in during the pausing job; at 39 ms nothing has run.
TEST_F(OrderedInput, APauseHoldsEveryWaitingJobAndItsContinuationRunsFirst) {
  ordered.enqueue(0, [this] {
    ran.emplace_back("before the pause", loop.clock().now() - t0);
    ordered.enqueue(0, job("handed in during the job"));
    ordered.pauseThen(0.04, job("continuation"));
  });
  ordered.enqueue(0, job("waiting"));
  loop.runUntilIdle();
  ASSERT_EQ(ran.size(), 1u);
  loop.advanceBy(39ms);
  EXPECT_EQ(ran.size(), 1u);
  loop.advanceBy(1ms);
  EXPECT_EQ(ran,
            (std::vector<std::pair<std::string, Duration>>{{"before the pause", 0ms},
                                                           {"continuation", 40ms},
                                                           {"waiting", 40ms},
                                                           {"handed in during the job", 40ms}}));
  // Outside a drain it starts one.
  ran.clear();
  injectQueue.post([this] { ordered.pauseThen(0.01, job("alone")); });
  loop.advanceBy(10ms);
  EXPECT_EQ(ran.size(), 1u);
}

// close drops both pending jobs and ignores every later enqueue and pauseThen, even after a second
// of virtual time.
TEST_F(OrderedInput, AClosedQueueDropsWaitingJobsAndEveryLaterOne) {
  ordered.enqueue(0, job("waiting"));
  ordered.enqueue(0.1, job("delayed"));
  ordered.close();
  ordered.enqueue(0, job("later"));
  ordered.pauseThen(0, job("continuation"));
  loop.runUntilIdle();
  loop.advanceBy(1s);
  EXPECT_TRUE(ran.empty());
}

// Closing from inside a job stops the drain, so "behind" never runs.
TEST_F(OrderedInput, AJobMayCloseItsOwnQueue) {
  ordered.enqueue(0, [this] {
    ran.emplace_back("closing", Duration::zero());
    ordered.close();
  });
  ordered.enqueue(0, job("behind"));
  loop.runUntilIdle();
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].first, "closing");
}

}  // namespace
}  // namespace qel::host::input
