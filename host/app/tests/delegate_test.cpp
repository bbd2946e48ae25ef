/*
 * Checks that QelhostDelegate builds its server through the factory it is given, once only,
 * whether `server()` or `applicationDidFinishLaunching()` asks first. It also checks that
 * launching wires the app windows only after the server's last start-up step. The fake windows
 * port writes into the same journal as the server world, so one ordered list shows both. The last
 * test checks that quitting only stops the USB bridge's own server.
 */
#include "app/QelhostDelegate.hpp"

#include <gtest/gtest.h>

#include "tests/support/server/ServerWorld.hpp"

namespace qel::host::app {
namespace {

// Each call is appended to the shared journal, so its order against the server's steps can be
// compared. `profiles` keeps the last library passed in, so a test can compare it with the
// server's.
class FakeAppWindows final : public ports::AppWindowsPort {
 public:
  explicit FakeAppWindows(doubles::Journal& journal) : m_journal(journal) {}
  ports::ProfileLibraryPort* profiles = nullptr;
  void setProfiles(ports::ProfileLibraryPort* library) override {
    profiles = library;
    m_journal.emplace_back("windows: profiles");
  }
  void showSetup() override { m_journal.emplace_back("windows: show setup"); }
  void showSetupIfNeeded() override { m_journal.emplace_back("windows: show setup if needed"); }

 private:
  doubles::Journal& m_journal;
};

// Adds no behaviour: the test reads and calls the `onNeedsADB` callback that the delegate stores
// on this port.
class FakeAndroidUsbMonitor final : public ports::AndroidUsbMonitorPort {};

class QelhostDelegateTest : public ::testing::Test, public testing::ServerWorld {
 protected:
  // Counts factory calls; every path must leave it at 1.
  int made = 0;
  FakeAppWindows windows{journal};
  FakeAndroidUsbMonitor android;
  // Declared after `windows` and `android`, so both exist before the delegate is built and outlive
  // it.
  QelhostDelegate delegate{[this] {
                             ++made;
                             return makeServer();
                           },
                           windows, android};
};

TEST_F(QelhostDelegateTest, OneServerIsMadeOnFirstUseWhoeverAsksFirst) {
  EXPECT_FALSE(delegate.hasServer());
  EXPECT_EQ(made, 0);
  server::ServerController& first = delegate.server();
  // A second call hands back the same object rather than a new server.
  EXPECT_EQ(&delegate.server(), &first);
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(&delegate.server(), &first);
  EXPECT_EQ(made, 1);
}

TEST_F(QelhostDelegateTest, LaunchingMakesTheServerAndWiresTheWindowsInOrder) {
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(windows.profiles, &delegate.server().profiles());
  // The windows are wired once the server has started: after its last step, the listeners.
  const auto listened = std::find(journal.begin(), journal.end(), "usb bridge start");
  ASSERT_NE(listened, journal.end());
  EXPECT_EQ(std::vector<std::string>(listened + 1, journal.end()),
            (std::vector<std::string>{"windows: profiles", "windows: show setup if needed"}));
  // Launch stores this callback; calling it must bring up the setup window directly.
  ASSERT_TRUE(android.onNeedsADB);
  android.onNeedsADB();
  EXPECT_EQ(journal.back(), "windows: show setup");
  // Cleared so the next check sees only what `onOpenSetup` adds.
  journal.clear();
  ASSERT_TRUE(delegate.server().requests().onOpenSetup)
      << "the tablet's request for the setup checklist";
  delegate.server().requests().onOpenSetup();
  EXPECT_EQ(journal, std::vector<std::string>{"windows: show setup"});
}

TEST_F(QelhostDelegateTest, QuittingOnlyStopsTheOwnAdbServer) {
  delegate.applicationDidFinishLaunching();
  journal.clear();
  delegate.applicationWillTerminate();
  // Nothing else the launch started is stopped.
  EXPECT_EQ(journal, (std::vector<std::string>{"usb bridge stop own server"}));
}

}  // namespace
}  // namespace qel::host::app
