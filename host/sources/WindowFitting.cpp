/*
 * Finds and shapes an application's window through the platform's window control, window list and
 * display catalog. findAXWindow picks a window reference by focus, title, main window or list
 * order. primaryWindow picks a window id from the window list by visibility and area. fitWindow
 * asks screenContaining for the display, then sizes and places the window to an aspect ratio.
 * topLeftRect flips a bottom-left rectangle against the screen at the origin.
 */
#include "sources/WindowFitting.hpp"

#include <cmath>
#include <vector>

#include "base/UnicodeText.hpp"

namespace qel::host::sources {

namespace {

using base::RectD;

constexpr double kMinWindowWidth = 100, kMinWindowHeight = 60;

// Half-open edges: a point on a border shared by two displays belongs to the one on its right or
// below.
bool contains(const RectD& r, double x, double y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

bool titled(platform::WindowControl& control, platform::WindowRef window, std::string_view title) {
  auto text = control.title(window);
  return text && base::canonicallyEqual(*text, title);
}

}  // namespace

std::optional<platform::WindowRef> findAXWindow(platform::WindowControl& control, std::int32_t pid,
                                                std::string_view title) {
  const auto focused = control.focusedWindow(pid);
  if (focused && (title.empty() || titled(control, *focused, title)))
    return focused;
  const auto windows = control.windows(pid);
  // With no readable list, or an empty one, only the focused window is left, which may itself be
  // none.
  if (!windows || windows->empty())
    return focused;
  if (!title.empty())
    for (const auto window : *windows)
      if (titled(control, window, title))
        return window;
  if (auto main = control.mainWindow(pid))
    return main;
  // Reached only when no title matched and there is no main window: with several windows the
  // focused one wins over the first listed.
  if (windows->size() > 1 && focused)
    return focused;
  return windows->front();
}

RectD topLeftRect(RectD rect, std::span<const RectD> screenFrames) {
  RectD reference = rect;
  for (const auto& frame : screenFrames)
    if (frame.x == 0 && frame.y == 0) {
      reference = frame;
      break;
    }
  // Example: rect {10, 100, 200, 50} against a primary frame {0, 0, 1440, 900} gives y = 900 - 150
  // = 750.
  return {rect.x, reference.y + reference.height - (rect.y + rect.height), rect.width, rect.height};
}

std::optional<platform::DisplayDesc> screenContaining(platform::DisplayCatalog& displays,
                                                      RectD rect) {
  auto list = displays.activeDisplays(platform::kMaxDisplays);
  if (!list)
    return std::nullopt;
  // The centre alone decides, so a window straddling two displays goes to the one holding its
  // middle.
  const double cx = rect.x + rect.width / 2, cy = rect.y + rect.height / 2;
  for (const auto& display : *list)
    if (contains(display.bounds, cx, cy))
      return display;
  // A centre on no display, such as a window dragged off every screen, falls back to the main
  // display.
  for (const auto& display : *list)
    if (display.isMain)
      return display;
  return std::nullopt;
}

std::optional<RectD> fitWindow(platform::WindowControl& control, platform::DisplayCatalog& displays,
                               platform::WindowRef window, RectD frame, double aspect) {
  // A shape without a positive finite ratio has no fitting size (the sizes would come out
  // infinite or not a number); leave the window as it is.
  if (!std::isfinite(aspect) || aspect <= 0)
    return std::nullopt;
  const auto screen = screenContaining(displays, frame);
  if (!screen)
    return std::nullopt;
  const RectD v = screen->visibleFrame;
  double width = std::min(frame.width, v.width);
  // Example: width 800 at aspect 4/3 gives height 600. At aspect 0.5 and a visible height of 875,
  // 1600 is too high, so height becomes 875 and width 437.5, rounded to 438.
  double height = width / aspect;
  if (height > v.height) {
    height = v.height;
    width = aspect * height;
  }
  // The window's current height plays no part: the new one follows from its width alone.
  double x = std::min(v.x + v.width - width, std::max(frame.x, v.x));
  // Example: frame.x 1200 with width 800 on an area from 0 to 1440 gives min(640, 1200) = 640, so
  // the window is pushed left to fit.
  double y = std::min(v.y + v.height - height, std::max(frame.y, v.y));
  x = std::round(x);
  y = std::round(y);
  width = std::round(width);
  height = std::round(height);
  // Sized before and after the move: a window that may not grow past the screen's edge where it
  // stands takes its full size once it has moved.
  control.setSize(window, {width, height});
  control.setPosition(window, {x, y});
  control.setSize(window, {width, height});
  return RectD{x, y, width, height};
}

std::optional<PrimaryWindow> primaryWindow(platform::WindowCatalog& windows, std::int32_t pid) {
  const auto list = windows.list(platform::WindowListScope::AllExcludingDesktop);
  if (!list)
    return std::nullopt;
  std::optional<PrimaryWindow> best;
  bool bestOnScreen = false;
  double bestArea = 0;
  for (const auto& w : *list) {
    // Only layer-0 windows of this pid whose bounds are known are candidates.
    if (w.ownerPid != pid || w.layer != 0 || !w.bounds)
      continue;
    if (w.bounds->width < kMinWindowWidth || w.bounds->height < kMinWindowHeight)
      continue;
    const bool onScreen = w.onScreen.value_or(false);
    const double area = w.bounds->width * w.bounds->height;
    // An on-screen window beats an off-screen one whatever their areas; among equals a strictly
    // greater area is needed, so the earlier of two equal windows stays.
    const bool better =
        !best || (onScreen && !bestOnScreen) || (onScreen == bestOnScreen && area > bestArea);
    if (better) {
      best = PrimaryWindow{w.windowId, w.title.value_or("")};
      bestOnScreen = onScreen;
      bestArea = area;
    }
  }
  return best;
}

}  // namespace qel::host::sources
