// One running copy of the program per user: the first start holds a lock for its whole life and
// listens on a local socket in the user's runtime folder; a later start finds it there, asks it to
// show its menu window and ends. That is how the window is reached where the desktop has no tray:
// from the desktop's menu entry or by starting the program again.
//
// Only the lock says whether a copy is alive. A copy that is slow to answer (still starting, or
// stopped) is waited for a while and never replaced; the socket of a copy that ended without
// removing it is taken over. A copy that the running one started (a relaunch) is its successor:
// it never asks it for its window, which it would show and then quit, leaving no copy; it waits
// for it to end. Main thread.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QLocalServer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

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
  // patience; this copy should end without starting anything.
  enum class Role { first, handedOver, refused };

  using Patience = SingleInstancePatience;

  // The socket this user's copies meet at: "com.vosk.qelhost" in the runtime folder.
  static std::filesystem::path defaultSocket();

  // Becomes the running copy at `socket` unless a live one holds its lock (`socket` with
  // ".lock"): that one is asked to show its window, as often as it takes within the patience,
  // unless it is `parent` (this copy's successor waits for it to end instead). `onShow` runs (on
  // the main thread) each time a later start asks for the window.
  SingleInstance(std::filesystem::path socket, std::function<void()> onShow, Patience patience = {},
                 pid_t parent = ::getppid());
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return m_role; }
  // Whether this copy listens for later starts (it does not where the socket cannot be made).
  bool listening() const { return m_server && m_server->isListening(); }
  // The process of the copy that holds the lock, as it wrote it there; none when unknown.
  std::optional<pid_t> owner() const;

 private:
  // Asks a copy listening at the socket to show its window; whether it answered.
  bool handOver();
  void listen();

  std::filesystem::path m_socket;
  std::function<void()> m_onShow;
  std::unique_ptr<QLocalServer> m_server;
  int m_lock = -1;  // held for the copy's life
  Role m_role = Role::first;
};

}  // namespace qel::host::app
