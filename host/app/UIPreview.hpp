// The preview mode's options: which windows to show with sample states, in which look and width,
// and where to write their pictures. Read once from the command line; their being given is what
// preview mode means.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "android/ADBDownloadModel.hpp"
#include "android/AndroidUSBState.hpp"
#include "profiles/ProfileDetail.hpp"
#include "ui/PermissionMonitor.hpp"

namespace qel::host::app {

enum class PreviewAppearance : unsigned char { light, dark };

struct UIPreview {
  // Of these only "setup" and "profiles" show anything.
  std::set<std::string, std::less<>> windows;
  std::string state = "accessibility";
  std::string android = "none";
  std::optional<std::string> adb;
  // A keyboard layout's identifier, which the key labels then follow.
  std::optional<std::string> layoutID;
  std::optional<profiles::ProfileDetailTab> tab;
  bool keyEditor = false;
  std::optional<PreviewAppearance> appearance;
  bool rightToLeft = false;
  bool largeText = false;
  // The windows' content width in points: finite and greater than 0.
  std::optional<double> width;
  std::optional<std::filesystem::path> snapshotFolder;

  // None when "--ui-preview" is absent or has no value. A relative snapshot folder is taken from
  // `currentFolder`.
  static std::optional<UIPreview> fromCommandLine(std::span<const char* const> arguments,
                                                  const std::filesystem::path& currentFolder);
  // The argument after the first one equal to `name`; none when there is none or it is the last.
  static std::optional<std::string_view> optionValue(std::span<const char* const> arguments,
                                                     std::string_view name);
  // Whether any argument equals `name`.
  static bool hasFlag(std::span<const char* const> arguments, std::string_view name);

  bool operator==(const UIPreview&) const = default;
};

// The sample states each option names; other values fall back to the default's sample.
ui::PermissionPublished samplePermissions(std::string_view state);
android::AndroidUSBState sampleAndroidState(std::string_view android);
// The sample download state applied to the model; other values, and "sheet", leave it as it is.
void applySampleDownload(std::string_view adb, android::ADBDownloadModel& download);

// The sample application and tablet of the App Profiles window.
inline constexpr char kSampleTabletName[] = "Studio iPad";
// The app key of the built-in Rebelle preset.
inline constexpr char kSampleAppKey[] = "com.escapemotions.Rebelle";

}  // namespace qel::host::app
