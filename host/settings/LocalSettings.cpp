/*
 * Reads and writes the settings kept only in this machine's user defaults. Each loader asks
 * defaults.object for the key and uses the value only when it has the setting's kind, else the
 * setting's default. The area loaders then also check ranges, and saveLastRegion writes the
 * five-number array that loadLastRegion reads back.
 */
#include "settings/LocalSettings.hpp"

#include <array>
#include <cmath>
#include <cstdint>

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

void saveSetting(platform::UserDefaults& defaults, const Setting<double>& setting, double value) {
  defaults.set(setting.key, value);
}

base::SizeD loadQuickRegionSize(platform::UserDefaults& defaults) {
  // Each side is checked on its own: a stored width of -5 gives 960 while a good stored height is
  // kept.
  const auto side = [&](const Setting<double>& setting) {
    const double value = loadSetting(defaults, setting);
    // NaN fails the comparison too.
    return std::isfinite(value) && value > 0 ? value : setting.defaultValue;
  };
  return {side(kQuickRegionWidth), side(kQuickRegionHeight)};
}

std::optional<ScreenArea> loadLastRegion(platform::UserDefaults& defaults) {
  const auto stored = defaults.object(kLastRegion.key);
  // A stored value that is no array, or an array of four or six entries, gives none.
  const auto* array = stored ? stored->array() : nullptr;
  if (!array || array->size() != 5)
    return std::nullopt;
  std::array<double, 5> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const auto number = (*array)[i].number();
    if (!number || !std::isfinite(*number))
      return std::nullopt;
    numbers[i] = *number;
  }
  // Truncation turns 2.7 into display 2; -0.5 truncates to -0, which passes the check below and
  // becomes display 0.
  const double display = std::trunc(numbers[0]);
  if (display < 0 || display > static_cast<double>(UINT32_MAX))
    return std::nullopt;
  // A rectangle without area, or one a hand-edited file turned inside out, is no area to stream.
  if (!(numbers[3] > 0) || !(numbers[4] > 0))
    return std::nullopt;
  // x and y may be zero or negative; only the sides were required to be above zero.
  return ScreenArea{static_cast<std::uint32_t>(display),
                    {numbers[1], numbers[2], numbers[3], numbers[4]}};
}

void saveLastRegion(platform::UserDefaults& defaults, const ScreenArea& region) {
  using platform::DefaultsValue;
  // Width and height go through std::abs, so a rectangle dragged up or left is stored with
  // positive sides and passes loadLastRegion's check. The display ID is stored as a double, which
  // holds every 32-bit value exactly.
  defaults.set(kLastRegion.key,
               DefaultsValue::Array{DefaultsValue(static_cast<double>(region.displayID)),
                                    DefaultsValue(region.rect.x), DefaultsValue(region.rect.y),
                                    DefaultsValue(std::abs(region.rect.width)),
                                    DefaultsValue(std::abs(region.rect.height))});
}

}  // namespace qel::host::settings
