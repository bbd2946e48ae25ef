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

namespace qel::host::doubles {

class SimWindowControl final : public platform::WindowControl {
 public:
  struct Request {
    enum class Kind : unsigned char { Size, Position, Raise };
    Kind kind = Kind::Size;
    platform::WindowRef window = 0;
    base::RectD value;  // the size asked for in width and height, the position in x and y
    bool operator==(const Request&) const = default;
  };

  explicit SimWindowControl(SimDesktop& desktop) : m_desktop(desktop) {}

  // Scripting (any thread).
  void setTrusted(bool trusted);
  void setFocusedWindow(std::int32_t pid, std::optional<platform::WindowRef> window);
  void setMainWindow(std::int32_t pid, std::optional<platform::WindowRef> window);
  // The application's window list cannot be read.
  void failWindowList(std::int32_t pid, bool fail);
  void refuseResize(platform::WindowRef window, bool refuse);
  // None (the default): the window's title bar cannot be told.
  void setTitleBarHeight(platform::WindowRef window, std::optional<double> height);
  std::vector<Request> requests() const;
  void clearRequests();

  std::optional<platform::WindowRef> focusedWindow(std::int32_t pid) override;
  // The desktop's windows of that owner, front to back.
  std::optional<std::vector<platform::WindowRef>> windows(std::int32_t pid) override;
  std::optional<platform::WindowRef> mainWindow(std::int32_t pid) override;
  std::optional<std::string> title(platform::WindowRef window) override;
  std::optional<base::RectD> frame(platform::WindowRef window) override;
  std::optional<double> titleBarHeight(platform::WindowRef window) override;
  bool setSize(platform::WindowRef window, base::SizeD size) override;
  bool setPosition(platform::WindowRef window, base::PointD topLeft) override;
  bool raise(platform::WindowRef window) override;

 private:
  bool trusted() const;
  void record(Request request);

  SimDesktop& m_desktop;
  mutable std::mutex m_mutex;
  bool m_trusted = true;
  std::map<std::int32_t, platform::WindowRef> m_focused, m_main;
  std::set<std::int32_t> m_failingLists;
  std::set<platform::WindowRef> m_refusingResize;
  std::map<platform::WindowRef, double> m_titleBars;
  std::vector<Request> m_requests;
};

}  // namespace qel::host::doubles
