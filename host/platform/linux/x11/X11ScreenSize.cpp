/*
 * Keeps the root window's size current: a private connection selects structure events on the root,
 * takes a first size from its attributes, and current() applies any root ConfigureNotify already
 * queued, without blocking.
 */
#include "platform/linux/x11/X11ScreenSize.hpp"

namespace qel::host::linux_x11 {

std::optional<X11ScreenSize> X11ScreenSize::open(const std::string& displayName) {
  auto connection = XConnection::open(displayName);
  if (!connection)
    return std::nullopt;
  return X11ScreenSize(std::move(*connection));
}

X11ScreenSize::X11ScreenSize(std::unique_ptr<XConnection> connection)
    : m_connection(std::move(connection)) {
  Display* display = m_connection->get();
  XSelectInput(display, m_connection->root(), StructureNotifyMask);
  // Asked after the selection, so that no change falls between the two.
  XWindowAttributes attributes{};
  // If the attributes cannot be read the size stays at its default until a configure event
  // arrives.
  if (XGetWindowAttributes(display, m_connection->root(), &attributes))
    m_size = {static_cast<double>(attributes.width), static_cast<double>(attributes.height)};
}

base::SizeD X11ScreenSize::current() {
  Display* display = m_connection->get();
  // Several queued resizes are all applied in order, so the last one wins.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ConfigureNotify && event.xconfigure.window == m_connection->root())
      m_size = {static_cast<double>(event.xconfigure.width),
                static_cast<double>(event.xconfigure.height)};
  }
  return m_size;
}

}  // namespace qel::host::linux_x11
