// The area tools' overlays as Qt windows: frameless, above everything (the window manager is
// bypassed, so panels and docks are covered too), one over each display. Where the desktop
// composites windows they are see-through; where it does not (a bare window manager), a see-
// through window would show black, so each overlay shows the display's picture taken as it
// opens instead.
//
// Main thread.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/KeyboardLayouts.hpp"
#include "sources/Overlays.hpp"

namespace qel::host::sources {

class OverlayWindows final : public OverlayDesktop {
 public:
  // `translator` outlives the windows; `desktopComposites` is asked at each opening.
  OverlayWindows(platform::KeyTranslator& translator, std::function<bool()> desktopComposites);

  base::Subscription showRegionOverlay(std::shared_ptr<RegionScreen> screen,
                                       const platform::DisplayDesc& display) override;
  base::Subscription showQuickRegionOverlay(std::shared_ptr<QuickRegionScreen> screen,
                                            const platform::DisplayDesc& display) override;
  base::Subscription takeInput(OverlayInput input) override;

  // The overlay windows up now, in the order they were shown.
  std::vector<QWidget*> windows() const;

 private:
  base::Subscription show(QWidget* content, const platform::DisplayDesc& display);

  platform::KeyTranslator& m_translator;
  std::function<bool()> m_desktopComposites;
  std::vector<QPointer<QWidget>> m_windows;
};

}  // namespace qel::host::sources
