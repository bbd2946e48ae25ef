/*
 * Routes X protocol errors to the connection they came on instead of letting Xlib's default
 * handler end the process. A process-wide registry maps each Display pointer to its XConnection.
 * open installs the handler once, the constructor registers the connection, and the destructor
 * unregisters it before closing. The handler looks up the display under the registry lock and
 * appends under the connection's own lock, and syncAndTakeErrors uses XSync so that errors from
 * requests already sent have arrived before they are taken.
 */
#include "platform/linux/x11/XConnection.hpp"

#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace qel::host::linux_x11 {

namespace {

std::mutex g_registryMutex;
std::unordered_map<Display*, XConnection*> g_registry;

}  // namespace

// Xlib has one error handler for the whole process; it finds the connection the error came on.
int recordXError(Display* display, XErrorEvent* event) {
  // Copied out of the event before any lock is taken, so the record does not depend on the event
  // afterwards.
  XErrorRecord record{event->error_code, event->request_code, event->minor_code, event->resourceid};
  std::lock_guard lock(g_registryMutex);
  auto it = g_registry.find(display);
  if (it == g_registry.end()) {
    std::fprintf(stderr, "X error %d (request %d.%d) on a connection opened elsewhere\n",
                 record.errorCode, record.requestCode, record.minorCode);
    return 0;
  }
  // The lock order is registry, then connection; takeErrors takes only the connection lock, so the
  // two paths cannot wait on each other.
  std::lock_guard connectionLock(it->second->m_mutex);
  it->second->m_errors.push_back(record);
  return 0;
}

base::Result<std::unique_ptr<XConnection>> XConnection::open(const std::string& displayName) {
  static std::once_flag installed;
  // call_once installs the handler once even if two threads open their first display together; the
  // handler replaces Xlib's default for every display in the process.
  std::call_once(installed, [] { XSetErrorHandler(recordXError); });
  // An empty name passes null, which XOpenDisplay reads as $DISPLAY.
  Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!display)
    return std::unexpected(
        base::PlatformError{kX11ErrorDomain, 1, "Cannot open the X display " + displayName});
  // The constructor is private, so the object is built with new rather than make_unique.
  return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::XConnection(Display* display) : m_display(display) {
  std::lock_guard lock(g_registryMutex);
  g_registry[display] = this;
}

XConnection::~XConnection() {
  {
    // Out of the registry before the memory can be reused by a connection opened elsewhere.
    std::lock_guard lock(g_registryMutex);
    g_registry.erase(m_display);
  }
  XCloseDisplay(m_display);
}

std::vector<XErrorRecord> XConnection::takeErrors() {
  std::lock_guard lock(m_mutex);
  // The list is left empty, so each error is handed out once.
  return std::exchange(m_errors, {});
}

std::vector<XErrorRecord> XConnection::syncAndTakeErrors() {
  // False keeps queued events rather than discarding them.
  XSync(m_display, False);
  return takeErrors();
}

}  // namespace qel::host::linux_x11
