// What the host streams: one whole display, one window, the windows of one application on one
// display, or an area of one display. Plain values, copied and compared freely.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "base/Types.hpp"
#include "platform/DisplayCatalog.hpp"
#include "platform/WindowCatalog.hpp"

namespace qel::host::video {

using DisplayId = std::uint32_t;

class CaptureSource {
 public:
  struct WindowTarget {
    std::uint32_t windowID = 0;
    std::int32_t ownerPID = 0;  // 0: no owning application
    std::string title;
    std::string appName;
    bool operator==(const WindowTarget&) const = default;
  };
  struct AppTarget {
    std::int32_t pid = 0;
    std::optional<std::string> bundleID;
    std::string name;
    DisplayId displayID = 0;
    bool operator==(const AppTarget&) const = default;
  };
  struct Display {
    DisplayId id = 0;
    bool operator==(const Display&) const = default;
  };
  struct Window {
    WindowTarget target;
    bool operator==(const Window&) const = default;
  };
  struct App {
    AppTarget target;
    bool operator==(const App&) const = default;
  };
  // `rect` is in points, relative to the display's top-left corner.
  struct Region {
    DisplayId displayID = 0;
    base::RectD rect;
    bool operator==(const Region& other) const;
  };
  using Case = std::variant<Display, Window, App, Region>;

  static CaptureSource display(DisplayId id) { return CaptureSource(Display{id}); }
  static CaptureSource window(WindowTarget target) {
    return CaptureSource(Window{std::move(target)});
  }
  static CaptureSource app(AppTarget target) { return CaptureSource(App{std::move(target)}); }
  static CaptureSource region(DisplayId id, base::RectD rect) {
    return CaptureSource(Region{id, rect});
  }

  const Case& value() const { return m_case; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&m_case);
  }

  // The short text shown for the source: "Display", "Window · App — Title", "App · Name",
  // "Area · 1280×720".
  std::string description() const;
  // The whole-display source to use instead when the source's display is not among `online`;
  // none when the source can stay. A window never falls back.
  std::optional<CaptureSource> fallbackIfDisplayGone(const std::set<DisplayId>& online,
                                                     DisplayId fallback) const;

  bool operator==(const CaptureSource&) const = default;

 private:
  explicit CaptureSource(Case value) : m_case(std::move(value)) {}
  Case m_case;
};

// The displays online now; empty when the platform cannot say.
std::set<DisplayId> onlineDisplayIDs(platform::DisplayCatalog& displays);
// The current bounds of one window in global points; none when it has gone or has no bounds.
std::optional<base::RectD> windowBounds(platform::WindowCatalog& windows, std::uint32_t windowId);

}  // namespace qel::host::video
