// The area selector: an overlay on every display to drag out the area to stream, with the area
// chosen last time shown again on its display. It answers once per opening, after the overlays
// are gone: the display and the area (clipped to the display, made integral, at least 32 x 32
// points), or none when the user cancels.
//
// Main thread. One per program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/DisplayCatalog.hpp"
#include "ports/ServerPorts.hpp"
#include "sources/OverlaySession.hpp"
#include "sources/Overlays.hpp"
#include "sources/RegionScreen.hpp"

namespace qel::host::sources {

class RegionSelectorController final : public ports::RegionSelectorPort {
 public:
  // Arrows move the selection by this many points, with Shift by the larger step.
  static constexpr double kNudge = 1, kShiftNudge = 10;
  // The smallest area that can be streamed, either way.
  static constexpr double kMinimumArea = 32;

  // Both outlive the controller.
  RegionSelectorController(platform::DisplayCatalog& displays, OverlayDesktop& desktop);
  ~RegionSelectorController() override;

  // Does nothing at all while the selector is open: `completion` is then never called.
  void show(std::optional<settings::ScreenArea> remembered, Completion completion) override;
  bool isOpen() const { return m_session.isOpen(); }

  // The overlays' key presses; true when consumed.
  bool handleKey(const platform::MacKeyEvent& key);

  // The screens while open, in the displays' order.
  std::vector<RegionScreen*> screens() const { return m_session.screens(); }

 private:
  void nudge(double dx, double dy);
  void confirm();
  void clearOthers(const RegionScreen& keep);

  platform::DisplayCatalog& m_displays;
  OverlayDesktop& m_desktop;
  OverlaySession<RegionScreen> m_session;
  // What the screens' and the input's handlers hold on to: once the controller is gone they do
  // nothing.
  std::shared_ptr<RegionSelectorController*> m_self;
};

}  // namespace qel::host::sources
