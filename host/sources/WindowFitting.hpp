// Fitting a streamed window to the tablet's shape: finding an application's window, choosing the
// window that best stands for an application, and resizing a window to an aspect ratio inside the
// usable area of its screen. Main thread; nothing is kept between calls.
//
// Rectangles are global points with a top-left origin (y grows downwards), as the window list, the
// window control and the display catalog give them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/DisplayCatalog.hpp"
#include "platform/WindowCatalog.hpp"
#include "platform/WindowControl.hpp"

namespace qel::host::sources {

// A window of an application: of that pid, titled `title` when the title is not empty (titles
// match as canonically equal texts, whole, case and accents counting). Without a title match it
// falls back to the focused window, the main window, then the first of the application's windows.
std::optional<platform::WindowRef> findAXWindow(platform::WindowControl& control, std::int32_t pid,
                                                std::string_view title);

// `rect` in bottom-left coordinates (y growing upwards from the bottom of the primary screen, the
// one of `screenFrames` whose origin is (0, 0)) turned into top-left coordinates. Without a
// primary screen the rectangle measures against itself, which puts it at y 0.
base::RectD topLeftRect(base::RectD rect, std::span<const base::RectD> screenFrames);

// The display holding the centre of `rect`, else the main display; none when no display answers.
std::optional<platform::DisplayDesc> screenContaining(platform::DisplayCatalog& displays,
                                                      base::RectD rect);

// Resizes and moves `window`, whose frame is `frame` now, to the aspect ratio `aspect` (width over
// height) inside the visible area of the display holding it: as wide as it is (at most the area's
// width), as high as the aspect then asks (at most the area's height, narrowing it to keep the
// aspect), kept in place where it fits and pushed back inside the area where it would stick out,
// in whole points. Answers the frame asked for, whether or not the window took it; none, changing
// nothing, when there is no display or `aspect` is not a positive number.
std::optional<base::RectD> fitWindow(platform::WindowControl& control,
                                     platform::DisplayCatalog& displays, platform::WindowRef window,
                                     base::RectD frame, double aspect);

struct PrimaryWindow {
  std::uint32_t windowId = 0;
  std::string title;  // empty when the window has none
  bool operator==(const PrimaryWindow&) const = default;
};

// The ordinary window of `pid`, at least 100 x 60 points, that best stands for the application:
// an on-screen one before others, then the largest, then the first listed. None when the window
// list cannot be read or has no such window.
std::optional<PrimaryWindow> primaryWindow(platform::WindowCatalog& windows, std::int32_t pid);

}  // namespace qel::host::sources
