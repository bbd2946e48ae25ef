/*
 * Wires the recorder's callbacks to the simulated desktop: a made display is added and the desktop
 * told of the change, and a released one is removed by id with the same notice.
 */
#include "doubles/platform/DesktopVirtualDisplays.hpp"

#include <algorithm>
#include <utility>

namespace qel::host::doubles {

void showOnDesktop(standin::RecordedVirtualDisplays& displays, SimDesktop& desktop) {
  displays.onMade = [&desktop](const standin::RecordedVirtualDisplays::Made& made) {
    // Placed to the right of every display there is, in points: the first mode at the scale
    // that HiDPI gives.
    const auto& mode = made.settings.modes.front();
    const double scale = made.settings.hiDPI ? 2.0 : 1.0;
    // Starts at 0, so with no displays the new one sits at x 0. Example: displays ending at 1440
    // and 3360 put it at 3360, and a 3840 x 2160 HiDPI mode gives it 1920 x 1080 points.
    double right = 0;
    for (const auto& d : desktop.displays())
      right = std::max(right, d.bounds.x + d.bounds.width);
    auto display = SimDisplay::make(made.id,
                                    {right, 0, static_cast<double>(mode.width) / scale,
                                     static_cast<double>(mode.height) / scale},
                                    scale);
    display.name = made.descriptor.name;
    display.vendor = platform::kVirtualDisplayVendor;
    display.model = platform::kVirtualDisplayModel;
    desktop.addDisplay(std::move(display));
    desktop.fireDisplaysChanged();
  };
  displays.onReleased = [&desktop](std::uint32_t id) {
    desktop.removeDisplay(id);
    desktop.fireDisplaysChanged();
  };
}

}  // namespace qel::host::doubles
