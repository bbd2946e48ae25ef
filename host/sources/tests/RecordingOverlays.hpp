// The area tools' overlays as a test sees them: which screens are shown and taken down, in what
// order, and the input the tools asked for, which the test then drives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sources/Overlays.hpp"

namespace qel::host::sources {

class RecordingOverlays final : public OverlayDesktop {
 public:
  // "show <display>", "input", "take down <display>", "end input", in order.
  std::vector<std::string> log;
  OverlayInput input;
  std::size_t up = 0;

  base::Subscription showRegionOverlay(std::shared_ptr<RegionScreen>,
                                       const platform::DisplayDesc& display) override {
    return shown(display.id);
  }
  base::Subscription showQuickRegionOverlay(std::shared_ptr<QuickRegionScreen>,
                                            const platform::DisplayDesc& display) override {
    return shown(display.id);
  }
  base::Subscription takeInput(OverlayInput taken) override {
    log.push_back("input");
    input = std::move(taken);
    return base::Subscription([this] {
      log.push_back("end input");
      input = {};
    });
  }

 private:
  base::Subscription shown(std::uint32_t display) {
    log.push_back("show " + std::to_string(display));
    ++up;
    return base::Subscription([this, display] {
      log.push_back("take down " + std::to_string(display));
      --up;
    });
  }
};

// A key press as the overlays' input hears it.
inline platform::MacKeyEvent macKey(std::uint16_t keyCode, std::uint8_t modifiers = 0) {
  platform::MacKeyEvent key;
  key.keyCode = keyCode;
  key.modifiers = modifiers;
  return key;
}

}  // namespace qel::host::sources
