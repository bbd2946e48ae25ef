// The tablet's source choice turned into what the server does with it. Pure: the members are
// checked (present, in range, finite) and a region's fractions are mapped through the content
// rectangle onto the display that holds its centre. A choice that fails a check is ignored
// without an answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "base/Types.hpp"
#include "protocol/ControlRecords.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::server {

struct SelectSourceMapper {
  // A region thinner than this (as a fraction of the content rectangle) is ignored.
  static constexpr double kMinFraction = 0.01;
  // A region that clips to less than this many points either way is ignored.
  static constexpr double kMinPoints = 32;

  struct DisplayBounds {
    std::uint32_t id = 0;
    base::RectD bounds;  // global points
  };

  struct Ignore {
    bool operator==(const Ignore&) const = default;
  };
  // Make this the active source (a whole display).
  struct SetDisplay {
    std::uint32_t displayID = 0;
    bool operator==(const SetDisplay&) const = default;
  };
  struct StreamApp {
    std::int32_t pid = 0;
    std::optional<std::string> bundleID;
    std::string name;
    bool operator==(const StreamApp&) const = default;
  };
  // Fit the window to the tablet if auto-fit asks for it, then stream it a moment later.
  struct PickWindow {
    video::CaptureSource::WindowTarget target;
    bool operator==(const PickWindow&) const = default;
  };
  // Remember the area, then make it the active source. `rect` is integral, in points relative to
  // the display's top-left corner.
  struct StreamRegion {
    std::uint32_t displayID = 0;
    base::RectD rect;
    bool operator==(const StreamRegion&) const = default;
  };
  using Action = std::variant<Ignore, SetDisplay, StreamApp, PickWindow, StreamRegion>;

  // `contentRect` is the current stream's content rectangle in global points; `displays` in the
  // server's display order.
  static Action map(const protocol::SelectSourceMessage& message, base::RectD contentRect,
                    std::span<const DisplayBounds> displays, std::uint32_t mainDisplayID);
};

}  // namespace qel::host::server
