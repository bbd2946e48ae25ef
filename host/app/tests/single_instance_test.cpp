// One running copy per user: a later start hands over to the running copy, which shows its
// window, and ends; a socket left by a copy that died is taken over; a copy that ends frees its
// place for the next; a live copy that does not answer is never replaced. The place is this
// user's alone: a lock that cannot be had refuses the start, and another account's answer is no
// answer.
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "TempHome.hpp"
#include "app/SingleInstance.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;

// The account that stands for another user. Only root can act as it or give it a folder.
constexpr uid_t kNobody = 65534;

// Why a test that needs another account cannot have one here; none when it can.
std::optional<std::string> noOtherAccount() {
  if (::geteuid() == 0)
    return std::nullopt;
  return "needs another account (uid 65534), which only root can act as or give a folder to; "
         "it runs in full as root, as CI runs it";
}

// Writes from a child process, which has nowhere to say that it could not.
void tell(int fd, const char* text) {
  if (::write(fd, text, std::strlen(text)) < 0)
    return;
}

sockaddr_un addressOf(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A process of another account running `body`, which may only make system calls (this process
// has threads). It ends with this object, by its pid.
class OtherAccount {
 public:
  // `body` tells how it went through `report`, one byte.
  explicit OtherAccount(const std::function<void(int report)>& body) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ends[0]);
      if (::syscall(SYS_setgid, kNobody) != 0 || ::syscall(SYS_setuid, kNobody) != 0)
        ::_exit(1);
      body(ends[1]);
      ::_exit(0);
    }
    ::close(ends[1]);
    m_report = ends[0];
  }
  ~OtherAccount() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_report >= 0)
      ::close(m_report);
  }
  OtherAccount(const OtherAccount&) = delete;
  OtherAccount& operator=(const OtherAccount&) = delete;

  // Its report, once it has one, while this process runs its event loop; none if it ends first
  // or takes too long.
  std::optional<char> report() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (m_report >= 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{.fd = m_report, .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, 10) == 1) {
        char byte = 0;
        if (::read(m_report, &byte, 1) == 1)
          return byte;
        return std::nullopt;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return std::nullopt;
  }

 private:
  pid_t m_pid = -1;
  int m_report = -1;
};

// Another account's program listening at `socket`, which answers "ok" to anything: what a later
// start used to believe.
class OtherAccountsListener {
 public:
  explicit OtherAccountsListener(const std::filesystem::path& socket)
      : m_process([address = addressOf(socket)](int report) {
          const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
          if (::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
              ::listen(server, 8) != 0) {
            tell(report, "n");
            return;
          }
          tell(report, "y");
          for (;;) {
            const int peer = ::accept(server, nullptr, nullptr);
            // Whatever was asked.
            char request[16];
            if (::read(peer, request, sizeof request) >= 0)
              tell(peer, "ok\n");
            ::close(peer);
          }
        }) {}
  bool listening() { return m_process.report() == 'y'; }

 private:
  OtherAccount m_process;
};

// Another account knocking at `socket` as a later start does: whether it was answered "ok".
bool otherAccountKnocks(const std::filesystem::path& socket) {
  OtherAccount knocker([address = addressOf(socket)](int report) {
    const int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      tell(report, "c");
      return;
    }
    tell(peer, "show\n");
    char answer[4] = {};
    std::size_t got = 0;
    pollfd readable{.fd = peer, .events = POLLIN, .revents = 0};
    while (got < 3 && ::poll(&readable, 1, 5000) == 1) {
      const auto read = ::read(peer, answer + got, 3 - got);
      if (read <= 0)
        break;
      got += static_cast<std::size_t>(read);
    }
    tell(report, std::strncmp(answer, "ok\n", 3) == 0 ? "y" : "n");
  });
  const auto report = knocker.report();
  EXPECT_TRUE(report == 'y' || report == 'n') << "it could not knock";
  return report == 'y';
}

// The place defaultSocket() chose, or why none, for a readable comparison.
std::string placeOf(const std::expected<std::filesystem::path, std::string>& where) {
  return where ? where->string() : "no place: " + where.error();
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

uid_t ownerOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

void makeFolder(const std::filesystem::path& path, mode_t mode, uid_t owner = ::getuid()) {
  std::filesystem::create_directories(path);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  ASSERT_EQ(::chown(path.c_str(), owner, owner == ::getuid() ? ::getgid() : owner), 0);
}

// While it lives, this thread, and every thread it starts meanwhile, is bound by file permissions
// as every account but root is: a folder this account may not write proves nothing to root, which
// writes anyway. Capabilities are a thread's own; nothing else of the test process changes.
class BoundByPermissions {
 public:
  BoundByPermissions() {
    if (::geteuid() != 0 || !capabilities(SYS_capget, m_before))
      return;
    auto bound = m_before;
    // Those that let root past a file's permissions.
    constexpr unsigned kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    for (const unsigned capability : kOverrides)
      bound[capability / 32].effective &= ~(1u << (capability % 32));
    m_bound = capabilities(SYS_capset, bound);
  }
  ~BoundByPermissions() {
    if (m_bound)
      capabilities(SYS_capset, m_before);
  }
  BoundByPermissions(const BoundByPermissions&) = delete;
  BoundByPermissions& operator=(const BoundByPermissions&) = delete;

 private:
  using Sets = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;
  static bool capabilities(long call, Sets& sets) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(call, &header, sets.data()) == 0;
  }
  Sets m_before{};
  bool m_bound = false;
};

// A running copy of this account that holds the socket's lock and answers at the socket, but
// never finishes its answer: a byte every 200 ms, never the end of the line, for 20 s.
class TricklingCopy {
 public:
  explicit TricklingCopy(const std::filesystem::path& socket)
      : m_socket(socket),
        m_lock(::open((socket.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)),
        m_listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const auto pid = std::to_string(::getpid()) + "\n";
    const auto address = addressOf(socket);
    m_ready =
        m_lock >= 0 && ::flock(m_lock, LOCK_EX | LOCK_NB) == 0 &&
        ::pwrite(m_lock, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size()) &&
        ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(m_listener, 8) == 0;
    if (m_ready)
      m_thread = std::thread([this] { trickle(); });
  }
  ~TricklingCopy() {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
    ::close(m_listener);
    ::unlink(m_socket.c_str());
    ::close(m_lock);
  }
  TricklingCopy(const TricklingCopy&) = delete;
  TricklingCopy& operator=(const TricklingCopy&) = delete;

  bool ready() const { return m_ready; }

 private:
  void trickle() {
    std::vector<int> peers;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!m_stop && std::chrono::steady_clock::now() < end) {
      pollfd knock{.fd = m_listener, .events = POLLIN, .revents = 0};
      if (::poll(&knock, 1, 200) == 1) {
        if (const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC); peer >= 0)
          peers.push_back(peer);
      }
      // One that has gone is no matter.
      for (const int peer : peers)
        ::send(peer, "o", 1, MSG_NOSIGNAL);
    }
    for (const int peer : peers)
      ::close(peer);
  }

  std::filesystem::path m_socket;
  int m_lock;
  int m_listener;
  bool m_ready = false;
  std::atomic<bool> m_stop = false;
  std::thread m_thread;
};

// An environment variable set (or unset, with no value) while the object lives.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* before = std::getenv(name))
      m_before = before;
    set(value);
  }
  ~EnvironmentVariable() { set(m_before); }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(m_name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }
  std::string m_name;
  std::optional<std::string> m_before;
};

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
               pid_t parent = ::getppid(), std::vector<std::filesystem::path> guarded = {})
        // A thread Qt knows, since the later copy may listen there.
        : m_thread(QThread::create([this, socket, patience, parent, guarded] {
            SingleInstance copy(
                socket, guarded, [] {}, patience, parent);
            m_role = copy.role();
            m_metAtSocket = copy.metAtSocket();
            m_owner = copy.owner();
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
    // Once it has its role.
    bool metAtSocket() const { return m_metAtSocket; }
    std::optional<pid_t> owner() const { return m_owner; }

   private:
    std::atomic<bool> m_done = false;
    SingleInstance::Role m_role = SingleInstance::Role::first;
    bool m_metAtSocket = false;
    std::optional<pid_t> m_owner;
    std::unique_ptr<QThread> m_thread;
  };
  SingleInstance::Role laterStart() { return LaterStart(socket).role(); }

  // A folder that other accounts may reach, as the shared temporary folder is; this test's tree
  // is open to them for it.
  std::filesystem::path sharedFolder() {
    ::chmod(home.root().c_str(), 0711);
    const auto shared = home.root() / "tmp";
    makeFolder(shared, 01777);
    return shared;
  }

  // A row of a table that needs another account is left out where there is none (`what` is
  // noted); once the rest has passed, the test ends skipped, naming the rows left out.
  bool leftOut(const char* what, bool needsAnotherAccount) {
    if (!needsAnotherAccount || !noOtherAccount())
      return false;
    m_leftOut += m_leftOut.empty() ? what : std::string(", ") + what;
    return true;
  }
  void TearDown() override {
    if (!m_leftOut.empty() && !HasFailure())
      GTEST_SKIP() << "left out (" << m_leftOut << "): " << *noOtherAccount();
  }

  testing::TempHome home;
  std::filesystem::path socket = home.root() / "runtime" / "com.vosk.qelhost";
  // Where the socket goes when the runtime folder is missing or not this user's alone.
  std::filesystem::path ownFolderSocket = home.cache() / "qelhost" / "com.vosk.qelhost";

 private:
  std::string m_leftOut;
};

TEST_F(SingleInstanceTest, TheSocketLivesInTheUsersRuntimeFolder) {
  EXPECT_EQ(placeOf(SingleInstance::defaultSocket()), socket.string());
  EXPECT_FALSE(std::filesystem::exists(ownFolderSocket.parent_path()));
}

// Without a runtime folder of this user's alone (su, ssh or cron starts, a variable left from
// another account), the socket and the lock go to a folder of this user's own, made for them;
// never to the shared temporary folder, where another account may have been first.
TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderTheSocketLivesInAFolderOfTheUsersOwn) {
  using Home = testing::TempHome;
  const auto runtimeOf = [](const Home& tree) { return tree.root() / "runtime"; };
  const struct {
    const char* what;
    std::function<void(const Home&)> arrange;
    bool anotherAccount = false;
  } cases[] = {
      {"no runtime folder", [](const Home&) { ::unsetenv("XDG_RUNTIME_DIR"); }},
      {"an empty variable", [](const Home&) { ::setenv("XDG_RUNTIME_DIR", "", 1); }},
      {"a relative path", [](const Home&) { ::setenv("XDG_RUNTIME_DIR", "runtime", 1); }},
      {"a folder that is not there",
       [&](const Home& tree) { std::filesystem::remove(runtimeOf(tree)); }},
      {"a folder open to all", [&](const Home& tree) { makeFolder(runtimeOf(tree), 0777); }},
      {"a folder others may read", [&](const Home& tree) { makeFolder(runtimeOf(tree), 0750); }},
      {"another account's folder",
       [&](const Home& tree) { makeFolder(runtimeOf(tree), 0700, kNobody); }, true},
      {"a file",
       [&](const Home& tree) {
         std::filesystem::remove(runtimeOf(tree));
         std::ofstream(runtimeOf(tree)).put('x');
       }},
      {"a link to a private folder",
       [&](const Home& tree) {
         std::filesystem::remove(runtimeOf(tree));
         makeFolder(tree.root() / "private", 0700);
         std::filesystem::create_directory_symlink(tree.root() / "private", runtimeOf(tree));
       }},
      {"no cache folder named, only the home folder",
       [](const Home&) {
         ::unsetenv("XDG_RUNTIME_DIR");
         ::unsetenv("XDG_CACHE_HOME");
       }},
      {"a relative cache folder",
       [](const Home&) {
         ::unsetenv("XDG_RUNTIME_DIR");
         ::setenv("XDG_CACHE_HOME", "cache", 1);
       }},
  };
  for (const auto& [what, arrange, anotherAccount] : cases) {
    if (leftOut(what, anotherAccount))
      continue;
    SCOPED_TRACE(what);
    // Each case spoils a runtime folder of its own.
    Home fresh;
    arrange(fresh);
    const auto expected = fresh.cache() / "qelhost" / "com.vosk.qelhost";

    EXPECT_EQ(placeOf(SingleInstance::defaultSocket()), expected.string());
    const auto folder = expected.parent_path();
    EXPECT_EQ(ownerOf(folder), ::getuid());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_NE(folder.parent_path(), std::filesystem::temp_directory_path());
    SingleInstance copy(SingleInstance::defaultSocket(), {}, [] {});
    EXPECT_EQ(copy.role(), SingleInstance::Role::first) << copy.failure();
    EXPECT_TRUE(copy.listening());
  }
}

// A folder of the user's own that another account made, or that others may open, is never used:
// the start says which folder and why, and ends.
TEST_F(SingleInstanceTest, AnOwnFolderThatIsNotTheUsersAloneRefusesTheStart) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const auto folder = ownFolderSocket.parent_path();
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* reason;
    bool anotherAccount = false;
  } cases[] = {
      {"another account's folder", [&] { makeFolder(folder, 0700, kNobody); }, "another account",
       true},
      {"a folder others may write to", [&] { makeFolder(folder, 0777); }, "0777"},
      {"a folder others may read", [&] { makeFolder(folder, 0750); }, "0750"},
      {"a link to a private folder",
       [&] {
         makeFolder(home.root() / "private", 0700);
         std::filesystem::create_directories(home.cache());
         std::filesystem::create_directory_symlink(home.root() / "private", folder);
       },
       "symbolic link"},
      {"a file",
       [&] {
         std::filesystem::create_directories(home.cache());
         std::ofstream(folder).put('x');
       },
       "not a folder"},
      {"a cache folder that cannot be made",
       [&] {
         std::filesystem::create_directories(home.home());
         std::ofstream(home.cache()).put('x');
       },
       "Not a directory"},
  };
  for (const auto& [what, arrange, reason, anotherAccount] : cases) {
    if (leftOut(what, anotherAccount))
      continue;
    SCOPED_TRACE(what);
    std::filesystem::remove_all(home.cache());
    std::filesystem::remove_all(home.root() / "private");
    arrange();
    const auto where = SingleInstance::defaultSocket();
    ASSERT_FALSE(where.has_value()) << *where;
    EXPECT_NE(where.error().find(folder.string()), std::string::npos) << where.error();
    EXPECT_NE(where.error().find(reason), std::string::npos) << where.error();
    SingleInstance copy(where, {}, [] {});
    EXPECT_EQ(copy.role(), SingleInstance::Role::failed);
    EXPECT_EQ(copy.failure(), where.error());
    EXPECT_FALSE(copy.listening());
  }
}

// A copy without its lock cannot tell whether another runs, and two copies would overwrite each
// other's profiles: every start refuses, naming the file (or the folder it could not make) and
// why. A folder that this account merely may not write is no such case (see below), but a lock
// it may not open in a folder it may write, and another account's folder, are.
TEST_F(SingleInstanceTest, ALockFileThatCannotBeHadRefusesEveryStart) {
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path& lock)> arrange;
    const char* reason;
    // Whether the failure names the lock's folder rather than the lock.
    bool namesFolder = false;
    bool anotherAccount = false;
  } cases[] = {
      {"a folder", [](const auto& lock) { std::filesystem::create_directory(lock); },
       "Is a directory"},
      {"a link to a file",
       [&](const auto& lock) {
         std::ofstream(home.root() / "target").put('x');
         std::filesystem::create_symlink(home.root() / "target", lock);
       },
       "symbolic link"},
      {"a link to nothing",
       [&](const auto& lock) { std::filesystem::create_symlink(home.root() / "nowhere", lock); },
       "symbolic link"},
      {"a lock file this account may not open",
       [](const auto& lock) {
         std::ofstream(lock).put('1');
         std::filesystem::permissions(lock, std::filesystem::perms::none);
       },
       "Permission denied"},
      {"a file in the folder's place",
       [](const auto& lock) {
         std::filesystem::remove_all(lock.parent_path());
         std::ofstream(lock.parent_path()).put('x');
       },
       "Not a directory", true},
      {"another account's folder",
       [](const auto& lock) { makeFolder(lock.parent_path(), 0755, kNobody); }, "Permission denied",
       false, true},
  };
  for (const auto& [what, arrange, reason, namesFolder, anotherAccount] : cases) {
    if (leftOut(what, anotherAccount))
      continue;
    // Beside the socket, and among the files a copy writes.
    for (const bool guarded : {false, true}) {
      SCOPED_TRACE(std::string(what) +
                   (guarded ? " among the stored files" : " beside the socket"));
      const auto folder = home.root() / what / (guarded ? "stored" : "runtime");
      const auto place = home.root() / what / "runtime" / "com.vosk.qelhost";
      const auto lock = folder / "com.vosk.qelhost.lock";
      std::filesystem::create_directories(folder);
      std::filesystem::create_directories(place.parent_path());
      arrange(lock);
      const std::vector<std::filesystem::path> stored{home.root() / what / "stored"};

      {
        BoundByPermissions bound;
        SingleInstance first(place, stored, [] {});
        EXPECT_EQ(first.role(), SingleInstance::Role::failed);
        EXPECT_FALSE(first.listening());
        const auto named = (namesFolder && guarded ? folder : lock).string();
        EXPECT_NE(first.failure().find(named), std::string::npos) << first.failure();
        EXPECT_NE(first.failure().find(reason), std::string::npos) << first.failure();
        EXPECT_EQ(LaterStart(place, {}, ::getppid(), stored).role(), SingleInstance::Role::failed)
            << "never two running";
        EXPECT_FALSE(std::filesystem::exists(place));
      }
      std::filesystem::remove_all(home.root() / what);
    }
  }
  EXPECT_EQ(std::filesystem::file_size(home.root() / "target"), 1u) << "nothing written through";
}

// The socket's place follows the session, but the profiles and the settings are where they are
// for every start of the account: two starts that would write one of them meet at its folder's
// lock, wherever each one's socket is. The later start cannot reach the running copy's socket,
// and says so; it never runs beside it. A folder this account cannot write (or make) needs no
// lock, since no copy writes there: the start runs without it and says that nothing is saved
// there, and the locks that remain keep the later start out.
TEST_F(SingleInstanceTest, StartsThatWriteTheSameFilesMeetWhereverTheirSocketsAre) {
  const auto data = home.data() / "Qelhost", settings = home.config() / "Qelhost";
  const auto elsewhere = home.root() / "elsewhere", shut = home.root() / "shut";
  makeFolder(home.root() / "linked", 0700);
  std::filesystem::create_directory_symlink(data, home.root() / "linked" / "Qelhost");
  const struct {
    const char* what;
    std::vector<std::filesystem::path> first, later;
    bool meet;
    // A folder made and shut (mode 0555) for the row, and the folder then kept without a lock.
    std::optional<std::filesystem::path> shut = {}, unwritable = {};
  } cases[] = {
      {"the same files", {data, settings}, {data, settings}, true},
      {"the same profiles, other settings", {data, settings}, {data, elsewhere / "s"}, true},
      {"the same settings, other profiles", {data, settings}, {elsewhere / "d", settings}, true},
      {"the profiles' folder through a link", {data}, {home.root() / "linked" / "Qelhost"}, true},
      {"the settings kept beside the profiles", {data, data}, {data}, true},
      {"other files altogether", {data, settings}, {elsewhere / "d", elsewhere / "s"}, false},
      {"the settings folder unwritable",
       {data, settings},
       {data, settings},
       true,
       settings,
       settings},
      {"the profiles folder unwritable", {data, settings}, {data, settings}, true, data, data},
      {"the settings folder's parent unwritable",
       {data, shut / "Qelhost"},
       {data, shut / "Qelhost"},
       true,
       shut,
       shut / "Qelhost"},
  };
  // A session's runtime folder and the account's own folder.
  const auto later = ownFolderSocket;
  makeFolder(later.parent_path(), 0700);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.shut)
      makeFolder(*c.shut, 0555);
    std::vector<std::filesystem::path> unwritable;
    {
      BoundByPermissions bound;
      int shown = 0;
      SingleInstance first(socket, c.first, [&] { ++shown; });
      ASSERT_EQ(first.role(), SingleInstance::Role::first) << first.failure();
      for (const auto& [folder, reason] : first.unwritableFolders()) {
        unwritable.push_back(folder);
        EXPECT_NE(reason.find("Permission denied"), std::string::npos) << reason;
      }
      for (const auto& folder : c.first) {
        if (folder != c.unwritable) {
          EXPECT_TRUE(std::filesystem::exists(folder / "com.vosk.qelhost.lock")) << "made for it";
        }
      }
      LaterStart next(later, {.toAnswer = 300ms}, ::getppid(), c.later);
      EXPECT_EQ(next.role(), c.meet ? SingleInstance::Role::refused : SingleInstance::Role::first);
      if (c.meet) {
        EXPECT_FALSE(next.metAtSocket());
        EXPECT_EQ(next.owner(), ::getpid()) << "it names the running copy";
      }
      EXPECT_EQ(shown, 0);
      EXPECT_TRUE(first.listening());
    }
    EXPECT_EQ(unwritable,
              c.unwritable ? std::vector{*c.unwritable} : std::vector<std::filesystem::path>{});
    if (c.shut) {
      ASSERT_EQ(::chmod(c.shut->c_str(), 0700), 0);
    }
  }
}

TEST_F(SingleInstanceTest, ASocketPathTooLongForALocalSocketRefusesTheStart) {
  // sockaddr_un holds 108 bytes with the final zero.
  const auto place = home.root() / std::string(60, 'f') / std::string(60, 's');
  std::filesystem::create_directories(place.parent_path());
  SingleInstance copy(place, {}, [] {});
  EXPECT_EQ(copy.role(), SingleInstance::Role::failed);
  EXPECT_NE(copy.failure().find(place.string()), std::string::npos) << copy.failure();
  EXPECT_NE(copy.failure().find("too long"), std::string::npos) << copy.failure();
  EXPECT_FALSE(std::filesystem::exists(place.string() + ".lock"));
}

// Another account's program answering "ok" at the place is not a running copy of this user's: the
// start is not handed over to it, and runs.
TEST_F(SingleInstanceTest, AnAnswerFromAnotherAccountIsNoAnswer) {
  if (const auto none = noOtherAccount())
    GTEST_SKIP() << *none;
  const auto place = sharedFolder() / "com.vosk.qelhost";
  OtherAccountsListener other(place);
  ASSERT_TRUE(other.listening());

  int shown = 0;
  SingleInstance copy(place, {}, [&] { ++shown; });
  EXPECT_EQ(copy.role(), SingleInstance::Role::first);
  EXPECT_TRUE(copy.listening());
  EXPECT_EQ(LaterStart(place).role(), SingleInstance::Role::handedOver);
  EXPECT_EQ(shown, 1);
}

// Where XDG_RUNTIME_DIR is unset and another account made Qt's runtime folder in the shared
// temporary folder first, the start used to meet at the temporary folder itself, and believed
// whatever answered there.
TEST_F(SingleInstanceTest,
       WithoutARuntimeFolderAnotherAccountsListenerInTheTemporaryFolderIsNotMet) {
  if (const auto none = noOtherAccount())
    GTEST_SKIP() << *none;
  const auto shared = sharedFolder();
  EnvironmentVariable temporaryFolder("TMPDIR", shared.string());
  ::unsetenv("XDG_RUNTIME_DIR");
  const auto* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  makeFolder(shared / (std::string("runtime-") + account->pw_name), 0700, kNobody);
  OtherAccountsListener other(shared / "com.vosk.qelhost");
  ASSERT_TRUE(other.listening());

  SingleInstance copy(SingleInstance::defaultSocket(), {}, [] {});
  EXPECT_EQ(copy.role(), SingleInstance::Role::first) << copy.failure();
  EXPECT_TRUE(copy.listening());
  EXPECT_EQ(placeOf(SingleInstance::defaultSocket()), ownFolderSocket.string());
}

// The socket is this user's alone, but root, or a socket opened up, would let another account
// ask for the window: the running copy shows it only to its own user.
TEST_F(SingleInstanceTest, TheRunningCopyShowsNothingToAnotherAccount) {
  if (const auto none = noOtherAccount())
    GTEST_SKIP() << *none;
  const auto place = sharedFolder() / "com.vosk.qelhost";
  int shown = 0;
  SingleInstance first(place, {}, [&] { ++shown; });
  ASSERT_TRUE(first.listening());
  ASSERT_EQ(::chmod(place.c_str(), 0777), 0);

  EXPECT_FALSE(otherAccountKnocks(place));
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(LaterStart(place).role(), SingleInstance::Role::handedOver);
  EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, ALaterStartAsksTheRunningCopyToShowItsWindow) {
  int shown = 0;
  SingleInstance first(socket, {}, [&] { ++shown; });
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
  SingleInstance next(socket, {}, [&] { ++shown; });
  EXPECT_EQ(next.role(), SingleInstance::Role::first);
  EXPECT_TRUE(next.listening());
  EXPECT_EQ(laterStart(), SingleInstance::Role::handedOver);
  EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, ACopyThatEndsLeavesThePlaceToTheNext) {
  {
    SingleInstance first(socket, {}, [] {});
    ASSERT_TRUE(first.listening());
  }
  EXPECT_FALSE(std::filesystem::exists(socket));
  SingleInstance next(socket, {}, [] {});
  EXPECT_EQ(next.role(), SingleInstance::Role::first);
  EXPECT_TRUE(next.listening());
}

TEST_F(SingleInstanceTest, ACopyOnItsWayOutAnswersNoMoreAndTheNextTakesItsPlaceOnceItEnds) {
  // A relaunch starts the next copy just before this one quits: the next must not hand over to
  // a copy on its way out, nor run beside it.
  auto first =
      std::make_unique<SingleInstance>(socket, std::vector<std::filesystem::path>{}, [] {});
  ASSERT_TRUE(first->listening());
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  EXPECT_FALSE(first->listening());
  LaterStart next(socket);
  first.reset();
  EXPECT_EQ(next.role(), SingleInstance::Role::first);
}

// A copy that takes long to answer (a large file read at its start, a process stopped) is alive:
// a later start neither hands over nor takes its place, and ends within its patience, naming it.
// So does one that never finishes its answer, a byte now and then, where the start used to wait
// for as long as the bytes came.
TEST_F(SingleInstanceTest, ALiveCopyThatDoesNotAnswerIsNeverReplaced) {
  const auto inode = [&] {
    struct stat status {};
    return ::stat(socket.c_str(), &status) == 0 ? status.st_ino : 0;
  };
  constexpr auto kPatience = 1s;
  for (const bool trickles : {false, true}) {
    SCOPED_TRACE(trickles ? "a copy that trickles its answer" : "a copy that runs no event loop");
    int shown = 0;
    std::optional<SingleInstance> busy;
    std::optional<TricklingCopy> trickling;
    if (trickles)
      ASSERT_TRUE(trickling.emplace(socket).ready());
    else
      ASSERT_TRUE(
          busy.emplace(socket, std::vector<std::filesystem::path>{}, [&] { ++shown; }).listening());
    const auto before = inode();
    ASSERT_NE(before, 0u);

    const auto knocked = std::chrono::steady_clock::now();
    LaterStart later(socket, {.toAnswer = kPatience});
    EXPECT_EQ(later.role(false), SingleInstance::Role::refused);
    EXPECT_LT(std::chrono::steady_clock::now() - knocked, kPatience + 3s);
    EXPECT_TRUE(later.metAtSocket());
    EXPECT_EQ(later.owner(), ::getpid());
    EXPECT_EQ(inode(), before) << "its socket is left alone";
    if (busy) {
      EXPECT_TRUE(busy->listening());
      // Once it answers again, later starts hand over as ever.
      EXPECT_EQ(laterStart(), SingleInstance::Role::handedOver);
      EXPECT_GE(shown, 1);
    }
  }
}

// A relaunch starts the next copy before this one quits. Asked for its window, this copy would
// show it and answer, the next would end, and this one quit all the same: the next never asks the
// copy that started it, and takes its place once it has ended.
TEST_F(SingleInstanceTest, ACopyStartedByTheRunningOneWaitsForItToEndWithoutAskingForItsWindow) {
  int shown = 0;
  auto running = std::make_unique<SingleInstance>(socket, std::vector<std::filesystem::path>{},
                                                  [&] { ++shown; });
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
