#include "platform/linux/X11AppMask.hpp"

#include <chrono>
#include <unordered_set>

#include "platform/linux/AppMask.hpp"
#include "platform/linux/X11WindowCatalog.hpp"

namespace qel::platform {

namespace {

// How soon the stack is read again while the owner of a shown window is not known.
constexpr auto kOwnerRetry = std::chrono::milliseconds(250);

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
  if (depth == 0)
    return None;
  for (::Window child : childrenOf(x, w))
    if (::Window client = clientIn(x, child, wmState, depth - 1); client != None)
      return client;
  return None;
}

}  // namespace

bool X11AppMask::changesStack(const XEvent& event) {
  switch (event.type) {
    case CreateNotify:
    case DestroyNotify:
    case MapNotify:
    case UnmapNotify:
    case ConfigureNotify:
    case ReparentNotify:
    case GravityNotify:
    case CirculateNotify:
      return true;
    default:
      return false;
  }
}

std::optional<std::int32_t> X11AppMask::ownerOf(XConnection& x, ::Window top, bool overrideRedirect,
                                                bool managed) {
  if (auto known = m_owners.find(top); known != m_owners.end())
    return known->second;
  ::Window client = clientIn(x, top, x.atom("WM_STATE"), 2);
  if (client == None) {
    // Under a window manager a shown top-level window without a client is a frame still being
    // filled; its owner would be the manager itself.
    if (managed && !overrideRedirect) {
      m_ownerPending = true;
      return std::nullopt;
    }
    client = top;
  }
  auto pid = readX11WindowPid(x, client);
  m_owners.emplace(top, pid);
  return pid;
}

bool X11AppMask::update(XConnection& x, MonoTime now) {
  if (!m_stale && !(m_ownerPending && now - m_readAt >= kOwnerRetry))
    return false;
  m_stale = false;
  m_ownerPending = false;
  m_readAt = now;

  const bool managed = hasProperty(x, x.root(), x.atom("_NET_SUPPORTING_WM_CHECK"));
  const std::vector<::Window> stack = childrenOf(x, x.root());  // bottom to top
  std::vector<StackedWindow> frontToBack;
  std::unordered_set<::Window> present;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    present.insert(*it);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(x.get(), *it, &attrs) || attrs.map_state != IsViewable ||
        attrs.c_class != InputOutput)
      continue;
    const int border = attrs.border_width;
    frontToBack.push_back({{attrs.x, attrs.y, attrs.width + 2 * border, attrs.height + 2 * border},
                           ownerOf(x, *it, attrs.override_redirect, managed)});
  }
  std::erase_if(m_owners, [&](const auto& entry) { return !present.contains(entry.first); });
  x.takeErrors();

  auto parts = visibleAppParts(frontToBack, m_pids);
  if (parts == m_parts)
    return false;
  m_parts = std::move(parts);
  return true;
}

}  // namespace qel::platform
