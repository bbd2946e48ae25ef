#include "app/SingleInstance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <charconv>
#include <string>
#include <thread>

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;

// What a later start says, and what the running copy answers once it has shown the window.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "ok\n";
constexpr int kAnswerWaitMs = 3000;
// Between two knocks at a copy that holds the lock but has no socket yet or any more.
constexpr auto kKnockPause = 100ms;

// The lock file, never followed through a link (the runtime folder may fall back to the shared
// temporary folder); -1 when it cannot be made. No child process inherits it: one that outlives
// the program (adb's server) would hold the lock for it.
int openLock(const std::filesystem::path& path) {
  int fd = -1;
  do
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool tryLock(int fd) {
  int result = -1;
  do
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

// Says which process holds the lock, for a later start's message.
void writeOwner(int fd) {
  const auto text = std::to_string(::getpid()) + "\n";
  // Without it, the message names no process.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0)
    return;
}

}  // namespace

std::filesystem::path SingleInstance::defaultSocket() {
  auto folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
  if (folder.empty())
    folder = std::filesystem::temp_directory_path().string();
  return std::filesystem::path(folder) / "com.vosk.qelhost";
}

SingleInstance::SingleInstance(std::filesystem::path socket, std::function<void()> onShow,
                               Patience patience, pid_t parent)
    : m_socket(std::move(socket)), m_onShow(std::move(onShow)) {
  m_lock = openLock(m_socket.string() + ".lock");
  const bool successor = owner() == parent;
  const auto deadline =
      std::chrono::steady_clock::now() + (successor ? patience.toQuit : patience.toAnswer);
  for (;;) {
    if (!successor && handOver()) {
      m_role = Role::handedOver;
      return;
    }
    if (m_lock < 0 || tryLock(m_lock))
      break;
    // A copy is alive: starting, busy, stopped or on its way out. It is never replaced.
    if (std::chrono::steady_clock::now() >= deadline) {
      m_role = Role::refused;
      return;
    }
    std::this_thread::sleep_for(kKnockPause);
  }
  // Without a lock there is no telling a live copy from a dead one: no socket either.
  if (m_lock < 0)
    return;
  writeOwner(m_lock);
  listen();
}

SingleInstance::~SingleInstance() {
  // Closing removes the socket file, so the next start does not knock at a dead door; the lock
  // goes after it.
  if (m_server)
    m_server->close();
  if (m_lock >= 0)
    ::close(m_lock);
}

std::optional<pid_t> SingleInstance::owner() const {
  if (m_lock < 0)
    return std::nullopt;
  char text[32] = {};
  const auto read = ::pread(m_lock, text, sizeof text - 1, 0);
  pid_t pid = 0;
  if (read <= 0 || std::from_chars(text, text + read, pid).ec != std::errc() || pid <= 0)
    return std::nullopt;
  return pid;
}

bool SingleInstance::handOver() {
  QLocalSocket peer;
  peer.connectToServer(QString::fromStdString(m_socket.string()));
  if (!peer.waitForConnected(kAnswerWaitMs))
    return false;
  peer.write(kShowRequest);
  if (!peer.waitForBytesWritten(kAnswerWaitMs))
    return false;
  while (!peer.canReadLine())
    if (!peer.waitForReadyRead(kAnswerWaitMs))
      return false;
  return peer.readLine() == kShownAnswer;
}

void SingleInstance::listen() {
  m_server = std::make_unique<QLocalServer>();
  // Only this user may knock.
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  const auto name = QString::fromStdString(m_socket.string());
  if (!m_server->listen(name)) {
    // This copy holds the lock: the file is left from a copy that ended without removing it.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
      return;
  }
  // A copy on its way out (a relaunch starts the next one just before) answers no more; the
  // next copy waits for its lock.
  if (auto* application = QCoreApplication::instance())
    QObject::connect(application, &QCoreApplication::aboutToQuit, m_server.get(),
                     [this] { m_server->close(); });
  QObject::connect(m_server.get(), &QLocalServer::newConnection, [this] {
    while (auto* peer = m_server->nextPendingConnection()) {
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
        if (!peer->canReadLine())
          return;
        if (peer->readLine() == kShowRequest) {
          m_onShow();
          peer->write(kShownAnswer);
        }
        peer->disconnectFromServer();
      });
    }
  });
}

}  // namespace qel::host::app
