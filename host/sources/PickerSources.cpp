#include "sources/PickerSources.hpp"

#include <unistd.h>

namespace qel::host::sources {

std::shared_ptr<const PickerModel::Sources> platformPickerSources(platform::Platform& platform) {
  auto sources = std::make_shared<PickerModel::Sources>();
  sources->content = [capture = &*platform.screenCapture](bool onScreenOnly) {
    return capture->shareableContent(onScreenOnly);
  };
  sources->runningApps = [workspace = &*platform.workspace] {
    return workspace->runningApplications();
  };
  sources->screens = [displays = &*platform.displayCatalog] {
    return displays->activeDisplays(platform::kMaxDisplays)
        .value_or(std::vector<platform::DisplayDesc>{});
  };
  sources->mainDisplayId = [displays = &*platform.displayCatalog] {
    return displays->mainDisplayId();
  };
  // The picker's own panel is a window of this program: never offered.
  sources->ownAppKey = [workspace = &*platform.workspace]() -> std::optional<std::string> {
    const auto self = workspace->application(static_cast<std::int32_t>(::getpid()));
    return self ? self->appKey : std::nullopt;
  };
  return sources;
}

}  // namespace qel::host::sources
