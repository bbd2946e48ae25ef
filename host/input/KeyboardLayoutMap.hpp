// A snapshot of one keyboard layout: for six modifier layers, the text each Mac key code 0 to 127
// types, and the reverse, from a text to the key that types it. Lookups are pure and may run on
// any thread; the layout service hands maps out as shared immutable values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/KeyboardLayouts.hpp"

namespace qel::host::input {

class KeyboardLayoutMap {
 public:
  enum class Layer : std::uint8_t { Plain, Shift, Option, ShiftOption, Command, CommandShift };
  static constexpr std::size_t kLayerCount = 6;
  static constexpr std::size_t kKeyCodeCount = 128;

  // The layer of a raw value 0 to 5; none for any other.
  static std::optional<Layer> layerFromRaw(int raw);

  struct KeyLookup {
    std::uint16_t keyCode = 0;
    std::uint8_t modifiers = 0;  // literal bits: the caller's, with those the layer needs
    Layer layer = Layer::Plain;
    bool operator==(const KeyLookup&) const = default;
  };

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  using ReverseMap = std::unordered_map<std::string, std::uint16_t, TextHash, std::equal_to<>>;
  using Labels = std::map<std::string, std::vector<std::string>, std::less<>>;

  // Keeps each text that is exactly one printable character (one grapheme cluster whose first
  // scalar is at least U+0020, not U+007F and outside the function-key range U+F700...U+F8FF)
  // and lists it in its layer's reverse map, except for keypad keys: where several keys type a
  // text in a layer, the lowest key code wins.
  static KeyboardLayoutMap build(const platform::InputSourceInfo& source,
                                 const platform::LayerTexts& texts);

  // The text of a key in a layer; none for a key code of 128 or more or a key that types nothing.
  std::optional<std::string> character(std::uint16_t keyCode, Layer layer) const;
  // The same in the layer that modifier bits choose: with command, Command or Command-Shift;
  // else with option, Option or Shift-Option; else plain or Shift. Control plays no part.
  std::optional<std::string> character(std::uint16_t keyCode, std::uint8_t flags) const;

  // The key that types `text`, searching the Command layers first when `flags` hold command,
  // then plain, Shift, Option and Shift-Option; a text found nowhere is tried once more with its
  // case swapped (reported with the layer's modifiers only). Keypad keys are never answered.
  std::optional<KeyLookup> keyFor(std::string_view text, std::uint8_t flags) const;

  // The layout's family from the plain letters on the Q W E R T Y positions ("QWERTY",
  // "AZERTY", "QWERTZ", "Dvorak", "Colemak", or six other letters in upper case); none when
  // those keys type anything else.
  std::optional<std::string> familyName() const;

  // What the US key positions type without and with Shift, by HID usage in decimal: 4 to 56
  // except Return, Escape, Backspace, Tab and Space, then 100. Keys that type nothing are left
  // out.
  Labels labels() const;

  std::string sourceID;       // "unknown" when the source has none
  std::string localizedName;  // the source ID when the source has no name
  bool isASCIICapable = false;
  std::array<std::array<std::string, kKeyCodeCount>, kLayerCount> tables;
  std::array<ReverseMap, kLayerCount> reverse;
};

}  // namespace qel::host::input
