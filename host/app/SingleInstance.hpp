// One running copy of the program per user: the first start holds a lock for its whole life and
// listens on a local socket in the user's runtime folder; a later start finds it there, asks it to
// show its menu window and ends. That is how the window is reached where the desktop has no tray:
// from the desktop's menu entry or by starting the program again.
//
// Only the lock says whether a copy is alive. A copy that is slow to answer (still starting, or
// stopped) is waited for a while and never replaced; the socket of a copy that ended without
// removing it is taken over. Main thread.
#pragma once

#include <sys/types.h>

#include <QLocalServer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace qel::host::app {

class SingleInstance {
 public:
  // `refused`: a copy is alive but did not answer within the patience; this copy should end
  // without starting anything.
  enum class Role { first, handedOver, refused };

  // How long a later start waits for a live copy to answer, or to end (a relaunch starts the
  // next copy while this one quits).
  static constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(10);

  // The socket this user's copies meet at: "com.vosk.qelhost" in the runtime folder.
  static std::filesystem::path defaultSocket();

  // Becomes the running copy at `socket` unless a live one holds its lock (`socket` with
  // ".lock"): that one is asked to show its window, as often as it takes within `patience`.
  // `onShow` runs (on the main thread) each time a later start asks for the window.
  SingleInstance(std::filesystem::path socket, std::function<void()> onShow,
                 std::chrono::milliseconds patience = kPatience);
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
