/*
 * Builds the shortcut key catalog once, maps HID usages to Mac key codes through the platform
 * table, and names usages for display, falling back to the number.
 */
#include "input/KeyMap.hpp"

#include <algorithm>
#include <vector>

#include "platform/KeyCodes.hpp"

namespace qel::host::input::KeyMap {
namespace {

// Letters A to Z at usages 4 to 29, 1 to 9 at 30 to 38 and 0 at 39, 24 named keys, then F1 to F12
// at 58 to 69. That makes 26 + 10 + 24 + 12 = 72 entries, the number reserved.
std::vector<CatalogKey> makeCatalog() {
  std::vector<CatalogKey> keys;
  keys.reserve(72);
  for (std::uint16_t i = 0; i < 26; ++i)
    keys.push_back({static_cast<std::uint16_t>(4 + i), std::string(1, static_cast<char>('A' + i))});
  for (std::uint16_t i = 0; i < 9; ++i)
    keys.push_back(
        {static_cast<std::uint16_t>(30 + i), std::string(1, static_cast<char>('1' + i))});
  keys.push_back({39, "0"});
  const CatalogKey rest[] = {
      {40, "Enter"}, {41, "Esc"},   {42, "Backspace"}, {43, "Tab"},       {44, "Space"},
      {45, "-"},     {46, "="},     {47, "["},         {48, "]"},         {49, "\\"},
      {51, ";"},     {52, "'"},     {53, "`"},         {54, ","},         {55, "."},
      {56, "/"},     {79, "Right"}, {80, "Left"},      {81, "Down"},      {82, "Up"},
      {74, "Home"},  {77, "End"},   {75, "Page Up"},   {78, "Page Down"},
  };
  keys.insert(keys.end(), std::begin(rest), std::end(rest));
  for (std::uint16_t i = 0; i < 12; ++i)
    keys.push_back({static_cast<std::uint16_t>(58 + i), "F" + std::to_string(i + 1)});
  return keys;
}

}  // namespace

std::optional<std::uint16_t> macKeyCode(std::uint16_t usage) {
  return platform::keycodes::macKeyCodeForUsage(usage);
}

std::span<const CatalogKey> catalog() {
  // A function-local static, built on the first call with thread-safe initialization. The returned
  // span stays valid for the rest of the program.
  static const std::vector<CatalogKey> keys = makeCatalog();
  return keys;
}

// A linear search of the catalog. For example, label(4) is "A" and label(200) is "key 200".
std::string label(std::uint16_t usage) {
  const auto keys = catalog();
  const auto found =
      std::ranges::find_if(keys, [usage](const CatalogKey& key) { return key.hid == usage; });
  if (found != keys.end())
    return found->label;
  return "key " + std::to_string(usage);
}

}  // namespace qel::host::input::KeyMap
