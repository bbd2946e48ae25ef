/*
 * Tracks the stacking of the root window's children, bottom to top in m_stack, from the events
 * that apply is given. When an event names a window the model does not hold, a full re-read of the
 * tree is flagged instead. update should be called after the events: it rereads if flagged, asks
 * the owner of each shown window not yet asked, and lists drawn windows front to back with their
 * pids. It returns true only when visibleAppParts then gives parts different from the last ones
 * kept.
 */
#include "platform/linux/x11/X11AppMask.hpp"

#include <algorithm>
#include <chrono>

#include "platform/linux/av/AppMask.hpp"
#include "platform/linux/x11/X11WindowCatalog.hpp"

namespace qel::host::linux_x11 {

namespace {

// How soon a shown window whose owner was not known is asked again.
constexpr auto kOwnerRetry = std::chrono::milliseconds(250);

// Reading zero items asks only whether the property exists: the returned type is None when it is
// absent.
bool hasProperty(XConnection& x, ::Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(x.get(), w, property, 0, 0, False, AnyPropertyType, &type,
                                       &format, &count, &after, &data) == Success;
  if (data)
    XFree(data);
  return read && type != None;
}

// XQueryTree gives the children bottom to top; the list is empty when the query fails.
std::vector<::Window> childrenOf(XConnection& x, ::Window w) {
  ::Window root = None, parent = None;
  ::Window* children = nullptr;
  unsigned int count = 0;
  std::vector<::Window> out;
  if (XQueryTree(x.get(), w, &root, &parent, &children, &count) && children)
    out.assign(children, children + count);
  if (children)
    XFree(children);
  return out;
}

// The application's window in `w`: `w` itself or one of its descendants that a window manager
// took on (it carries WM_STATE). A frame holds its client a level or two down.
::Window clientIn(XConnection& x, ::Window w, Atom wmState, int depth) {
  if (hasProperty(x, w, wmState))
    return w;
  // Called with depth 2, this looks at `w`, its children and their children: a frame's client, or
  // a client inside a frame's wrapper window.
  if (depth == 0)
    return None;
  for (::Window child : childrenOf(x, w))
    if (::Window client = clientIn(x, child, wmState, depth - 1); client != None)
      return client;
  return None;
}

// X gives the position of the border's outer corner but a size without the border, so 100 by 50
// with border 2 covers 104 by 54.
linux_av::PixelRect outerRect(int x, int y, int width, int height, int border) {
  return {x, y, width + 2 * border, height + 2 * border};
}

}  // namespace

X11AppMask::TopLevel* X11AppMask::find(::Window id) {
  auto it =
      std::find_if(m_stack.begin(), m_stack.end(), [id](const TopLevel& w) { return w.id == id; });
  return it == m_stack.end() ? nullptr : &*it;
}

void X11AppMask::remove(::Window id) {
  std::erase_if(m_stack, [id](const TopLevel& w) { return w.id == id; });
}

void X11AppMask::restack(::Window id, ::Window sibling) {
  auto it =
      std::find_if(m_stack.begin(), m_stack.end(), [id](const TopLevel& w) { return w.id == id; });
  if (it == m_stack.end())
    return;
  const TopLevel window = *it;
  m_stack.erase(it);
  // The stack runs bottom to top: no sibling means the lowest place, and otherwise the window goes
  // just above its sibling.
  if (sibling == None) {
    m_stack.insert(m_stack.begin(), window);
    return;
  }
  auto below = std::find_if(m_stack.begin(), m_stack.end(),
                            [sibling](const TopLevel& w) { return w.id == sibling; });
  if (below == m_stack.end()) {
    m_stack.push_back(window);
    m_readWhole = true;  // a sibling never heard of: the picture of the stack is wrong
    return;
  }
  m_stack.insert(below + 1, window);
}

bool X11AppMask::apply(const XEvent& event) {
  switch (event.type) {
    case CreateNotify: {
      const auto& e = event.xcreatewindow;
      // A window already held, as after a re-read that saw it, keeps its entry.
      if (!find(e.window)) {  // a new window starts on top
        TopLevel window;
        window.id = e.window;
        window.rect = outerRect(e.x, e.y, e.width, e.height, e.border_width);
        window.overrideRedirect = e.override_redirect;
        m_stack.push_back(window);
      }
      break;
    }
    case DestroyNotify:
      remove(event.xdestroywindow.window);
      break;
    case MapNotify:
      if (TopLevel* w = find(event.xmap.window)) {
        w->mapped = true;
        w->overrideRedirect = event.xmap.override_redirect;
      } else {
        // A window shown but never created in the model means events were missed.
        m_readWhole = true;
      }
      break;
    case UnmapNotify:
      if (TopLevel* w = find(event.xunmap.window))
        w->mapped = false;
      break;
    case ConfigureNotify: {
      const auto& e = event.xconfigure;
      if (TopLevel* w = find(e.window)) {
        w->rect = outerRect(e.x, e.y, e.width, e.height, e.border_width);
        w->overrideRedirect = e.override_redirect;
        restack(e.window, e.above);
      } else {
        m_readWhole = true;
      }
      break;
    }
    case GravityNotify:
      // Gravity moves a window without resizing it, so only the position changes.
      if (TopLevel* w = find(event.xgravity.window)) {
        w->rect.x = event.xgravity.x;
        w->rect.y = event.xgravity.y;
      }
      break;
    case CirculateNotify: {
      const auto& e = event.xcirculate;
      auto it = std::find_if(m_stack.begin(), m_stack.end(),
                             [&](const TopLevel& w) { return w.id == e.window; });
      if (it != m_stack.end()) {
        const TopLevel window = *it;
        m_stack.erase(it);
        m_stack.insert(e.place == PlaceOnTop ? m_stack.end() : m_stack.begin(), window);
      }
      break;
    }
    case ReparentNotify: {
      const auto& e = event.xreparent;
      // Reported on the root, the event's parent differs from the root when a window manager takes
      // a window into a frame. That window is no longer a top-level window.
      if (e.parent == e.event)
        m_readWhole = true;  // a window handed back to the root: its size is not in the event
      else
        remove(e.window);
      break;
    }
    default:
      // Other events leave the stack alone and do not mark it changed.
      return false;
  }
  m_changed = true;
  return true;
}

// The owners already found are kept by window id, so a re-read asks again only for windows that
// are new or whose owner was unknown.
void X11AppMask::readWhole(XConnection& x) {
  m_readWhole = false;
  std::vector<TopLevel> before = std::move(m_stack);
  m_stack.clear();
  for (::Window child : childrenOf(x, x.root())) {  // bottom to top
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(x.get(), child, &attrs))
      continue;
    TopLevel window;
    window.id = child;
    window.rect = outerRect(attrs.x, attrs.y, attrs.width, attrs.height, attrs.border_width);
    window.mapped = attrs.map_state == IsViewable;
    window.overrideRedirect = attrs.override_redirect;
    window.kindKnown = true;
    window.drawn = attrs.c_class == InputOutput;
    auto known = std::find_if(before.begin(), before.end(),
                              [child](const TopLevel& w) { return w.id == child; });
    if (known != before.end() && known->asked && known->ownerKnown) {
      window.asked = window.ownerKnown = true;
      window.pid = known->pid;
    } else if (!window.drawn) {
      // An InputOnly window is never drawn, so there is no owner to ask.
      window.asked = window.ownerKnown = true;
    }
    m_stack.push_back(window);
  }
}

void X11AppMask::ask(XConnection& x, TopLevel& window, bool managed) {
  // Both are set first, so every early return leaves the window settled. Only a frame still being
  // filled sets ownerKnown back to false, for a later retry.
  window.asked = true;
  window.ownerKnown = true;
  if (!window.kindKnown) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(x.get(), window.id, &attrs)) {
      window.drawn = false;  // gone; its DestroyNotify follows
      return;
    }
    window.kindKnown = true;
    window.drawn = attrs.c_class == InputOutput;
  }
  if (!window.drawn)
    return;
  ::Window client = clientIn(x, window.id, x.atom("WM_STATE"), 2);
  if (client == None) {
    // Under a window manager a shown top-level window without a client is a frame still being
    // filled; its owner would be the manager itself.
    if (managed && !window.overrideRedirect) {
      window.ownerKnown = false;
      return;
    }
    client = window.id;
  }
  window.pid = readX11WindowPid(x, client);
}

bool X11AppMask::update(XConnection& x, base::MonoTime now) {
  bool retry = false;
  // With kOwnerRetry at 250 ms, owners asked at 1000 ms and not found are asked again from the
  // update at 1250 ms onwards.
  if (now - m_askedAt >= kOwnerRetry)
    for (auto& w : m_stack)
      if (w.mapped && w.asked && !w.ownerKnown) {
        w.asked = false;
        retry = true;
      }
  if (!m_readWhole && !m_changed && !retry)
    return false;
  if (m_readWhole)
    readWhole(x);
  m_changed = false;

  std::optional<bool> managed;  // asked once, and only when a window is
  std::vector<linux_av::StackedWindow> frontToBack;
  // Reverse order over the bottom-to-top stack gives the windows front to back.
  for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
    if (!it->mapped)
      continue;
    if (!it->asked) {
      if (!managed)
        managed = hasProperty(x, x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"));
      ask(x, *it, *managed);
      m_askedAt = now;
    }
    if (it->drawn)
      frontToBack.push_back({it->rect, it->ownerKnown ? it->pid : std::nullopt});
  }
  // The replies for windows that vanished between an event and these queries are dropped here.
  x.takeErrors();

  auto parts = linux_av::visibleAppParts(frontToBack, m_pids);
  if (parts == m_parts)
    return false;
  m_parts = std::move(parts);
  return true;
}

}  // namespace qel::host::linux_x11
