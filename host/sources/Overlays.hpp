// What the area tools put on the screens: one frameless window over the whole of each display,
// above every other window, and the program's keys and wheel while they are up. The program's
// widgets (sources/widgets/OverlayWindows) show them; tests record them.
//
// Main thread.
#pragma once

#include <functional>
#include <memory>

#include "base/Types.hpp"
#include "platform/DisplayCatalog.hpp"
#include "platform/KeyboardLayouts.hpp"

namespace qel::host::sources {

class RegionScreen;
class QuickRegionScreen;

struct OverlayInput {
  // Every key press of the program while the overlays are up; true consumes it.
  std::function<bool(const platform::MacKeyEvent&)> key;
  // The vertical part of every wheel turn (positive: away from the user); turns go on.
  std::function<void(double deltaY)> scroll;
};

class OverlayDesktop {
 public:
  virtual ~OverlayDesktop() = default;
  // A window over the whole of `display` showing `screen` and handing it the pointer; it is
  // taken down when the handle ends (also from inside one of its own event handlers).
  virtual base::Subscription showRegionOverlay(std::shared_ptr<RegionScreen> screen,
                                               const platform::DisplayDesc& display) = 0;
  virtual base::Subscription showQuickRegionOverlay(std::shared_ptr<QuickRegionScreen> screen,
                                                    const platform::DisplayDesc& display) = 0;
  // While the handle lasts: the program is in front, the first overlay shown has the keyboard,
  // the pointer is a crosshair, and `input` hears the program's keys and wheel turns.
  virtual base::Subscription takeInput(OverlayInput input) = 0;
};

}  // namespace qel::host::sources
