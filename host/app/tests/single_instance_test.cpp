// One running copy per user: a later start hands over to the running copy, which shows its
// window, and ends; a socket left by a copy that died is taken over; a copy that ends frees its
// place for the next.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include "TempHome.hpp"
#include "app/SingleInstance.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "single_instance_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
  }
  // Starts a later copy on a thread of its own while this one runs its event loop, as two
  // processes would; its role.
  SingleInstance::Role laterStart() {
    std::atomic<bool> done = false;
    SingleInstance::Role role = SingleInstance::Role::first;
    // A thread Qt knows, since the later copy may listen there.
    std::unique_ptr<QThread> later(QThread::create([&] {
      SingleInstance copy(socket, [] {});
      role = copy.role();
      done = true;
    }));
    later->start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    later->wait();
    return role;
  }

  testing::TempHome home;
  std::filesystem::path socket = home.root() / "runtime" / "com.vosk.qelhost";
};

TEST_F(SingleInstanceTest, TheSocketLivesInTheUsersRuntimeFolder) {
  EXPECT_EQ(SingleInstance::defaultSocket(), socket);
}

TEST_F(SingleInstanceTest, ALaterStartAsksTheRunningCopyToShowItsWindow) {
  int shown = 0;
  SingleInstance first(socket, [&] { ++shown; });
  ASSERT_EQ(first.role(), SingleInstance::Role::first);
  ASSERT_TRUE(first.listening());
  EXPECT_EQ(laterStart(), SingleInstance::Role::handedOver);
  EXPECT_EQ(laterStart(), SingleInstance::Role::handedOver);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(QFileInfo(QString::fromStdString(socket.string())).permissions() &
                (QFileDevice::ReadOther | QFileDevice::WriteOther),
            0)
      << "other users may not knock";
}

TEST_F(SingleInstanceTest, ASocketLeftByACopyThatDiedIsTakenOver) {
  // Bound and closed without removing it, as a copy that was killed leaves it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(socket));

  int shown = 0;
  SingleInstance next(socket, [&] { ++shown; });
  EXPECT_EQ(next.role(), SingleInstance::Role::first);
  EXPECT_TRUE(next.listening());
  EXPECT_EQ(laterStart(), SingleInstance::Role::handedOver);
  EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, ACopyThatEndsLeavesThePlaceToTheNext) {
  {
    SingleInstance first(socket, [] {});
    ASSERT_TRUE(first.listening());
  }
  EXPECT_FALSE(std::filesystem::exists(socket));
  SingleInstance next(socket, [] {});
  EXPECT_EQ(next.role(), SingleInstance::Role::first);
  EXPECT_TRUE(next.listening());
}

TEST_F(SingleInstanceTest, ACopyThatQuitsStopsAnsweringAtOnce) {
  // A relaunch starts the next copy just before this one quits: the next must not hand over to
  // a copy on its way out.
  SingleInstance first(socket, [] {});
  ASSERT_TRUE(first.listening());
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  EXPECT_FALSE(first.listening());
  EXPECT_EQ(laterStart(), SingleInstance::Role::first);
}

}  // namespace
}  // namespace qel::host::app
