// The share between the main thread and the input path under real threads: what the main thread
// assigns together, a reader on another thread never sees half of (run under ThreadSanitizer by
// `scripts/test --tsan`).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "server/ContentRectShare.hpp"

namespace qel::host::server {
namespace {

TEST(ContentRectShareThreads, AReaderSeesEachSourceWhole) {
  ContentRectShare share;
  std::atomic<bool> done{false};
  constexpr std::int32_t kRounds = 20000;

  std::thread reader([&] {
    std::int64_t torn = 0, seen = 0;
    while (!done.load()) {
      const auto values = share.snapshot();
      if (values.sourceWindow) {
        ++seen;
        // The owner, the window and its title were assigned together, and so is the flag.
        if (static_cast<std::int32_t>(values.sourceWindow->windowId) != values.sourceOwnerPID ||
            values.sourceWindow->title != std::to_string(values.sourceOwnerPID) ||
            !values.sourceWindowOnActiveSpace)
          ++torn;
      } else if (values.sourceOwnerPID != 0 && values.sourceOwnerPID % 2 == 0) {
        ++torn;  // an even owner only ever comes with its window
      }
    }
    EXPECT_EQ(torn, 0) << "of " << seen << " snapshots with a window";
  });

  for (std::int32_t i = 1; i <= kRounds; ++i) {
    if (i % 2 == 0) {
      share.setSourceWindowOnActiveSpace(false);
      share.setSourceWindow(i, {static_cast<std::uint32_t>(i), std::to_string(i)});
    } else {
      share.setSourceApp(i);
    }
    share.setContentRect({0, 0, static_cast<double>(i), static_cast<double>(i)});
    if (i % 7 == 0) {
      EXPECT_EQ(share.clearSource(), i);
    }
  }
  done = true;
  reader.join();
}

}  // namespace
}  // namespace qel::host::server
