/*
 * Lists top-level windows with their bounds, visibility, title and owner. readX11WindowOrder takes
 * the window manager's stacking list or, without one, the root's children, and turns it top first;
 * readX11Window reads each window's facts and readOwner its layer and application. Each per-window
 * read ends by syncing and collecting X errors, so a window that vanishes midway is dropped.
 * X11WindowCatalog opens a new connection on each call and filters by scope.
 */
#include "platform/linux/x11/X11WindowCatalog.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <fstream>

#include "base/Utf8Text.hpp"
#include "platform/linux/x11/X11Text.hpp"

namespace qel::host::linux_x11 {

std::vector<unsigned long> readX11Cardinals(XConnection& c, ::Window w, const char* name, Atom type,
                                            long max) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  // Only format-32 data is taken; Xlib hands it over as an array of longs, one per item, so a
  // missing property or one of another format gives an empty result.
  if (XGetWindowProperty(c.get(), w, c.atom(name), 0, max, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    const auto* v = reinterpret_cast<const unsigned long*>(data);
    out.assign(v, v + count);
  }
  if (data)
    XFree(data);
  return out;
}

namespace {

// Kinds of window by the level the platform's window list gives them.
constexpr int kNormalLayer = 0;
constexpr int kDockLayer = 20;
constexpr int kPopupLayer = 101;
constexpr int kDesktopLayer = -2147483623;

std::string processName(std::int32_t pid) {
  // The kernel's command name of the process; an unreadable file gives an empty name.
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return base::wellFormedUtf8(name);
}

}  // namespace

::Window x11TopLevelOf(XConnection& c, ::Window w) {
  // Climbs parents until one whose parent is the root, so a reparented client yields the window
  // manager's frame; the root, None or a failed query give None.
  while (w != None && w != c.root()) {
    ::Window root = None, parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(c.get(), w, &root, &parent, &children, &count))
      return None;
    if (children)
      XFree(children);
    if (parent == c.root())
      return w;
    w = parent;
  }
  return None;
}

std::optional<std::int32_t> readX11WindowPid(XConnection& c, ::Window w) {
  // The pid the client declared about itself comes first; otherwise the server is asked through
  // XRes, and the first positive pid it reports is taken.
  if (auto pid = readX11Cardinals(c, w, "_NET_WM_PID", XA_CARDINAL, 1); !pid.empty())
    return static_cast<std::int32_t>(pid[0]);
  int eventBase = 0, errorBase = 0;
  if (!XResQueryExtension(c.get(), &eventBase, &errorBase))
    return std::nullopt;
  XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  std::optional<std::int32_t> out;
  if (XResQueryClientIds(c.get(), 1, &spec, &count, &values) == Success) {
    for (long i = 0; i < count && !out; ++i) {
      const pid_t pid = XResGetClientPid(&values[i]);
      if (pid > 0)
        out = static_cast<std::int32_t>(pid);
    }
    XResClientIdsDestroy(count, values);
  }
  return out;
}

namespace {

// The layer, the class and the owner: what names a window's application.
void readOwner(XConnection& c, ::Window w, const XWindowAttributes& attrs, X11WindowFacts& facts) {
  platform::WindowInfo& info = facts.info;
  // The desktop type wins over dock, and both over override-redirect.
  const auto types = readX11Cardinals(c, w, "_NET_WM_WINDOW_TYPE", XA_ATOM, 16);
  auto hasType = [&](const char* name) {
    const Atom a = c.atom(name);
    return std::find(types.begin(), types.end(), a) != types.end();
  };
  facts.desktopType = hasType("_NET_WM_WINDOW_TYPE_DESKTOP");
  if (facts.desktopType)
    info.layer = kDesktopLayer;
  else if (hasType("_NET_WM_WINDOW_TYPE_DOCK"))
    info.layer = kDockLayer;
  else if (attrs.override_redirect)
    info.layer = kPopupLayer;
  else
    info.layer = kNormalLayer;

  // The second WM_CLASS string is the class: "app\0App\0" gives "App".
  if (auto wmClass = readX11Texts(c, w, "WM_CLASS"); wmClass.size() >= 2)
    facts.wmClass = std::move(wmClass[1]);
  info.ownerPid = readX11WindowPid(c, w);
  // The class names the owner; without one, the process name; without a pid, no name.
  if (!facts.wmClass.empty())
    info.ownerName = facts.wmClass;
  else if (info.ownerPid)
    info.ownerName = processName(*info.ownerPid);
}

}  // namespace

std::optional<X11WindowFacts> readX11WindowOwner(XConnection& c, ::Window w,
                                                 const XWindowAttributes& attrs) {
  X11WindowFacts facts;
  facts.info.windowId = static_cast<std::uint32_t>(w);
  readOwner(c, w, attrs, facts);
  if (!c.syncAndTakeErrors().empty())
    return std::nullopt;
  return facts;
}

std::optional<X11WindowFacts> readX11Window(XConnection& c, ::Window w) {
  Display* dpy = c.get();
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs)) {
    // Clears the error the failed request left, so it does not count against the next window's
    // check.
    c.takeErrors();
    return std::nullopt;
  }
  X11WindowFacts facts;
  platform::WindowInfo& info = facts.info;
  info.windowId = static_cast<std::uint32_t>(w);

  int rootX = 0, rootY = 0;
  ::Window child = None;
  // The window's own origin on the root; for a reparented window that is its client area, inside
  // the frame.
  XTranslateCoordinates(dpy, w, c.root(), 0, 0, &rootX, &rootY, &child);
  base::RectD bounds{static_cast<double>(rootX), static_cast<double>(rootY),
                     static_cast<double>(attrs.width), static_cast<double>(attrs.height)};
  if (auto extents = readX11Cardinals(c, w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
      extents.size() == 4) {
    const auto left = static_cast<double>(extents[0]), right = static_cast<double>(extents[1]);
    const auto top = static_cast<double>(extents[2]), bottom = static_cast<double>(extents[3]);
    // A window at (100, 50) of 800×600 with extents 2, 2, 30, 2 becomes (98, 20) of 804×632.
    bounds = {bounds.x - left, bounds.y - top, bounds.width + left + right,
              bounds.height + top + bottom};
  }
  info.bounds = bounds;

  bool onScreen = attrs.map_state == IsViewable;
  const auto current = readX11Cardinals(c, c.root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
  const auto desktop = readX11Cardinals(c, w, "_NET_WM_DESKTOP", XA_CARDINAL, 1);
  // A window on a desktop other than the current one is off screen, unless its desktop is
  // 0xFFFFFFFF, which EWMH uses for all desktops.
  if (!current.empty() && !desktop.empty() && desktop[0] != 0xFFFFFFFFul &&
      desktop[0] != current[0])
    onScreen = false;
  const auto states = readX11Cardinals(c, w, "_NET_WM_STATE", XA_ATOM, 32);
  // A hidden window, such as a minimized one, is off screen even though mapped.
  if (std::find(states.begin(), states.end(), c.atom("_NET_WM_STATE_HIDDEN")) != states.end())
    onScreen = false;
  info.onScreen = onScreen;

  // The EWMH UTF-8 title first, then the older WM_NAME.
  info.title = readX11Text(c, w, "_NET_WM_NAME");
  if (!info.title)
    info.title = readX11Text(c, w, "WM_NAME");
  readOwner(c, w, attrs, facts);

  // A window destroyed between the requests above answers with errors; it is not listed.
  if (!c.syncAndTakeErrors().empty())
    return std::nullopt;
  return facts;
}

bool x11WindowManagerRuns(XConnection& c) {
  // A window manager counts as running when the root names its check window.
  return !readX11Cardinals(c, c.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty();
}

std::vector<::Window> readX11WindowOrder(XConnection& c) {
  // A window manager's list, even an empty one: the root's children it has not yet framed would
  // be listed for a moment and then vanish.
  std::vector<unsigned long> order;
  if (x11WindowManagerRuns(c)) {
    // The clients' own windows, not their frames.
    order = readX11Cardinals(c, c.root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  } else {
    // No window manager: the root's mapped-or-not children, as stacked.
    ::Window rootReturn = None, parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(c.get(), c.root(), &rootReturn, &parent, &children, &count)) {
      // XQueryTree gives the children bottom to top, like the stacking list.
      order.assign(children, children + count);
      XFree(children);
    }
  }
  // Stacking is bottom to top.
  return {order.rbegin(), order.rend()};
}

std::vector<X11WindowFacts> readX11Windows(XConnection& c) {
  std::vector<X11WindowFacts> out;
  for (const ::Window w : readX11WindowOrder(c)) {
    XWindowAttributes attrs;
    // Input-only windows are never listed; windows whose attributes fail are skipped.
    if (!XGetWindowAttributes(c.get(), w, &attrs) || attrs.c_class != InputOutput)
      continue;
    if (auto facts = readX11Window(c, w))
      out.push_back(std::move(*facts));
  }
  // Drops errors left by skipped windows so they do not reach a later check on this connection.
  c.takeErrors();
  return out;
}

std::optional<std::vector<platform::WindowInfo>> X11WindowCatalog::list(
    platform::WindowListScope scope) {
  auto connection = XConnection::open(m_displayName);
  if (!connection)
    return std::nullopt;
  std::vector<platform::WindowInfo> out;
  for (auto& facts : readX11Windows(**connection)) {
    const bool onScreen = facts.info.onScreen.value_or(false);
    // AllExcludingDesktop keeps off-screen windows but drops desktops; OnScreenIncludingDesktop
    // drops off-screen windows but keeps desktops; any other scope drops both.
    if (scope != platform::WindowListScope::AllExcludingDesktop && !onScreen)
      continue;
    if (scope != platform::WindowListScope::OnScreenIncludingDesktop && facts.desktopType)
      continue;
    out.push_back(std::move(facts.info));
  }
  return out;
}

std::optional<platform::WindowInfo> X11WindowCatalog::window(std::uint32_t windowId) {
  auto connection = XConnection::open(m_displayName);
  // Id 0 and a missing display both give none, as does a window that errors while read.
  if (!connection || windowId == 0)
    return std::nullopt;
  auto facts = readX11Window(**connection, static_cast<::Window>(windowId));
  if (!facts)
    return std::nullopt;
  return std::move(facts->info);
}

}  // namespace qel::host::linux_x11
