// The window list: each window's number, owner, layer, bounds, visibility and title.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::platform {

// A member left empty is one the window system did not give for that window.
struct WindowInfo {
  std::uint32_t windowId = 0;
  std::optional<std::int32_t> ownerPid;
  std::optional<std::string> ownerName;
  std::optional<int> layer;           // 0: an ordinary application window
  std::optional<base::RectD> bounds;  // global points, window frame included
  std::optional<bool> onScreen;
  std::optional<std::string> title;
  bool operator==(const WindowInfo&) const = default;
};

enum class WindowListScope : unsigned char {
  AllExcludingDesktop,
  OnScreenExcludingDesktop,
  OnScreenIncludingDesktop
};

// Any thread: the Linux catalog talks to X over a connection of the calling thread's own.
class WindowCatalog {
 public:
  virtual ~WindowCatalog() = default;
  // Front to back. None when the window system cannot be asked.
  virtual std::optional<std::vector<WindowInfo>> list(WindowListScope scope) = 0;
  // None when there is no such window (any more).
  virtual std::optional<WindowInfo> window(std::uint32_t windowId) = 0;
};

}  // namespace qel::host::platform
