/*
 * Keeps per-process focused and main windows, failing window lists, resize refusals and title-bar
 * heights under a mutex, while titles, frames and window lists come from the SimDesktop. Every
 * query and action first checks the trusted flag and answers none or false when it is off. Size,
 * position and raise requests are logged before the window is looked up, so requests on missing
 * windows are logged too.
 */
#include "doubles/platform/SimWindowControl.hpp"

namespace qel::host::doubles {

namespace {

void assign(std::map<std::int32_t, platform::WindowRef>& map, std::int32_t pid,
            std::optional<platform::WindowRef> window) {
  // Passing none erases the entry, so lookups answer none again.
  if (window)
    map[pid] = *window;
  else
    map.erase(pid);
}

std::optional<platform::WindowRef> lookup(const std::map<std::int32_t, platform::WindowRef>& map,
                                          std::int32_t pid) {
  if (auto it = map.find(pid); it != map.end())
    return it->second;
  return std::nullopt;
}

}  // namespace

void SimWindowControl::setTrusted(bool trusted) {
  std::lock_guard lock(m_mutex);
  m_trusted = trusted;
}

void SimWindowControl::setFocusedWindow(std::int32_t pid,
                                        std::optional<platform::WindowRef> window) {
  std::lock_guard lock(m_mutex);
  assign(m_focused, pid, window);
}

void SimWindowControl::setMainWindow(std::int32_t pid, std::optional<platform::WindowRef> window) {
  std::lock_guard lock(m_mutex);
  assign(m_main, pid, window);
}

void SimWindowControl::failWindowList(std::int32_t pid, bool fail) {
  std::lock_guard lock(m_mutex);
  if (fail)
    m_failingLists.insert(pid);
  else
    m_failingLists.erase(pid);
}

void SimWindowControl::refuseResize(platform::WindowRef window, bool refuse) {
  std::lock_guard lock(m_mutex);
  if (refuse)
    m_refusingResize.insert(window);
  else
    m_refusingResize.erase(window);
}

void SimWindowControl::setTitleBarHeight(platform::WindowRef window, std::optional<double> height) {
  std::lock_guard lock(m_mutex);
  if (height)
    m_titleBars[window] = *height;
  else
    m_titleBars.erase(window);
}

std::vector<SimWindowControl::Request> SimWindowControl::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

void SimWindowControl::clearRequests() {
  std::lock_guard lock(m_mutex);
  m_requests.clear();
}

bool SimWindowControl::trusted() const {
  std::lock_guard lock(m_mutex);
  return m_trusted;
}

// Logging takes the lock itself, so callers make this call outside their own locked sections.
void SimWindowControl::record(Request request) {
  std::lock_guard lock(m_mutex);
  m_requests.push_back(request);
}

std::optional<platform::WindowRef> SimWindowControl::focusedWindow(std::int32_t pid) {
  std::lock_guard lock(m_mutex);
  return m_trusted ? lookup(m_focused, pid) : std::nullopt;
}

std::optional<std::vector<platform::WindowRef>> SimWindowControl::windows(std::int32_t pid) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_trusted || m_failingLists.contains(pid))
      return std::nullopt;
  }
  // The lock is released before the desktop is read, and windows come in the desktop's order.
  std::vector<platform::WindowRef> out;
  for (const auto& w : m_desktop.windows())
    if (w.ownerPid == pid)
      out.push_back(w.windowId);
  return out;
}

std::optional<platform::WindowRef> SimWindowControl::mainWindow(std::int32_t pid) {
  std::lock_guard lock(m_mutex);
  return m_trusted ? lookup(m_main, pid) : std::nullopt;
}

std::optional<std::string> SimWindowControl::title(platform::WindowRef window) {
  // trusted() takes the lock, so it is called before any locked section and not inside one.
  if (!trusted())
    return std::nullopt;
  auto w = m_desktop.window(window);
  return w ? w->title : std::nullopt;
}

std::optional<base::RectD> SimWindowControl::frame(platform::WindowRef window) {
  if (!trusted())
    return std::nullopt;
  auto w = m_desktop.window(window);
  return w ? w->bounds : std::nullopt;
}

std::optional<double> SimWindowControl::titleBarHeight(platform::WindowRef window) {
  // Both conditions must hold: the window exists on the desktop and a height was set for it.
  if (!trusted() || !m_desktop.window(window))
    return std::nullopt;
  std::lock_guard lock(m_mutex);
  const auto found = m_titleBars.find(window);
  return found != m_titleBars.end() ? std::optional(found->second) : std::nullopt;
}

bool SimWindowControl::setSize(platform::WindowRef window, base::SizeD size) {
  if (!trusted())
    return false;
  // The width and height go into the size fields, and x and y stay zero. The request is logged
  // even if the resize is then refused.
  record({Request::Kind::Size, window, {0, 0, size.width, size.height}});
  auto w = m_desktop.window(window);
  {
    std::lock_guard lock(m_mutex);
    if (!w || !w->bounds || m_refusingResize.contains(window))
      return false;
  }
  // The top-left corner stays where it was, and only the size changes.
  m_desktop.moveWindow(window, {w->bounds->x, w->bounds->y, size.width, size.height});
  return true;
}

bool SimWindowControl::setPosition(platform::WindowRef window, base::PointD topLeft) {
  if (!trusted())
    return false;
  // Moves are not checked against refuseResize; the window keeps its width and height.
  record({Request::Kind::Position, window, {topLeft.x, topLeft.y, 0, 0}});
  auto w = m_desktop.window(window);
  if (!w || !w->bounds)
    return false;
  m_desktop.moveWindow(window, {topLeft.x, topLeft.y, w->bounds->width, w->bounds->height});
  return true;
}

bool SimWindowControl::raise(platform::WindowRef window) {
  if (!trusted())
    return false;
  record({Request::Kind::Raise, window, {}});
  // Only logs the raise and reports whether the window exists; the desktop's window order is not
  // changed.
  return m_desktop.window(window).has_value();
}

}  // namespace qel::host::doubles
