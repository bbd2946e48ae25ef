// One running copy of the program per user: the first start listens on a local socket in the
// user's runtime folder; a later start finds it there, asks it to show its menu window and ends.
// That is how the window is reached where the desktop has no tray: from the desktop's menu entry
// or by starting the program again. Main thread.
#pragma once

#include <QLocalServer>
#include <filesystem>
#include <functional>
#include <memory>

namespace qel::host::app {

class SingleInstance {
 public:
  enum class Role { first, handedOver };

  // The socket this user's copies meet at: "com.vosk.qelhost" in the runtime folder.
  static std::filesystem::path defaultSocket();

  // Becomes the running copy at `socket` unless a live one answers there; a socket file left by a
  // copy that ended without removing it is taken over. `onShow` runs (on the main thread) each
  // time a later start asks for the window.
  SingleInstance(std::filesystem::path socket, std::function<void()> onShow);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // `handedOver`: a running copy was asked to show its window and answered; this copy should end.
  Role role() const { return m_role; }
  // Whether this copy listens for later starts (it does not where the socket cannot be made).
  bool listening() const { return m_server && m_server->isListening(); }

 private:
  // Asks a copy listening at the socket to show its window; whether it answered.
  bool handOver();
  void listen();

  std::filesystem::path m_socket;
  std::function<void()> m_onShow;
  std::unique_ptr<QLocalServer> m_server;
  Role m_role = Role::first;
};

}  // namespace qel::host::app
