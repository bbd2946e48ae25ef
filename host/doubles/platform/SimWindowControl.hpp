// Window control over the scripted desktop: titles and frames are the desktop's windows'; the
// test says which window of an application has the focus and which is its main one, which
// windows refuse to be resized, and whether control is allowed at all. Sizes, positions and
// raises asked for are recorded in order, and sizes and positions change the desktop's windows.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "doubles/platform/SimDesktop.hpp"
#include "platform/WindowControl.hpp"

namespace qel::host::platform {

class SimWindowControl final : public WindowControl {
 public:
  struct Request {
    enum class Kind : unsigned char { Size, Position, Raise };
    Kind kind = Kind::Size;
    WindowRef window = 0;
    RectD value;  // the size asked for in width and height, the position in x and y
    bool operator==(const Request&) const = default;
  };

  explicit SimWindowControl(SimDesktop& desktop) : m_desktop(desktop) {}

  // Scripting (any thread).
  void setTrusted(bool trusted);
  void setFocusedWindow(std::int32_t pid, std::optional<WindowRef> window);
  void setMainWindow(std::int32_t pid, std::optional<WindowRef> window);
  // The application's window list cannot be read.
  void failWindowList(std::int32_t pid, bool fail);
  void refuseResize(WindowRef window, bool refuse);
  // None (the default): the window's title bar cannot be told.
  void setTitleBarHeight(WindowRef window, std::optional<double> height);
  std::vector<Request> requests() const;
  void clearRequests();

  std::optional<WindowRef> focusedWindow(std::int32_t pid) override;
  // The desktop's windows of that owner, front to back.
  std::optional<std::vector<WindowRef>> windows(std::int32_t pid) override;
  std::optional<WindowRef> mainWindow(std::int32_t pid) override;
  std::optional<std::string> title(WindowRef window) override;
  std::optional<RectD> frame(WindowRef window) override;
  std::optional<double> titleBarHeight(WindowRef window) override;
  bool setSize(WindowRef window, SizeD size) override;
  bool setPosition(WindowRef window, PointD topLeft) override;
  bool raise(WindowRef window) override;

 private:
  bool trusted() const;
  void record(Request request);

  SimDesktop& m_desktop;
  mutable std::mutex m_mutex;
  bool m_trusted = true;
  std::map<std::int32_t, WindowRef> m_focused, m_main;
  std::set<std::int32_t> m_failingLists;
  std::set<WindowRef> m_refusingResize;
  std::map<WindowRef, double> m_titleBars;
  std::vector<Request> m_requests;
};

}  // namespace qel::host::platform
