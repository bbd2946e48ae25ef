// Where the windows of some applications show on an X screen, for a capture of those
// applications: the stack of the root's children (window manager frames with their client
// inside) read again when it changes, and each top-level window's owner looked up once.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Types.hpp"
#include "platform/linux/FrameConversion.hpp"
#include "platform/linux/XConnection.hpp"

namespace qel::platform {

class X11AppMask {
 public:
  explicit X11AppMask(std::vector<std::int32_t> pids) : m_pids(std::move(pids)) {}

  // The events to select on the root: the root's children appearing, going, moving, restacking.
  static constexpr long kRootEvents = SubstructureNotifyMask;
  // Whether `event`, one of those, may have changed where the windows show.
  static bool changesStack(const XEvent& event);

  // The stack must be read again.
  void invalidate() { m_stale = true; }
  // Reads the stack again when it changed, or a while after a window whose owner was not yet
  // known (a frame the window manager has not filled yet). True when the parts changed. Uses only
  // the connection of the queue this runs on; takes the X errors of windows that vanish.
  bool update(XConnection& x, MonoTime now);
  // The parts of the applications' windows in sight, in root pixels, disjoint.
  const std::vector<PixelRect>& parts() const { return m_parts; }

 private:
  std::optional<std::int32_t> ownerOf(XConnection& x, ::Window top, bool overrideRedirect,
                                      bool managed);

  std::vector<std::int32_t> m_pids;
  std::unordered_map<::Window, std::optional<std::int32_t>> m_owners;  // by top-level window
  std::vector<PixelRect> m_parts;
  bool m_stale = true;
  bool m_ownerPending = false;  // a window's owner could not be told yet
  MonoTime m_readAt{};
};

}  // namespace qel::platform
