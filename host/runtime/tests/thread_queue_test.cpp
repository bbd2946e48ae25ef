// SerialQueue in thread mode: ordering and hand-over between real threads. No test here waits on
// time: each waits for the work itself (a future, sync), so none depends on how fast it runs.
#include "platform/linux/system/SystemClock.hpp"
#include "runtime/SerialQueue.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <future>
#include <thread>
#include <vector>

namespace qel::host::runtime {
namespace {

using namespace std::chrono_literals;

class ThreadQueue : public ::testing::Test {
 protected:
  linux_system::SystemClock clock;
  SerialQueue queue{"qelhost.network", clock};
};

TEST_F(ThreadQueue, RunsPostsInOrderOnItsOwnNamedThread) {
  std::vector<int> order;
  for (int i = 0; i < 1000; ++i)
    queue.post([&order, i] { order.push_back(i); });
  std::string threadName;
  bool current = false;
  queue.sync([&] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    threadName = name;
    current = queue.isCurrent();
  });
  ASSERT_EQ(order.size(), 1000u);
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(threadName, "qelhost.network");
  EXPECT_TRUE(current);
  EXPECT_FALSE(queue.isCurrent());
}

TEST_F(ThreadQueue, DueTimersRunInDeadlineOrder) {
  std::vector<int> order;
  std::promise<void> done;
  // The queue is held busy until all three are posted: a timer already due runs as soon as the
  // queue is free, so without the hold the first one posted could run before a later post with
  // an earlier deadline exists at all.
  std::promise<void> posted;
  queue.post([ready = posted.get_future().share()] { ready.wait(); });
  const base::MonoTime now = clock.now();
  // Deadlines already passed run as soon as possible, earliest first.
  queue.postAt(now - 1ms, [&] { order.push_back(2); });
  queue.postAt(now - 3ms, [&] { order.push_back(1); });
  queue.postAt(now, [&] {
    order.push_back(3);
    done.set_value();
  });
  posted.set_value();
  done.get_future().get();
  queue.sync([] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(ThreadQueue, TimerCancelledFromAnotherThreadNeverRuns) {
  bool ran = false;
  TimerHandle far = queue.postAfter(1h, [&] { ran = true; });
  std::thread([&] { far.cancel(); }).join();
  EXPECT_FALSE(far.pending());
  queue.stop();
  EXPECT_FALSE(ran);
}

TEST_F(ThreadQueue, StopJoinsDropsTimersAndIgnoresLaterWork) {
  std::atomic<int> ran{0};
  TimerHandle timer = queue.postAfter(1h, [&] { ++ran; });
  queue.stop();
  EXPECT_FALSE(timer.pending());
  queue.post([&] { ++ran; });
  queue.sync([&] { ++ran; });  // returns without running on a stopped queue
  queue.stop();
  EXPECT_EQ(ran.load(), 0);
}

TEST_F(ThreadQueue, WatchReadableCallsOnTheQueueAndLeavesTheDescriptorOpen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::promise<bool> called;
  bool once = false;
  base::Subscription watch = queue.watchReadable(fds[0], [&] {
    char byte = 0;
    EXPECT_EQ(read(fds[0], &byte, 1), 1);
    if (!once) {
      once = true;
      called.set_value(queue.isCurrent());
    }
  });
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_TRUE(called.get_future().get());
  watch.reset();
  queue.sync([] {});  // the watch has ended on the queue
  queue.stop();
  // Still ours: writing and reading through the pipe works.
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  char byte = 0;
  EXPECT_EQ(read(fds[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  close(fds[0]);
  close(fds[1]);
}

TEST_F(ThreadQueue, AWatchEndedBeforeItBeganNeverTouchesTheDescriptor) {
  // Made and ended within one job, its descriptor closed at once, as an owner that lives only
  // for that job does: the queue goes on.
  queue.sync([&] {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    base::Subscription watch =
        queue.watchReadable(fds[0], [] { ADD_FAILURE() << "never readable"; });
    watch.reset();
    close(fds[0]);
    close(fds[1]);
  });
  std::promise<bool> ran;
  queue.post([&] { ran.set_value(true); });
  EXPECT_TRUE(ran.get_future().get());
}

}  // namespace
}  // namespace qel::host::runtime
