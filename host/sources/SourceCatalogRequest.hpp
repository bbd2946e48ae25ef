// Answering the tablet's request for sources in two steps, so that the main thread never waits
// on the window system: what only the main thread may read (the running applications, their app
// keys and icons), then, on a queue of its own, the rest (the window lists, the catalog, its
// pictures).
#pragma once

#include <vector>

#include "platform/AppCatalog.hpp"
#include "platform/ImageCodec.hpp"
#include "platform/ScreenCapture.hpp"
#include "platform/Workspace.hpp"
#include "protocol/ControlRecords.hpp"
#include "sources/SourceCatalog.hpp"

namespace qel::host::sources {

// Main thread.
SourceCatalogInputs readCatalogApplications(std::vector<protocol::DisplayInfo> displays,
                                            platform::Workspace& workspace,
                                            platform::AppCatalog& apps);

// Anywhere `ScreenCapture::screenshot` may run. A window list that cannot be read leaves the
// catalog with the displays alone (all windows) or with every window off this desktop (the
// ones in sight).
protocol::SourceCatalogMessage collectSourceCatalog(SourceCatalogInputs inputs,
                                                    platform::ScreenCapture& capture,
                                                    platform::ImageCodec& codec);

}  // namespace qel::host::sources
