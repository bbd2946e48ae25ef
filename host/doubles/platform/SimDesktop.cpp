/*
 * Keeps a scripted desktop behind one mutex and exposes it to code under test through the
 * simulated display and window catalogs. Test-side setters change the displays, the main display,
 * the failure switches and the window stack, and every getter copies state out under the lock.
 * Among the changes, only setOrigins notifies by itself; it runs the watchers after releasing the
 * lock. SimDisplayCatalog's watchers post the caller's callback to the main executor. Catalog
 * queries are counted so a test can check how many round trips the code made.
 */
#include "doubles/platform/SimDesktop.hpp"

#include <algorithm>
#include <cmath>

namespace qel::host::doubles {

SimDisplay SimDisplay::make(std::uint32_t id, base::RectD bounds, double scale) {
  SimDisplay d;
  d.id = id;
  d.name = "Display " + std::to_string(id);
  d.bounds = bounds;
  // Pixel size is point size times scale, rounded. For example, 1440x900 points at scale 2 gives
  // 2880x1800 pixels, and the last two values keep the point size.
  d.mode = platform::DisplayMode{static_cast<int>(std::lround(bounds.width * scale)),
                                 static_cast<int>(std::lround(bounds.height * scale)), bounds.width,
                                 bounds.height};
  return d;
}

void SimDesktop::addDisplay(SimDisplay display) {
  std::lock_guard lock(m_mutex);
  m_displays.push_back(std::move(display));
}

void SimDesktop::removeDisplay(std::uint32_t id) {
  std::lock_guard lock(m_mutex);
  // Removing an unknown id changes nothing.
  std::erase_if(m_displays, [id](const SimDisplay& d) { return d.id == id; });
  // As a system does, another display becomes main when the main one goes.
  if (m_main == id)
    m_main.reset();
}

void SimDesktop::setMainDisplay(std::uint32_t id) {
  std::lock_guard lock(m_mutex);
  m_main = id;
}

void SimDesktop::failDisplayQueries(std::optional<base::PlatformError> error) {
  std::lock_guard lock(m_mutex);
  m_displayFailure = std::move(error);
}

bool SimDesktop::setOrigins(std::span<const std::pair<std::uint32_t, base::PointD>> origins) {
  {
    std::lock_guard lock(m_mutex);
    if (m_configurationsFail)
      return false;
    auto find = [this](std::uint32_t id) {
      return std::find_if(m_displays.begin(), m_displays.end(),
                          [id](const SimDisplay& d) { return d.id == id; });
    };
    // Every id is checked before any display moves, so one unknown id leaves all bounds as they
    // were.
    for (const auto& [id, origin] : origins)
      if (find(id) == m_displays.end())
        return false;
    for (const auto& [id, origin] : origins) {
      auto display = find(id);
      // The visible frame moves by the same delta as the bounds, so it keeps its place inside the
      // display. For example, moving bounds from (0,0) to (1440,0) moves a visible frame at (0,25)
      // to (1440,25).
      const double dx = origin.x - display->bounds.x, dy = origin.y - display->bounds.y;
      display->bounds.x = origin.x;
      display->bounds.y = origin.y;
      if (display->visibleFrame) {
        display->visibleFrame->x += dx;
        display->visibleFrame->y += dy;
      }
    }
    // As on a desktop whose main display is the one at the origin.
    for (const auto& d : m_displays)
      if (d.bounds.x == 0 && d.bounds.y == 0)
        m_main = d.id;
    // Only applied configurations are counted. The two early returns leave the count unchanged,
    // and if no display ends at the origin the main id stays as it was.
    ++m_configurations;
  }
  // Runs after the lock is released, because fireDisplaysChanged takes the same non-recursive
  // mutex.
  fireDisplaysChanged();
  return true;
}

void SimDesktop::failConfigurations(bool fail) {
  std::lock_guard lock(m_mutex);
  m_configurationsFail = fail;
}

int SimDesktop::configurationCount() const {
  std::lock_guard lock(m_mutex);
  return m_configurations;
}

void SimDesktop::addWindow(platform::WindowInfo window) {
  std::lock_guard lock(m_mutex);
  // Duplicate ids are not checked. closeWindow then removes every window with that id, and the
  // update methods change all of them.
  m_windows.insert(m_windows.begin(), std::move(window));
}

void SimDesktop::closeWindow(std::uint32_t id) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_windows, [id](const platform::WindowInfo& w) { return w.windowId == id; });
}

void SimDesktop::moveWindow(std::uint32_t id, base::RectD bounds) {
  std::lock_guard lock(m_mutex);
  for (auto& w : m_windows)
    if (w.windowId == id)
      w.bounds = bounds;
}

void SimDesktop::retitleWindow(std::uint32_t id, std::optional<std::string> title) {
  std::lock_guard lock(m_mutex);
  for (auto& w : m_windows)
    if (w.windowId == id)
      w.title = std::move(title);
}

void SimDesktop::setWindowOnScreen(std::uint32_t id, bool onScreen) {
  std::lock_guard lock(m_mutex);
  for (auto& w : m_windows)
    if (w.windowId == id)
      w.onScreen = onScreen;
}

std::vector<SimDisplay> SimDesktop::displays() const {
  std::lock_guard lock(m_mutex);
  return m_displays;
}

std::optional<std::uint32_t> SimDesktop::mainDisplayId() const {
  std::lock_guard lock(m_mutex);
  // An explicitly set id is returned as is, even if no display has it. Otherwise the first display
  // stands in, and an empty desktop gives none.
  if (m_main)
    return m_main;
  if (!m_displays.empty())
    return m_displays.front().id;
  return std::nullopt;
}

std::optional<base::PlatformError> SimDesktop::displayQueryFailure() const {
  std::lock_guard lock(m_mutex);
  return m_displayFailure;
}

int SimDesktop::catalogQueries() const {
  std::lock_guard lock(m_mutex);
  return m_catalogQueries;
}

void SimDesktop::countCatalogQuery() {
  std::lock_guard lock(m_mutex);
  ++m_catalogQueries;
}

std::vector<platform::WindowInfo> SimDesktop::windows() const {
  std::lock_guard lock(m_mutex);
  return m_windows;
}

std::optional<platform::WindowInfo> SimDesktop::window(std::uint32_t id) const {
  std::lock_guard lock(m_mutex);
  for (const auto& w : m_windows)
    if (w.windowId == id)
      return w;
  return std::nullopt;
}

void SimDesktop::fireDisplaysChanged() {
  // Callbacks are copied under the lock and run outside it, so a watcher can watch or unwatch
  // during the call. A watcher removed meanwhile may still run once.
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [token, fn] : m_watchers)
      watchers.push_back(fn);
  }
  for (auto& fn : watchers)
    fn();
}

std::uint64_t SimDesktop::watch(std::function<void()> onChange) {
  std::lock_guard lock(m_mutex);
  // Tokens start at 1 and only grow, so unwatching a stale token cannot remove a later watcher.
  const auto token = m_nextToken++;
  m_watchers.emplace(token, std::move(onChange));
  return token;
}

void SimDesktop::unwatch(std::uint64_t token) {
  std::lock_guard lock(m_mutex);
  m_watchers.erase(token);
}

base::Result<std::vector<platform::DisplayDesc>> SimDisplayCatalog::activeDisplays(
    std::size_t max) {
  // Counted before the failure check, so a failed query still counts as a round trip.
  m_desktop.countCatalogQuery();
  if (auto failure = m_desktop.displayQueryFailure())
    return std::unexpected(*failure);
  const auto main = m_desktop.mainDisplayId();
  std::vector<platform::DisplayDesc> out;
  // A display without a visible frame reports its bounds as one. The main display is inserted at
  // the front, so it leads the list.
  for (const auto& d : m_desktop.displays()) {
    platform::DisplayDesc desc{d.id,   d.name,       d.bounds, d.visibleFrame.value_or(d.bounds),
                               d.mode, main == d.id, d.vendor, d.model};
    if (desc.isMain)
      out.insert(out.begin(), std::move(desc));
    else
      out.push_back(std::move(desc));
  }
  // Truncation happens after ordering. With max 1, the result is the main display whenever one of
  // the displays is main.
  if (out.size() > max)
    out.resize(max);
  return out;
}

base::Result<std::vector<std::uint32_t>> SimDisplayCatalog::onlineDisplayIds() {
  // SIZE_MAX lifts the limit, and the call counts as one catalog query.
  return platform::displayIds(activeDisplays(SIZE_MAX));
}

std::uint32_t SimDisplayCatalog::mainDisplayId() {
  m_desktop.countCatalogQuery();
  // With no displays the answer is 0.
  return m_desktop.mainDisplayId().value_or(0);
}

bool SimDisplayCatalog::setOrigins(
    std::span<const std::pair<std::uint32_t, base::PointD>> origins) {
  return m_desktop.setOrigins(origins);
}

base::Subscription SimDisplayCatalog::onChanged(std::function<void()> onChange) {
  // The watcher keeps raw pointers to the executor, and the subscription keeps one to the desktop,
  // so both must outlive the subscription. The shared callback lets every posted task call the
  // same function.
  auto shared = std::make_shared<std::function<void()>>(std::move(onChange));
  runtime::Executor* main = &m_main;
  const auto token = m_desktop.watch([main, shared] { main->post([shared] { (*shared)(); }); });
  // Ending the subscription stops posts for later changes; tasks already posted still run.
  return base::Subscription([desktop = &m_desktop, token] { desktop->unwatch(token); });
}

std::optional<std::vector<platform::WindowInfo>> SimWindowCatalog::list(
    platform::WindowListScope scope) {
  auto all = m_desktop.windows();
  // Only AllExcludingDesktop keeps off-screen windows. Every other scope drops windows whose
  // onScreen is false or unknown.
  if (scope != platform::WindowListScope::AllExcludingDesktop)
    std::erase_if(all, [](const platform::WindowInfo& w) { return !w.onScreen.value_or(false); });
  return all;
}

std::optional<platform::WindowInfo> SimWindowCatalog::window(std::uint32_t windowId) {
  return m_desktop.window(windowId);
}

}  // namespace qel::host::doubles
