/*
 * Turns the preview options on the command line into a UIPreview and builds the sample states that
 * the preview windows show. fromCommandLine reads each option through optionValue or hasFlag, and
 * the window list and the width get parsers of their own. samplePermissions and sampleAndroidState
 * map an option's text to a fixed state and fall back to a default for unknown text, while
 * applySampleDownload writes its state straight into the model it is given.
 */
#include "app/UIPreview.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace qel::host::app {

namespace {

constexpr char kSampleDevice[] = "Galaxy Tab S6";

// Splits on commas and drops empty pieces, so "setup,,profiles," gives setup and profiles; the set
// also removes duplicates.
std::set<std::string, std::less<>> windowsFrom(std::string_view list) {
  std::set<std::string, std::less<>> windows;
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (const auto piece = list.substr(0, comma); !piece.empty())
      windows.emplace(piece);
    if (comma == std::string_view::npos)
      break;
    list.remove_prefix(comma + 1);
  }
  // A set holds "all" at most once; it is swapped for both real windows, so "all,setup" ends as
  // just setup and profiles.
  if (windows.erase("all") > 0)
    windows.insert({"setup", "profiles"});
  return windows;
}

// A number in the C library's syntax, the whole text and nothing before it; only a finite one
// greater than 0 makes a width.
std::optional<double> widthFrom(std::string_view text) {
  const std::string copy(text);
  // Refused here because strtod would otherwise skip leading whitespace without a word.
  if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front())))
    return std::nullopt;
  // The C locale's decimal point whatever the user's locale: strtod follows LC_NUMERIC.
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
  // Without a C locale object there is no way to parse, so there is no width.
  if (!c)
    return std::nullopt;
  char* end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, c);
  freelocale(c);
  // end must reach the end of the copy, so "640" gives 640 but "640 " or "12px" give none; "inf",
  // "nan", "0" and negatives are refused as well.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value) || value <= 0)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string_view> UIPreview::optionValue(std::span<const char* const> arguments,
                                                       std::string_view name) {
  // Only the first occurrence counts: in "--x a --x b" the value is a. Null entries never match.
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (arguments[i] && name == arguments[i]) {
      // The next argument is taken even when it looks like another option, so "--ui-preview
      // --ui-preview-rtl" names a window "--ui-preview-rtl".
      if (i + 1 < arguments.size() && arguments[i + 1])
        return std::string_view(arguments[i + 1]);
      return std::nullopt;
    }
  return std::nullopt;
}

bool UIPreview::hasFlag(std::span<const char* const> arguments, std::string_view name) {
  for (const char* argument : arguments)
    if (argument && name == argument)
      return true;
  return false;
}

std::optional<UIPreview> UIPreview::fromCommandLine(std::span<const char* const> arguments,
                                                    const std::filesystem::path& currentFolder) {
  // Without this option nothing else is read and the program is not in preview mode.
  const auto windows = optionValue(arguments, "--ui-preview");
  if (!windows)
    return std::nullopt;
  UIPreview preview;
  preview.windows = windowsFrom(*windows);
  if (const auto state = optionValue(arguments, "--ui-preview-state"))
    preview.state = *state;
  if (const auto android = optionValue(arguments, "--ui-preview-android"))
    preview.android = *android;
  if (const auto adb = optionValue(arguments, "--ui-preview-adb"))
    preview.adb = std::string(*adb);
  if (const auto layout = optionValue(arguments, "--ui-preview-layout"))
    preview.layoutID = std::string(*layout);
  if (const auto tab = optionValue(arguments, "--ui-preview-tab"))
    preview.tab = profiles::detailTabFromRaw(*tab);
  preview.keyEditor = hasFlag(arguments, "--ui-preview-key-editor");
  preview.rightToLeft = hasFlag(arguments, "--ui-preview-rtl");
  preview.largeText = hasFlag(arguments, "--ui-preview-large-text");
  // Text other than dark or light leaves the appearance unset, the same as no option.
  if (const auto appearance = optionValue(arguments, "--ui-preview-appearance")) {
    if (*appearance == "dark")
      preview.appearance = PreviewAppearance::dark;
    else if (*appearance == "light")
      preview.appearance = PreviewAppearance::light;
  }
  if (const auto width = optionValue(arguments, "--ui-preview-width"))
    preview.width = widthFrom(*width);
  if (const auto folder = optionValue(arguments, "--ui-preview-snapshot"))
    preview.snapshotFolder = (currentFolder / std::filesystem::path(*folder)).lexically_normal();
  return preview;
}

ui::PermissionPublished samplePermissions(std::string_view state) {
  using platform::DisplaySession;
  using platform::PenTabletState;
  using ui::LocalNetworkState;
  using ui::PermissionState;
  // The facts of a computer where everything works: the pen's device in use, the daemon
  // answering, both ports listening.
  const ui::SetupFacts working{.session = DisplaySession::x11,
                               .penTablet = {PenTabletState::active, {}},
                               .discoveryDaemon = true,
                               .ports = ports::ListeningPorts{40123, 47810}};
  // Built before the branches because both "no-daemon" and the fallback start from it.
  auto without = working;
  without.penTablet = {PenTabletState::moduleMissing, {}};
  if (state == "ready")
    return {PermissionState::granted, PermissionState::granted, LocalNetworkState::granted,
            working};
  if (state == "relaunch")
    return {PermissionState::needsRelaunch, PermissionState::granted, LocalNetworkState::granted,
            working};
  if (state == "stale")
    return {PermissionState::granted, PermissionState::stale, LocalNetworkState::granted, working};
  // Nothing listens yet, so there are no ports, and the pen device is not yet permitted.
  if (state == "checking") {
    auto checking = working;
    checking.penTablet = {PenTabletState::noPermission, {}};
    checking.ports = std::nullopt;
    return {PermissionState::notGranted, PermissionState::notGranted, LocalNetworkState::checking,
            checking};
  }
  if (state == "no-daemon") {
    // No uinput module and no Avahi daemon, as on a fresh minimal install.
    without.discoveryDaemon = false;
    // Unlike "checking", both permissions stay granted; only the local network and the setup facts
    // show the gaps.
    return {PermissionState::granted, PermissionState::granted, LocalNetworkState::denied, without};
  }
  if (state == "wayland") {
    auto wayland = working;
    wayland.session = DisplaySession::wayland;
    return {PermissionState::notGranted, PermissionState::notGranted, LocalNetworkState::granted,
            wayland};
  }
  // The fallback, used for "accessibility" and for any unknown text, grants only the first
  // permission and lacks the pen tablet's module.
  return {PermissionState::granted, PermissionState::notGranted, LocalNetworkState::granted,
          without};
}

// Every named state uses the same sample device; "none" and any unknown text both reach none().
android::AndroidUSBState sampleAndroidState(std::string_view android) {
  using android::AndroidUSBState;
  if (android == "needs-adb")
    return AndroidUSBState::needsADB(kSampleDevice, true);
  if (android == "debugging-off")
    return AndroidUSBState::debuggingOff(kSampleDevice);
  if (android == "unauthorized")
    return AndroidUSBState::unauthorized(kSampleDevice);
  if (android == "offline")
    return AndroidUSBState::offline(kSampleDevice);
  if (android == "held")
    return AndroidUSBState::heldByOtherADB(kSampleDevice);
  if (android == "no-permissions")
    return AndroidUSBState::noPermissions(kSampleDevice);
  if (android == "connected")
    return AndroidUSBState::connected(kSampleDevice);
  if (android == "no-adb")
    return AndroidUSBState::noADB();
  return AndroidUSBState::none();
}

void applySampleDownload(std::string_view adb, android::ADBDownloadModel& download) {
  using Published = android::ADBDownloadPublished;
  // Taken by reference, so each set writes into the download's own published state.
  auto& model = download.published();
  if (adb == "downloading") {
    // A download in progress clears any earlier result, so none shows beside it.
    model.set<&Published::isDownloading>(true);
    model.set<&Published::lastResult>(std::nullopt);
  } else if (adb == "installed" || adb == "network-failed") {
    // Both finished cases stop the download and record their own result.
    model.set<&Published::isDownloading>(false);
    model.set<&Published::lastResult>(adb == "installed"
                                          ? android::ADBDownloadResult::installed
                                          : android::ADBDownloadResult::networkFailed);
  }
}

}  // namespace qel::host::app
