// Where the windows of some applications show on an X screen, for a capture of those
// applications. The root's children (window manager frames with their client inside) are read
// once and then followed through the root's structure events, as a compositor follows them: a
// window that maps, moves, restacks or goes costs no request. Only a window shown for the first
// time is asked for its kind and owner.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "base/Types.hpp"
#include "platform/linux/av/FrameConversion.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

class X11AppMask {
 public:
  explicit X11AppMask(std::vector<std::int32_t> pids) : m_pids(std::move(pids)) {}

  // The events to select on the root: its children appearing, going, moving, restacking.
  static constexpr long kRootEvents = SubstructureNotifyMask;
  // Follows one event of the connection the root's events were selected on; false when it was
  // none of those.
  bool apply(const XEvent& event);
  // Brings the parts up to date: the stack read whole the first time, new windows asked about,
  // and a window whose owner was not yet known (a frame the window manager has not filled yet)
  // asked again a while later. True when the parts changed. Takes the X errors of windows that
  // vanish meanwhile.
  bool update(XConnection& x, base::MonoTime now);
  // The parts of the applications' windows in sight, in root pixels, disjoint.
  const std::vector<linux_av::PixelRect>& parts() const { return m_parts; }

 private:
  struct TopLevel {
    ::Window id = None;
    linux_av::PixelRect rect;  // border included
    bool mapped = false;
    bool overrideRedirect = false;
    bool asked = false;       // kind and owner looked up
    bool kindKnown = false;   // whether `drawn` was read
    bool drawn = true;        // InputOutput: it shows on the screen
    bool ownerKnown = false;  // false: ask again later
    std::optional<std::int32_t> pid;
  };

  void readWhole(XConnection& x);
  void ask(XConnection& x, TopLevel& window, bool managed);
  TopLevel* find(::Window id);
  void remove(::Window id);
  // Puts `id` directly above `sibling` (None: at the bottom).
  void restack(::Window id, ::Window sibling);

  std::vector<std::int32_t> m_pids;
  std::vector<TopLevel> m_stack;  // bottom to top
  std::vector<linux_av::PixelRect> m_parts;
  bool m_readWhole = true;
  bool m_changed = true;
  base::MonoTime m_askedAt{};
};

}  // namespace qel::host::linux_x11
