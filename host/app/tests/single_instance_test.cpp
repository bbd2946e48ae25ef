// One running copy per user: a later start hands over to the running copy, which shows its
// window, and ends; a socket left by a copy that died is taken over; a copy that ends frees its
// place for the next; a live copy that does not answer is never replaced.
#include <sys/socket.h>
#include <sys/stat.h>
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
  // A later copy, started on a thread of its own while this one goes on, as two processes would.
  class LaterStart {
   public:
    // `parent`: the process that started it (a thread has the one this process has).
    LaterStart(const std::filesystem::path& socket, SingleInstance::Patience patience = {},
               pid_t parent = ::getppid())
        // A thread Qt knows, since the later copy may listen there.
        : m_thread(QThread::create([this, socket, patience, parent] {
            SingleInstance copy(
                socket, [] {}, patience, parent);
            m_role = copy.role();
            m_done = true;
          })) {
      m_thread->start();
    }
    // Its role, while this copy runs its event loop (`answering`) or is busy and does not.
    SingleInstance::Role role(bool answering = true) {
      const auto deadline = std::chrono::steady_clock::now() + 30s;
      while (answering && !m_done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      m_thread->wait();
      return m_role;
    }

   private:
    std::atomic<bool> m_done = false;
    SingleInstance::Role m_role = SingleInstance::Role::first;
    std::unique_ptr<QThread> m_thread;
  };
  SingleInstance::Role laterStart() { return LaterStart(socket).role(); }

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

TEST_F(SingleInstanceTest, ACopyOnItsWayOutAnswersNoMoreAndTheNextTakesItsPlaceOnceItEnds) {
  // A relaunch starts the next copy just before this one quits: the next must not hand over to
  // a copy on its way out, nor run beside it.
  auto first = std::make_unique<SingleInstance>(socket, [] {});
  ASSERT_TRUE(first->listening());
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  EXPECT_FALSE(first->listening());
  LaterStart next(socket);
  first.reset();
  EXPECT_EQ(next.role(), SingleInstance::Role::first);
}

// A copy that takes long to answer (a large file read at its start, a process stopped) is alive:
// a later start neither hands over nor takes its place, and ends.
TEST_F(SingleInstanceTest, ALiveCopyThatDoesNotAnswerIsNeverReplaced) {
  int shown = 0;
  SingleInstance first(socket, [&] { ++shown; });
  ASSERT_TRUE(first.listening());
  const auto inode = [&] {
    struct stat status {};
    return ::stat(socket.c_str(), &status) == 0 ? status.st_ino : 0;
  };
  const auto before = inode();
  ASSERT_NE(before, 0u);
  // This copy runs no event loop while the later one knocks.
  EXPECT_EQ(LaterStart(socket, {.toAnswer = 100ms}).role(false), SingleInstance::Role::refused);
  EXPECT_TRUE(first.listening());
  EXPECT_EQ(inode(), before) << "its socket is left alone";
  EXPECT_EQ(first.owner(), ::getpid());
  // Once it answers again, later starts hand over as ever.
  EXPECT_EQ(laterStart(), SingleInstance::Role::handedOver);
  EXPECT_GE(shown, 1);
}

// A relaunch starts the next copy before this one quits. Asked for its window, this copy would
// show it and answer, the next would end, and this one quit all the same: the next never asks the
// copy that started it, and takes its place once it has ended.
TEST_F(SingleInstanceTest, ACopyStartedByTheRunningOneWaitsForItToEndWithoutAskingForItsWindow) {
  int shown = 0;
  auto running = std::make_unique<SingleInstance>(socket, [&] { ++shown; });
  ASSERT_TRUE(running->listening());
  // This copy answers all along; had the next one asked, it would have been handed over.
  EXPECT_EQ(LaterStart(socket, {.toQuit = 100ms}, ::getpid()).role(),
            SingleInstance::Role::refused);
  LaterStart next(socket, {}, ::getpid());
  running.reset();
  EXPECT_EQ(next.role(), SingleInstance::Role::first);
  EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace qel::host::app
