// The settings kept in this machine's user defaults alone. A stored value of another kind than
// its setting's reads as the setting's default and is left in place.
#pragma once

#include "platform/UserDefaults.hpp"
#include "settings/SettingKeys.hpp"

namespace qel::host::settings {

bool loadSetting(platform::UserDefaults& defaults, const Setting<bool>& setting);
// An integer or a floating number.
double loadSetting(platform::UserDefaults& defaults, const Setting<double>& setting);
std::string loadSetting(platform::UserDefaults& defaults, const Setting<std::string_view>& setting);
void saveSetting(platform::UserDefaults& defaults, const Setting<bool>& setting, bool value);
void saveSetting(platform::UserDefaults& defaults, const Setting<double>& setting, double value);

// The quick-stamp area's size: each side a finite number above zero, else its default.
base::SizeD loadQuickRegionSize(platform::UserDefaults& defaults);

// The area under kLastRegion: five numbers (display, x, y, width, height), all finite, the display
// truncated toward zero within 0 to 2^32 - 1, width and height above zero. Else none.
std::optional<ScreenArea> loadLastRegion(platform::UserDefaults& defaults);
// Stores the area under kLastRegion, its sides made positive.
void saveLastRegion(platform::UserDefaults& defaults, const ScreenArea& region);

}  // namespace qel::host::settings
