// The Qt main loop as an executor, under a QCoreApplication: no display is needed.
#include "runtime/qt/QtMainQueue.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>

#include <memory>
#include <thread>
#include <vector>

#include "platform/linux/system/SystemClock.hpp"

namespace qel::host::runtime {
namespace {

using namespace std::chrono_literals;

class QtMainQueueTest : public ::testing::Test {
 protected:
  int argc = 1;
  char name[8] = "qttest";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  linux_system::SystemClock clock;
  QtMainQueue main{clock};
  QEventLoop loop;

  // Runs the main loop until a job calls done().
  void runUntilDone() { loop.exec(); }
  void done() { loop.quit(); }
};

TEST_F(QtMainQueueTest, JobsFromAnotherThreadRunOnTheMainThreadInOrder) {
  std::vector<int> order;
  std::vector<bool> onMain;
  EXPECT_TRUE(main.isCurrent());
  std::thread producer([&] {
    EXPECT_FALSE(main.isCurrent());
    for (int i = 0; i < 100; ++i)
      main.post([&, i] {
        order.push_back(i);
        onMain.push_back(main.isCurrent());
      });
    main.sync([] {});  // returns once the main loop ran everything before it
    main.post([this] { done(); });
  });
  runUntilDone();
  producer.join();
  ASSERT_EQ(order.size(), 100u);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i], static_cast<int>(i));
    EXPECT_TRUE(onMain[i]);
  }
}

TEST_F(QtMainQueueTest, PastDeadlinesRunAtOnceAndACancelledTimerNever) {
  std::vector<int> order;
  const base::MonoTime now = clock.now();
  TimerHandle cancelled = main.postAfter(1h, [&] { order.push_back(99); });
  main.postAt(now - 1ms, [&] { order.push_back(2); });
  main.postAt(now - 5ms, [&] { order.push_back(1); });
  main.postAt(now, [&] {
    order.push_back(3);
    done();
  });
  cancelled.cancel();
  EXPECT_FALSE(cancelled.pending());
  runUntilDone();
  // All three were due when they reached the main thread, so they ran as they arrived.
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

TEST_F(QtMainQueueTest, WatchReadableCallsOnMainUntilTheSubscriptionEnds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int calls = 0;
  base::Subscription watch = main.watchReadable(fds[0], [&] {
    char byte = 0;
    EXPECT_EQ(read(fds[0], &byte, 1), 1);
    ++calls;
    done();
  });
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  runUntilDone();
  EXPECT_EQ(calls, 1);
  watch.reset();
  close(fds[0]);
  close(fds[1]);
}

// What waiting jobs and timers hold ends in stop() itself, not whenever Qt lets go of its events
// and timers: a quit relies on it to end their holders before the queues they reach.
TEST_F(QtMainQueueTest, StoppingEndsWhatWaitingJobsHoldAtOnceAndRunsNothingMore) {
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> watched = held;
  int ran = 0;
  main.post([held, &ran] { ++ran; });
  // Armed on Qt's timer before the stop: the queue runs its loop once.
  main.postAfter(1h, [held, &ran] { ++ran; });
  main.post([this] { done(); });
  runUntilDone();
  main.postAfter(1h, [held, &ran] { ++ran; });
  main.post([held, &ran] { ++ran; });
  held.reset();
  EXPECT_EQ(ran, 1);
  ASSERT_FALSE(watched.expired());

  main.stop();
  EXPECT_TRUE(watched.expired()) << "a job or a timer still holds it";
  main.post([&ran] { ++ran; });
  EXPECT_FALSE(main.postAfter(0ms, [&ran] { ++ran; }).pending());
  std::thread([&] { main.sync([&ran] { ++ran; }); }).join();  // returns without running it
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 1);
  main.stop();
}

}  // namespace
}  // namespace qel::host::runtime
