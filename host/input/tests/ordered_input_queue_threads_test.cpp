// The ordered queue under real threads: producers racing for the lock never reorder their own
// jobs. Run under ThreadSanitizer by `scripts/test --tsan`.
#include "input/OrderedInputQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "platform/linux/system/SystemClock.hpp"
#include "runtime/SerialQueue.hpp"

namespace qel::host::input {
namespace {

TEST(OrderedInputThreads, ThreeProducersKeepTheirOwnOrder) {
  constexpr int kProducers = 3;
  constexpr int kJobs = 2000;
  linux_system::SystemClock clock;
  runtime::SerialQueue inject("qelhost.inject", clock);
  OrderedInputQueue ordered(inject);

  std::vector<std::pair<int, int>> ran;  // touched only by jobs, on the inject queue
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kJobs; ++i) {
        // Odd delays too: they must not give a producer's later job a head start.
        const double delay = i % 7 == 0 ? -1.0 : i % 11 == 0 ? std::nan("") : 0.0;
        ordered.enqueue(delay, [&ran, p, i] { ran.emplace_back(p, i); });
      }
    });
  }
  for (auto& producer : producers)
    producer.join();
  std::promise<void> finished;
  ordered.enqueue(0, [&] { finished.set_value(); });
  finished.get_future().get();

  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kProducers * kJobs));
  std::vector<int> next(kProducers, 0);
  for (const auto& [producer, index] : ran) {
    EXPECT_EQ(index, next[static_cast<std::size_t>(producer)]) << "producer " << producer;
    next[static_cast<std::size_t>(producer)] = index + 1;
  }
  inject.stop();
}

// Its owner closes the queue from another thread on the way out: close() comes back only once the
// job that is running has finished, so that the job never outlives what it reaches.
TEST(OrderedInputThreads, CloseWaitsForTheRunningJob) {
  linux_system::SystemClock clock;
  runtime::SerialQueue inject("qelhost.inject", clock);
  OrderedInputQueue ordered(inject);
  std::promise<void> started, go;
  std::atomic<bool> finished{false};
  ordered.enqueue(0, [&] {
    started.set_value();
    go.get_future().wait();
    finished = true;
  });
  started.get_future().wait();
  bool finishedWhenClosed = false;
  std::thread closer([&] {
    ordered.close();
    finishedWhenClosed = finished;
  });
  go.set_value();
  closer.join();
  EXPECT_TRUE(finishedWhenClosed);
  inject.stop();
}

}  // namespace
}  // namespace qel::host::input
