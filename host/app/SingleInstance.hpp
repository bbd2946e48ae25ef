// One running copy of the program per user: the first start holds its locks for its whole life
// and listens on a local socket in a folder of this user's alone; a later start finds it there,
// asks it to show its menu window and ends. That is how the window is reached where the desktop
// has no tray: from the desktop's menu entry or by starting the program again.
//
// One lock lies beside the socket and one in each folder of the files a copy writes (its
// profiles, its settings). The socket's place follows the session (su, ssh and cron starts have
// no runtime folder), but the files do not: two starts that would write the same file meet at
// its folder's lock whatever their environments say, and the later one never runs beside the
// other. Only the locks say whether a copy is alive. A copy that is slow to answer (still starting,
// or stopped) is waited for a while and never replaced; the socket of a copy that ended without
// removing it is taken over. A copy that the running one started (a relaunch) is its successor:
// it never asks it for its window, which it would show and then quit, leaving no copy; it waits
// for it to end. A start that cannot have a lock (a folder or a link in its place, a folder
// another account made or may open) never runs without it: it fails and says why. A folder of
// stored files that this account cannot write is no such place: no copy of the account can write
// there, and the start runs without its lock. Only a copy of this user's account is believed, or
// shown the window: another account's program answering at the socket is no copy. Main thread.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QLocalServer>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppPaths.hpp"

namespace qel::host::app {

// How long a later start waits for a live copy to answer, or to end.
struct SingleInstancePatience {
  std::chrono::milliseconds toAnswer = std::chrono::seconds(10);
  // A successor waits for the copy that started it to quit, which ends its adb server and joins
  // its workers.
  std::chrono::milliseconds toQuit = std::chrono::seconds(60);
};

class SingleInstance {
 public:
  // `refused`: a copy is alive but did not answer (or, for a successor, end) within the
  // patience; this copy should end without starting anything. `failed`: the place could not be
  // had (see `failure()`); there is no telling whether a copy runs, so this one ends too.
  enum class Role { first, handedOver, refused, failed };

  using Patience = SingleInstancePatience;

  // The socket this user's copies meet at: "com.vosk.qelhost" in the session's runtime folder
  // ($XDG_RUNTIME_DIR) where that is a folder of this account's with mode 0700, else in "qelhost"
  // in the account's cache folder ($XDG_CACHE_HOME or ~/.cache), made 0700 if missing. Never the
  // shared temporary folder. Why not, naming the folder, when that one is a link, another
  // account's or open to others, or cannot be made.
  static std::expected<std::filesystem::path, std::string> defaultSocket();
  // The folders of the files the program writes, its profiles' and its settings', chosen as the
  // program chooses them.
  static std::vector<std::filesystem::path> storedFileFolders(platform::AppPaths& paths);

  // Becomes the running copy at `socket` unless a live one holds one of its locks (`socket` with
  // ".lock", and "com.vosk.qelhost.lock" in each of the `guarded` folders, made if missing, but
  // for those this account cannot write): the copy at `socket` is asked to show its window, as
  // often as it takes within the patience (its answer included), unless it is `parent` (this
  // copy's successor waits for it to end instead). `onShow` runs (on the main thread) each time a
  // later start of this account asks for the window. Fails when `socket` is an error, is too long
  // for a local socket, a guarded folder cannot be made for another reason than permissions, or
  // a lock cannot be opened or locked.
  SingleInstance(std::expected<std::filesystem::path, std::string> socket,
                 std::vector<std::filesystem::path> guarded, std::function<void()> onShow,
                 Patience patience = {}, pid_t parent = ::getppid());
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return m_role; }
  // Why the role is `failed`, naming the file or folder and the system's reason; for the user.
  const std::string& failure() const { return m_failure; }
  // Whether this copy listens for later starts (it does not where the socket cannot be made).
  bool listening() const { return m_server && m_server->isListening(); }
  // The process of the copy that holds the lock that kept this one out (else the socket's), as
  // it wrote it there; none when unknown.
  std::optional<pid_t> owner() const;
  // Whether a copy of this account was met at the socket. A copy refused without it runs where
  // this start cannot reach it (started from another session, its socket in that session's
  // folder), and only that session can open its window.
  bool metAtSocket() const { return m_metAtSocket; }

  // A folder of stored files that this account cannot make or write into, and why: the start
  // holds no lock there, since no copy of the account can write there either, and nothing of
  // this copy's is saved there.
  struct UnwritableFolder {
    std::filesystem::path folder;
    std::string reason;
  };
  const std::vector<UnwritableFolder>& unwritableFolders() const { return m_unwritable; }

 private:
  struct Lock {
    std::filesystem::path file;
    int fd = -1;
  };
  void fail(std::string why);
  // Opens every lock file, each file once however it is named; false (and failed) where one
  // cannot be opened.
  bool openLocks(const std::vector<std::filesystem::path>& files);
  // Takes every lock or none: 0, else the first refusal's errno with its lock in `m_holder`.
  int tryLockAll();
  // Asks a copy of this account listening at the socket to show its window; whether it answered
  // by `deadline`.
  bool handOver(std::chrono::steady_clock::time_point deadline);
  void listen();

  std::filesystem::path m_socket;
  std::function<void()> m_onShow;
  std::unique_ptr<QLocalServer> m_server;
  std::vector<Lock> m_locks;  // held for the copy's life; the socket's first
  std::vector<UnwritableFolder> m_unwritable;
  std::size_t m_holder = 0;  // the lock that kept this start out
  bool m_metAtSocket = false;
  Role m_role = Role::first;
  std::string m_failure;
};

}  // namespace qel::host::app
