/*
 * Wires each of the picker's reads to a platform facility, holding raw pointers to the facilities,
 * so the returned Sources depends on platform staying alive. content and thumbnail go to screen
 * capture and run off the main thread, as PickerModel requires.
 */
#include "sources/PickerSources.hpp"

namespace qel::host::sources {

std::shared_ptr<const PickerModel::Sources> platformPickerSources(platform::Platform& platform) {
  auto sources = std::make_shared<PickerModel::Sources>();
  sources->content = [capture = &*platform.screenCapture](bool onScreenOnly) {
    return capture->shareableContent(onScreenOnly);
  };
  // A window alone, or everything a display shows; an application row keeps its icon.
  sources->thumbnail = [capture = &*platform.screenCapture](
                           const PickerModel::Item::Payload& payload, int width,
                           int height) -> std::optional<base::Image> {
    // Starts as a failure, so an application payload yields no picture.
    base::Result<base::Image> picture = std::unexpected(base::PlatformError{});
    if (const auto* window = std::get_if<platform::ShareableWindow>(&payload))
      picture = capture->screenshot(window->id, width, height);
    else if (const auto* display = std::get_if<PickerModel::DisplayPayload>(&payload))
      picture = capture->displayScreenshot(display->id, width, height);
    return picture ? std::optional(std::move(*picture)) : std::nullopt;
  };
  sources->runningApps = [workspace = &*platform.workspace] {
    return workspace->runningApplications();
  };
  sources->icons = [apps =
                        &*platform.appCatalog](const std::vector<platform::RunningApp>& running) {
    return apps->icons(running);
  };
  sources->screens = [displays = &*platform.displayCatalog] {
    // An unreadable display list becomes an empty one, so the displays get numbered names.
    return displays->activeDisplays(platform::kMaxDisplays)
        .value_or(std::vector<platform::DisplayDesc>{});
  };
  sources->mainDisplayId = [displays = &*platform.displayCatalog] {
    return displays->mainDisplayId();
  };
  // The picker's own panel is a window of this program: never offered.
  sources->ownAppKey = []() -> std::optional<std::string> { return platform::kOwnAppKey; };
  return sources;
}

}  // namespace qel::host::sources
