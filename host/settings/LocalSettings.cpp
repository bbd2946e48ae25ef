#include "settings/LocalSettings.hpp"

#include <cmath>

namespace qel::host::settings {

bool loadSetting(platform::UserDefaults& defaults, const Setting<bool>& setting) {
  if (auto value = defaults.object(setting.key); value && value->boolean())
    return *value->boolean();
  return setting.defaultValue;
}

double loadSetting(platform::UserDefaults& defaults, const Setting<double>& setting) {
  if (auto value = defaults.object(setting.key); value && value->number())
    return *value->number();
  return setting.defaultValue;
}

std::string loadSetting(platform::UserDefaults& defaults,
                        const Setting<std::string_view>& setting) {
  if (auto value = defaults.object(setting.key); value && value->string())
    return *value->string();
  return std::string(setting.defaultValue);
}

void saveSetting(platform::UserDefaults& defaults, const Setting<bool>& setting, bool value) {
  defaults.set(setting.key, value);
}

void saveLastRegion(platform::UserDefaults& defaults, const LastRegion& region) {
  using platform::DefaultsValue;
  defaults.set(kLastRegion.key,
               DefaultsValue::Array{DefaultsValue(static_cast<double>(region.displayID)),
                                    DefaultsValue(region.rect.x), DefaultsValue(region.rect.y),
                                    DefaultsValue(std::abs(region.rect.width)),
                                    DefaultsValue(std::abs(region.rect.height))});
}

}  // namespace qel::host::settings
