/*
 * Builds the catalog of sources in two halves joined by one SourceCatalogInputs value.
 * readCatalogApplications keeps only the regular-policy running applications, maps each pid to its
 * app key and fetches their icons. collectSourceCatalog then adds the shareable content and the
 * ids of on-screen windows, makes the catalog from the inputs and attaches its pictures.
 */
#include "sources/SourceCatalogRequest.hpp"

#include "sources/SourceCatalogPictures.hpp"

namespace qel::host::sources {

SourceCatalogInputs readCatalogApplications(std::vector<protocol::DisplayInfo> displays,
                                            platform::Workspace& workspace,
                                            platform::AppCatalog& apps) {
  SourceCatalogInputs inputs;
  inputs.displays = std::move(displays);
  inputs.ownAppKey = platform::kOwnAppKey;
  std::vector<platform::RunningApp> regular;
  for (auto& app : workspace.runningApplications()) {
    if (app.policy != platform::ActivationPolicy::Regular)
      continue;
    // A missing app key is kept as an empty string, so the pid still counts as a regular
    // application.
    inputs.regularApps[app.pid] = app.appKey.value_or("");
    regular.push_back(std::move(app));
  }
  inputs.icons = apps.icons(regular);
  return inputs;
}

protocol::SourceCatalogMessage collectSourceCatalog(SourceCatalogInputs inputs,
                                                    platform::ScreenCapture& capture,
                                                    platform::ImageCodec& codec) {
  // When the full list fails, the on-screen list is never asked for, and the inputs keep no
  // content and no on-screen ids.
  if (auto all = capture.shareableContent(false)) {
    inputs.content = std::move(*all);
    if (auto onScreen = capture.shareableContent(true))
      for (const auto& window : onScreen->windows)
        inputs.onScreenWindowIDs.insert(window.id);
  }
  auto catalog = makeSourceCatalog(inputs);
  addCatalogPictures(catalog, inputs.icons, capture, codec);
  return catalog;
}

}  // namespace qel::host::sources
