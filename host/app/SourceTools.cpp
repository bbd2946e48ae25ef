#include "app/SourceTools.hpp"

#include "platform/linux/x11/X11Compositing.hpp"
#include "sources/PickerSources.hpp"

namespace qel::host::app {

SourceTools::SourceTools(context::HostContext& context, runtime::QueueProvider& queues,
                         const runtime::Clock& clock)
    // The area tools' overlays: see-through where the desktop composites windows.
    : overlays(*context.platform().keyTranslator, [] { return linux_x11::desktopComposites(""); }),
      regionSelector(*context.platform().displayCatalog, overlays),
      quickRegion(*context.platform().displayCatalog, overlays, clock),
      // The source picker reads the desktop and takes its thumbnails on a queue of its own.
      sourcePicker(context.main(), queues.makeQueue("qelhost.picker"),
                   sources::platformPickerSources(context.platform()), pickerPanels),
      // The Fit button: a shaped, opaque capsule where the desktop does not composite windows.
      fitButtonPanels([] { return linux_x11::desktopComposites(""); }),
      fitButton(context.main(), *context.platform().workspace, *context.platform().windowCatalog,
                *context.platform().windowControl, fitButtonPanels) {}

}  // namespace qel::host::app
