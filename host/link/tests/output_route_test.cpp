// The route the main thread publishes and the network and encoder queues read.
#include "link/OutputRoute.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qel::host::link {
namespace {

TEST(SharedOutputRoute_Update, ReadersKeepTheirSnapshotAndSeeGroupChangesWhole) {
  SharedOutputRoute route;
  auto before = route.load();
  ASSERT_NE(before, nullptr);
  route.update([](OutputRoute& r) {
    r.handshakeDone = true;
    r.forceTCPVideo = true;
  });
  EXPECT_FALSE(before->handshakeDone);
  auto after = route.load();
  EXPECT_TRUE(after->handshakeDone);
  EXPECT_TRUE(after->forceTCPVideo);
  EXPECT_FALSE(after->videoSuspended);

  // A reader on another thread never sees one of a pair of fields without the other.
  route.update([](OutputRoute& r) { r.forceTCPVideo = false; });
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;
  std::thread reader([&] {
    while (!stop) {
      auto r = route.load();
      if (r->forceTCPVideo != r->videoSuspended)
        ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    const bool on = i % 2 == 0;
    route.update([on](OutputRoute& r) {
      r.forceTCPVideo = on;
      r.videoSuspended = on;
    });
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace qel::host::link
