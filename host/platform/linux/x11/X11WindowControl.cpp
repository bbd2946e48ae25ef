/*
 * Carries out window control on X: each public method opens its own connection through connect,
 * checks the window exists, then either sends the EWMH window manager a client message on the root
 * or, when none runs, acts on the window directly. Sizes given as outer frames are reduced by
 * _NET_FRAME_EXTENTS before being sent. X errors are drained after each step with takeErrors or
 * syncAndTakeErrors, so an error left by one window is not read as the next request's failure.
 */
#include "platform/linux/x11/X11WindowControl.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/x11/X11WindowCatalog.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

namespace {

// _NET_MOVERESIZE_WINDOW's first item: the gravity in the low byte, then which of x, y, width
// and height are given, then who asks (kX11ToolSource).
constexpr long kNorthWestGravity = 1;
// Bits of _NET_MOVERESIZE_WINDOW's first item; setSize sends 1 | 0x400 | 0x800 | (2 << 12) =
// 0x2C01, so the window manager ignores the x and y items it also receives.
constexpr long kGiveX = 1L << 8, kGiveY = 1L << 9, kGiveWidth = 1L << 10, kGiveHeight = 1L << 11;
constexpr long kSourceTool = kX11ToolSource << 12;

// A failed open yields null, which every caller turns into nullopt or false.
std::unique_ptr<XConnection> connect(const std::string& name) {
  auto connection = XConnection::open(name);
  return connection ? std::move(*connection) : nullptr;
}

// The ordinary windows of `pid`, front to back.
std::vector<platform::WindowRef> windowsOf(XConnection& c, std::int32_t pid) {
  // Keeps readX11Windows' front-to-back order, so front() is the topmost; only layer 0 windows
  // count.
  std::vector<platform::WindowRef> out;
  for (const auto& facts : readX11Windows(c))
    if (facts.info.ownerPid == pid && facts.info.layer == 0)
      out.push_back(facts.info.windowId);
  return out;
}

// Preference: the active window if this pid owns it, else (without a window manager) the top-level
// holding the input focus, else the topmost own window; nullopt when the pid has no layer 0 window
// at all.
std::optional<platform::WindowRef> focusedOf(XConnection& c, std::int32_t pid) {
  const auto own = windowsOf(c, pid);
  if (own.empty())
    return std::nullopt;
  auto owned = [&](unsigned long w) {
    return std::find(own.begin(), own.end(), static_cast<platform::WindowRef>(w)) != own.end();
  };
  // Read with at most one item; an active window of another application or another layer fails
  // owned() and is passed over.
  if (auto active = readX11Cardinals(c, c.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
      !active.empty() && owned(active[0]))
    return static_cast<platform::WindowRef>(active[0]);
  // Under a window manager the focus is not consulted; PointerRoot means focus follows the pointer
  // and names no window.
  if (!x11WindowManagerRuns(c)) {
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(c.get(), &focus, &revert);
    if (focus != None && focus != PointerRoot) {
      const ::Window top = x11TopLevelOf(c, focus);
      // Drops the errors left when the focused window vanished while its parents were walked.
      c.takeErrors();
      if (top != None && owned(top))
        return static_cast<platform::WindowRef>(top);
    }
  }
  return own.front();
}

// Goes to the root with the substructure masks, where the window manager receives requests; true
// means only that X raised no error, as the window manager acts later.
bool sendToWindowManager(XConnection& c, ::Window w, const char* type, long l0, long l1 = 0,
                         long l2 = 0, long l3 = 0, long l4 = 0) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = c.atom(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(c.get(), c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  return c.syncAndTakeErrors().empty();
}

struct Extents {
  double left = 0, right = 0, top = 0, bottom = 0;
};

Extents extentsOf(XConnection& c, ::Window w) {
  auto e = readX11Cardinals(c, w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
  // A missing property or one of another length gives zero extents, so the frame is taken as the
  // window itself.
  if (e.size() != 4)
    return {};
  return {static_cast<double>(e[0]), static_cast<double>(e[1]), static_cast<double>(e[2]),
          static_cast<double>(e[3])};
}

// X sizes are whole, positive pixels.
int pixels(double v, int least) {
  // NaN or infinity gives `least`; others round and clamp into [least, 32767], e.g. pixels(-5.6,
  // 1) is 1 and pixels(40000, -32768) is 32767.
  if (!std::isfinite(v))
    return least;
  return static_cast<int>(std::clamp(std::round(v), static_cast<double>(least), 32767.0));
}

bool exists(XConnection& c, ::Window w) {
  XWindowAttributes attrs;
  // None is refused without a request; a gone window's error is drained so it does not reach the
  // caller's next sync.
  const bool ok = w != None && XGetWindowAttributes(c.get(), w, &attrs);
  c.takeErrors();
  return ok;
}

}  // namespace

std::optional<platform::WindowRef> X11WindowControl::focusedWindow(std::int32_t pid) {
  auto c = connect(m_displayName);
  return c ? focusedOf(*c, pid) : std::nullopt;
}

std::optional<std::vector<platform::WindowRef>> X11WindowControl::windows(std::int32_t pid) {
  auto c = connect(m_displayName);
  if (!c)
    return std::nullopt;
  return windowsOf(*c, pid);
}

std::optional<platform::WindowRef> X11WindowControl::mainWindow(std::int32_t pid) {
  // X has no separate main window, so it is the same choice as the focused one.
  return focusedWindow(pid);
}

std::optional<std::string> X11WindowControl::title(platform::WindowRef window) {
  auto c = connect(m_displayName);
  // Window id 0 is None and names no window.
  if (!c || window == 0)
    return std::nullopt;
  auto facts = readX11Window(*c, static_cast<::Window>(window));
  return facts ? facts->info.title : std::nullopt;
}

std::optional<base::RectD> X11WindowControl::frame(platform::WindowRef window) {
  auto c = connect(m_displayName);
  if (!c || window == 0)
    return std::nullopt;
  auto facts = readX11Window(*c, static_cast<::Window>(window));
  return facts ? facts->info.bounds : std::nullopt;
}

std::optional<double> X11WindowControl::titleBarHeight(platform::WindowRef window) {
  auto c = connect(m_displayName);
  const auto w = static_cast<::Window>(window);
  if (!c || !exists(*c, w))
    return std::nullopt;
  if (!x11WindowManagerRuns(*c))
    return 0.0;
  // A window manager that declares no extents for the window leaves its decoration unknown.
  const auto extents = readX11Cardinals(*c, w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
  c->takeErrors();
  if (extents.size() != 4)
    return std::nullopt;
  // The items run left, right, top, bottom, so index 2 is the top.
  return static_cast<double>(extents[2]);
}

bool X11WindowControl::setSize(platform::WindowRef window, base::SizeD size) {
  auto c = connect(m_displayName);
  const auto w = static_cast<::Window>(window);
  if (!c || !exists(*c, w))
    return false;
  const Extents e = extentsOf(*c, w);
  // E.g. 800 x 600 with extents 2, 2, 30, 2 asks for a 796 x 568 client area; never below 1.
  const int width = pixels(size.width - e.left - e.right, 1);
  const int height = pixels(size.height - e.top - e.bottom, 1);
  if (x11WindowManagerRuns(*c))
    return sendToWindowManager(*c, w, "_NET_MOVERESIZE_WINDOW",
                               kNorthWestGravity | kGiveWidth | kGiveHeight | kSourceTool, 0, 0,
                               width, height);
  XResizeWindow(c->get(), w, static_cast<unsigned>(width), static_cast<unsigned>(height));
  return c->syncAndTakeErrors().empty();
}

bool X11WindowControl::setPosition(platform::WindowRef window, base::PointD topLeft) {
  auto c = connect(m_displayName);
  const auto w = static_cast<::Window>(window);
  if (!c || !exists(*c, w))
    return false;
  // -32768 is the lowest 16-bit X coordinate, so windows may be placed partly off screen.
  const int x = pixels(topLeft.x, -32768), y = pixels(topLeft.y, -32768);
  // With north-west gravity the point given is where the frame's outer top-left corner goes.
  if (x11WindowManagerRuns(*c))
    return sendToWindowManager(*c, w, "_NET_MOVERESIZE_WINDOW",
                               kNorthWestGravity | kGiveX | kGiveY | kSourceTool, x, y);
  XMoveWindow(c->get(), w, x, y);
  return c->syncAndTakeErrors().empty();
}

bool X11WindowControl::raise(platform::WindowRef window) {
  auto c = connect(m_displayName);
  const auto w = static_cast<::Window>(window);
  if (!c || !exists(*c, w))
    return false;
  if (x11WindowManagerRuns(*c))
    return sendToWindowManager(*c, w, "_NET_ACTIVE_WINDOW", kX11ToolSource, CurrentTime);
  XRaiseWindow(c->get(), w);
  return c->syncAndTakeErrors().empty();
}

}  // namespace qel::host::linux_x11
