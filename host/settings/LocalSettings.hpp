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

// Stores the region under kLastRegion, its sides made positive.
void saveLastRegion(platform::UserDefaults& defaults, const LastRegion& region);

}  // namespace qel::host::settings
