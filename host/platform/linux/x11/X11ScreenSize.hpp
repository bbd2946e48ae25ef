// The X screen's size as it changes (a display added or taken away resizes it), read from the
// root window's configure events on a connection of its own without waiting for any: one queue
// only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Types.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

class X11ScreenSize {
 public:
  // None without a display.
  static std::optional<X11ScreenSize> open(const std::string& displayName);

  // The size in pixels now.
  base::SizeD current();
  // For other questions to the server on the same queue.
  XConnection& connection() { return *m_connection; }

 private:
  explicit X11ScreenSize(std::unique_ptr<XConnection> connection);
  std::unique_ptr<XConnection> m_connection;
  base::SizeD m_size;
};

}  // namespace qel::host::linux_x11
