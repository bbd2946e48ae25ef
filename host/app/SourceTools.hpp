// The program's tools for choosing what to stream, composed over the real desktop: the area
// selector and the quick-stamp area with their overlays, the source picker and the Fit button.
// Main thread; made after the context and before the server, which reaches them as ports.
#pragma once

#include "context/HostContext.hpp"
#include "runtime/QueueProvider.hpp"
#include "sources/FitButtonController.hpp"
#include "sources/QuickRegionController.hpp"
#include "sources/RegionSelectorController.hpp"
#include "sources/SourcePickerController.hpp"
#include "sources/widgets/FitButtonPanel.hpp"
#include "sources/widgets/OverlayWindows.hpp"
#include "sources/widgets/SourcePickerPanel.hpp"

namespace qel::host::app {

struct SourceTools {
  // All outlive the tools; the picker reads the desktop on a queue of `queues`.
  SourceTools(context::HostContext& context, runtime::QueueProvider& queues,
              const runtime::Clock& clock);

  sources::OverlayWindows overlays;
  sources::RegionSelectorController regionSelector;
  sources::QuickRegionController quickRegion;
  sources::QtPickerPanels pickerPanels;
  sources::SourcePickerController sourcePicker;
  sources::QtFitButtonPanels fitButtonPanels;
  sources::FitButtonController fitButton;
};

}  // namespace qel::host::app
