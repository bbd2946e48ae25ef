#include "app/SingleInstance.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/linux/system/QSettingsDefaults.hpp"
#include "profiles/HostProfileStore.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;

constexpr char kSocketName[] = "com.vosk.qelhost";
// The lock in each folder of stored files; the socket's is its own name with ".lock".
constexpr char kLockName[] = "com.vosk.qelhost.lock";
// What a later start says, and what the running copy answers once it has shown the window.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "ok\n";
constexpr int kAnswerWaitMs = 3000;
// Between two knocks at a copy that holds the lock but has no socket yet or any more.
constexpr auto kKnockPause = 100ms;
// A local socket's path with its final zero.
constexpr std::size_t kSocketPathRoom = sizeof(sockaddr_un{}.sun_path);

// Why `folder` may not hold the socket and the lock; nothing when it is this account's alone.
// Whoever else may write there could put a listener that answers for this copy, or a lock that
// keeps it from starting, in their place.
std::optional<std::string> notPrivate(const std::filesystem::path& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0)
    return std::strerror(errno);
  if (S_ISLNK(status.st_mode))
    return "it is a symbolic link";
  if (!S_ISDIR(status.st_mode))
    return "it is not a folder";
  if (status.st_uid != ::getuid())
    return "it belongs to another account (uid " + std::to_string(status.st_uid) + ")";
  if (const auto mode = status.st_mode & 0777; mode != 0700) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return std::string("its mode is ") + text + ", not 0700 (this account's alone)";
  }
  return std::nullopt;
}

// An absolute path from the environment; XDG says to ignore relative ones.
std::optional<std::filesystem::path> absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/')
    return std::nullopt;
  return std::filesystem::path(value);
}

// The session's runtime folder, where it is this account's alone: su, ssh and cron starts have
// none, or one of the account they came from.
std::optional<std::filesystem::path> runtimeFolder() {
  auto folder = absoluteVariable("XDG_RUNTIME_DIR");
  if (!folder || notPrivate(*folder))
    return std::nullopt;
  return folder;
}

// "qelhost" in the account's cache folder, made for this account alone if missing. Never the
// shared temporary folder, where another account may have made the place first.
std::expected<std::filesystem::path, std::string> ownFolder() {
  auto cache = absoluteVariable("XDG_CACHE_HOME");
  if (!cache) {
    auto home = absoluteVariable("HOME");
    if (!home)
      if (const auto* account = ::getpwuid(::getuid()); account && account->pw_dir[0] == '/')
        home = account->pw_dir;
    if (!home)
      return std::unexpected("no home folder to keep the lock and the socket in");
    cache = *home / ".cache";
  }
  const auto folder = *cache / "qelhost";
  std::error_code error;
  std::filesystem::create_directories(*cache, error);
  if (!error && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    error.assign(errno, std::generic_category());
  if (error)
    return std::unexpected("cannot make the folder " + folder.string() +
                           " for the lock and the socket: " + error.message());
  if (const auto reason = notPrivate(folder))
    return std::unexpected("will not keep the lock and the socket in " + folder.string() + ": " +
                           *reason);
  return folder;
}

// What the system answers where this account may not write (EPERM is left out: a container's
// filter may answer it for a call it does not know).
bool deniesWriting(int error) {
  return error == EACCES || error == EROFS;
}

// Why this account cannot make files in `folder`, made if missing; none when it can. Such a folder
// needs no lock: no copy of this account can write there either. Another account's folder is no
// such folder: its lock decides, as a lock anywhere does. Fails, naming the folder and the
// system's reason, where the folder cannot be made for another reason (something else in its
// place).
std::expected<std::optional<std::string>, std::string> whyUnwritable(
    const std::filesystem::path& folder) {
  if (const auto made = platform::ensureFolder(folder); !made) {
    if (deniesWriting(made.error().value()))
      return "it cannot be made (" + made.error().message() + ")";
    return std::unexpected("cannot make the folder " + folder.string() + ": " +
                           made.error().message());
  }
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || status.st_uid != ::geteuid())
    return std::nullopt;
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    if (const int error = errno; deniesWriting(error))
      return std::string("this account may not write into it (") + std::strerror(error) + ")";
  }
  return std::nullopt;
}

// The lock file, never followed through a link. No child process inherits it: one that outlives
// the program (adb's server) would hold the lock for it.
std::expected<int, std::string> openLock(const std::filesystem::path& path) {
  int fd = -1;
  do
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0)
    return fd;
  const int error = errno;
  struct stat status {};
  const bool link =
      error == ELOOP && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
  return std::unexpected("cannot open the lock file " + path.string() + ": " +
                         (link ? "Is a symbolic link" : std::strerror(error)));
}

// 0 once locked, EWOULDBLOCK while another holds it, or what else went wrong.
int tryLock(int fd) {
  int result = -1;
  do
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// Says which process holds the lock, for a later start's message.
void writeOwner(int fd) {
  const auto text = std::to_string(::getpid()) + "\n";
  // Without it, the message names no process.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0)
    return;
}

// The process a copy wrote into the lock file it holds.
std::optional<pid_t> ownerIn(int lock) {
  char text[32] = {};
  const auto read = ::pread(lock, text, sizeof text - 1, 0);
  pid_t pid = 0;
  if (read <= 0 || std::from_chars(text, text + read, pid).ec != std::errc() || pid <= 0)
    return std::nullopt;
  return pid;
}

// Whether the process at the other end of `peer` runs as this account. Only such a copy is one of
// this user's: another account may listen, or knock, where this user's copies meet (root may
// open any socket; a place in a shared folder may be another's).
bool isThisAccount(const QLocalSocket& peer) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  const auto fd = peer.socketDescriptor();
  return fd >= 0 &&
         ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::getuid();
}

}  // namespace

std::expected<std::filesystem::path, std::string> SingleInstance::defaultSocket() {
  if (const auto folder = runtimeFolder())
    return *folder / kSocketName;
  auto folder = ownFolder();
  if (!folder)
    return std::unexpected(folder.error());
  return *folder / kSocketName;
}

std::vector<std::filesystem::path> SingleInstance::storedFileFolders(platform::AppPaths& paths) {
  std::vector<std::filesystem::path> folders{profiles::defaultProfilesPath(paths).parent_path()};
  // Without a settings file the settings live in memory, and nothing of them is written.
  if (const auto settings = linux_system::defaultsFile(paths))
    folders.push_back(settings->parent_path());
  return folders;
}

SingleInstance::SingleInstance(std::expected<std::filesystem::path, std::string> socket,
                               std::vector<std::filesystem::path> guarded,
                               std::function<void()> onShow, Patience patience, pid_t parent)
    : m_onShow(std::move(onShow)) {
  if (!socket) {
    fail(socket.error());
    return;
  }
  m_socket = std::move(*socket);
  // Qt would not listen there, and later starts could not knock.
  if (m_socket.native().size() >= kSocketPathRoom) {
    fail("the socket path " + m_socket.string() + " is too long for a local socket (" +
         std::to_string(m_socket.native().size()) + " bytes, at most " +
         std::to_string(kSocketPathRoom - 1) + ")");
    return;
  }
  // Without the locks there is no telling whether another copy runs.
  std::vector<std::filesystem::path> files{m_socket.string() + ".lock"};
  for (const auto& folder : guarded) {
    if (std::ranges::any_of(m_unwritable,
                            [&](const auto& known) { return known.folder == folder; }))
      continue;
    auto unwritable = whyUnwritable(folder);
    if (!unwritable) {
      fail(unwritable.error());
      return;
    }
    if (*unwritable)
      m_unwritable.push_back({folder, std::move(**unwritable)});
    else
      files.push_back(folder / kLockName);
  }
  if (!openLocks(files))
    return;
  bool successor = false;
  for (const auto& lock : m_locks)
    successor = successor || ownerIn(lock.fd) == parent;
  const auto deadline =
      std::chrono::steady_clock::now() + (successor ? patience.toQuit : patience.toAnswer);
  for (;;) {
    if (!successor && handOver(deadline)) {
      m_role = Role::handedOver;
      return;
    }
    const int locked = tryLockAll();
    if (locked == 0)
      break;
    if (locked != EWOULDBLOCK) {
      fail("cannot lock the lock file " + m_locks[m_holder].file.string() + ": " +
           std::strerror(locked));
      return;
    }
    // A copy is alive: starting, busy, stopped or on its way out. It is never replaced.
    if (std::chrono::steady_clock::now() >= deadline) {
      m_role = Role::refused;
      return;
    }
    std::this_thread::sleep_for(kKnockPause);
  }
  for (const auto& lock : m_locks)
    writeOwner(lock.fd);
  listen();
}

SingleInstance::~SingleInstance() {
  // Closing removes the socket file, so the next start does not knock at a dead door; the locks
  // go after it.
  if (m_server)
    m_server->close();
  for (const auto& lock : m_locks)
    ::close(lock.fd);
}

bool SingleInstance::openLocks(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    auto fd = openLock(file);
    if (!fd) {
      fail(fd.error());
      return false;
    }
    // One file named twice (the settings kept beside the profiles) would lock out this very
    // start: a second lock on it is refused like another copy's.
    struct stat status {};
    const bool named =
        ::fstat(*fd, &status) == 0 && std::ranges::any_of(m_locks, [&](const Lock& lock) {
          struct stat other {};
          return ::fstat(lock.fd, &other) == 0 && other.st_dev == status.st_dev &&
                 other.st_ino == status.st_ino;
        });
    if (named)
      ::close(*fd);
    else
      m_locks.push_back({file, *fd});
  }
  return true;
}

int SingleInstance::tryLockAll() {
  for (std::size_t i = 0; i < m_locks.size(); ++i) {
    if (const int refused = tryLock(m_locks[i].fd); refused != 0) {
      // Holding some would keep out the copy that holds the rest, or a start that would take
      // them all next.
      for (std::size_t taken = 0; taken < i; ++taken)
        ::flock(m_locks[taken].fd, LOCK_UN);
      m_holder = i;
      return refused;
    }
  }
  return 0;
}

std::optional<pid_t> SingleInstance::owner() const {
  if (m_locks.empty())
    return std::nullopt;
  return ownerIn(m_locks[m_holder].fd);
}

void SingleInstance::fail(std::string why) {
  m_role = Role::failed;
  m_failure = std::move(why);
}

bool SingleInstance::handOver(std::chrono::steady_clock::time_point deadline) {
  // Every wait also ends with the start's patience: a copy that trickles its answer a byte at a
  // time would otherwise hold the start for as long as it goes on.
  const auto wait = [deadline] {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, kAnswerWaitMs));
  };
  QLocalSocket peer;
  peer.connectToServer(QString::fromStdString(m_socket.string()));
  if (!peer.waitForConnected(wait()) || !isThisAccount(peer))
    return false;
  m_metAtSocket = true;
  peer.write(kShowRequest);
  if (!peer.waitForBytesWritten(wait()))
    return false;
  while (!peer.canReadLine())
    if (!peer.waitForReadyRead(wait()))
      return false;
  return peer.readLine() == kShownAnswer;
}

void SingleInstance::listen() {
  m_server = std::make_unique<QLocalServer>();
  // Only this user may knock.
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  const auto name = QString::fromStdString(m_socket.string());
  if (!m_server->listen(name)) {
    // This copy holds the lock: the file is left from a copy that ended without removing it, or
    // another account's listener that no start of this user's believes.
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
      if (!isThisAccount(*peer)) {
        peer->disconnectFromServer();
        continue;
      }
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
