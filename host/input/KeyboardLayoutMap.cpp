/*
 * Builds, for one input source, what each Mac key code types on six layers, plus a per-layer
 * reverse map from text to key code. It then answers lookups both ways: the character a key types
 * under modifier flags, and the key and modifiers that type a given character. It also gives the
 * layout's family name from its letter row and the base and shifted labels of typing keys. Only
 * text that is a single grapheme cluster passing isKept is stored.
 */
#include "input/KeyboardLayoutMap.hpp"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <qel/modifiers.hpp>

#include "input/KeyMap.hpp"

namespace qel::host::input {
namespace {

using Layer = KeyboardLayoutMap::Layer;
namespace bits = qel::modifiers;

// These key codes keep their characters in tables but are left out of the reverse maps, so keyFor
// never returns one of them.
constexpr std::array<std::uint16_t, 18> kKeypadKeyCodes = {65, 67, 69, 71, 75, 76, 78, 81, 82,
                                                           83, 84, 85, 86, 87, 88, 89, 91, 92};

// The modifiers each layer adds, indexed by the layer's raw value. keyFor ORs them into the
// requested flags.
constexpr std::array<std::uint8_t, KeyboardLayoutMap::kLayerCount> kLayerModifiers = {
    0, bits::kShift, bits::kOption, bits::kShift | bits::kOption, 0, bits::kShift};

// The search order for keyFor: a hit on an earlier layer wins. The command layers are searched
// first, and only when command is requested.
constexpr std::array<Layer, 4> kBaseLayers = {Layer::Plain, Layer::Shift, Layer::Option,
                                              Layer::ShiftOption};
constexpr std::array<Layer, 2> kCommandLayers = {Layer::Command, Layer::CommandShift};

std::size_t indexOf(Layer layer) {
  return static_cast<std::size_t>(layer);
}

bool isKeypad(std::uint16_t keyCode) {
  return std::ranges::find(kKeypadKeyCodes, keyCode) != kKeypadKeyCodes.end();
}

// The text as a QString when it is well-formed UTF-8 and exactly one grapheme cluster.
std::optional<QString> singleCharacter(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  QString string = QString::fromUtf8(bytes);
  if (string.toUtf8() != bytes)  // ill-formed input was replaced
    return std::nullopt;
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, string);
  // The first boundary must be the end of the string. For example, "e" plus a combining accent
  // passes as one cluster, while "ab" stops at 1 and is rejected.
  if (clusters.toNextBoundary() != string.size())
    return std::nullopt;
  return string;
}

bool isKept(std::string_view text) {
  const auto character = singleCharacter(text);
  if (!character)
    return false;
  const char32_t first = character->toUcs4().front();
  // Only the first code point is checked. Text starting below space, with DEL, or in the range
  // from 0xF700 to 0xF8FF is dropped.
  return first >= 0x20 && first != 0x7F && !(first >= 0xF700 && first <= 0xF8FF);
}

std::string toStd(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

// For example, -1 or kLayerCount give none.
std::optional<Layer> KeyboardLayoutMap::layerFromRaw(int raw) {
  if (raw < 0 || raw >= static_cast<int>(kLayerCount))
    return std::nullopt;
  return static_cast<Layer>(raw);
}

KeyboardLayoutMap KeyboardLayoutMap::build(const platform::InputSourceInfo& source,
                                           const platform::LayerTexts& texts) {
  KeyboardLayoutMap map;
  // An empty ID becomes "unknown", and an empty localized name falls back to the ID.
  map.sourceID = source.id.empty() ? "unknown" : source.id;
  map.localizedName = source.localizedName.empty() ? map.sourceID : source.localizedName;
  map.isASCIICapable = source.asciiCapable;
  for (std::size_t layer = 0; layer < kLayerCount; ++layer) {
    for (std::uint16_t keyCode = 0; keyCode < kKeyCodeCount; ++keyCode) {
      const std::string& text = texts[layer][keyCode];
      if (!isKept(text))
        continue;
      map.tables[layer][keyCode] = text;
      if (!isKeypad(keyCode))
        map.reverse[layer].try_emplace(text, keyCode);  // keeps the lowest key code
    }
  }
  return map;
}

// Empty text means the key types nothing kept on that layer; a code at or above kKeyCodeCount
// gives none.
std::optional<std::string> KeyboardLayoutMap::character(std::uint16_t keyCode, Layer layer) const {
  if (keyCode >= kKeyCodeCount)
    return std::nullopt;
  const std::string& text = tables[indexOf(layer)][keyCode];
  if (text.empty())
    return std::nullopt;
  return text;
}

// Command takes precedence over option, and control is not looked at. For example,
// command|option|shift reads the CommandShift layer.
std::optional<std::string> KeyboardLayoutMap::character(std::uint16_t keyCode,
                                                        std::uint8_t flags) const {
  const bool shift = (flags & bits::kShift) != 0;
  Layer layer = shift ? Layer::Shift : Layer::Plain;
  if ((flags & bits::kCommand) != 0)
    layer = shift ? Layer::CommandShift : Layer::Command;
  else if ((flags & bits::kOption) != 0)
    layer = shift ? Layer::ShiftOption : Layer::Option;
  return character(keyCode, layer);
}

// The result's modifiers are the requested flags plus the layer's. For example, a character found
// on the Shift layer with flags 0 comes back with shift. If the exact text is on no searched
// layer, the case-swapped form is tried once.
std::optional<KeyboardLayoutMap::KeyLookup> KeyboardLayoutMap::keyFor(std::string_view text,
                                                                      std::uint8_t flags) const {
  if (text.empty())
    return std::nullopt;
  const bool withCommand = (flags & bits::kCommand) != 0;
  const auto search = [&](std::string_view wanted) -> std::optional<KeyLookup> {
    const auto lookIn = [&](Layer layer) -> std::optional<KeyLookup> {
      const auto& map = reverse[indexOf(layer)];
      const auto found = map.find(wanted);
      if (found == map.end())
        return std::nullopt;
      return KeyLookup{found->second,
                       static_cast<std::uint8_t>(flags | kLayerModifiers[indexOf(layer)]), layer};
    };
    if (withCommand) {
      for (const Layer layer : kCommandLayers)
        if (auto hit = lookIn(layer))
          return hit;
    }
    for (const Layer layer : kBaseLayers)
      if (auto hit = lookIn(layer))
        return hit;
    return std::nullopt;
  };

  if (auto hit = search(text))
    return hit;
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  const QString original = QString::fromUtf8(bytes);
  const QString lower = original.toLower();
  const QString swapped = lower == original ? original.toUpper() : lower;
  // No retry when case swapping changes nothing, or when the swapped text is not a single cluster.
  if (swapped == original || !singleCharacter(toStd(swapped)))
    return std::nullopt;
  return search(toStd(swapped));
}

// The plain-layer characters of the six positions are joined and matched against known families.
// Otherwise six lowercase ASCII letters are uppercased, so "abcdef" gives "ABCDEF"; anything else
// gives none.
std::optional<std::string> KeyboardLayoutMap::familyName() const {
  // The Q, W, E, R, T and Y positions.
  constexpr std::array<std::uint16_t, 6> kRow = {12, 13, 14, 15, 17, 16};
  std::string joined;
  for (const std::uint16_t keyCode : kRow)
    joined += tables[indexOf(Layer::Plain)][keyCode];

  static const std::map<std::string_view, std::string_view> kFamilies = {
      {"qwerty", "QWERTY"}, {"azerty", "AZERTY"},  {"qwertz", "QWERTZ"},
      {"',.pyf", "Dvorak"}, {"qwfpgj", "Colemak"}, {"qwfpbj", "Colemak"},
  };
  if (const auto found = kFamilies.find(joined); found != kFamilies.end())
    return std::string(found->second);
  const bool sixLetters = joined.size() == 6 &&
                          std::ranges::all_of(joined, [](char c) { return c >= 'a' && c <= 'z'; });
  if (!sixLetters)
    return std::nullopt;
  std::ranges::transform(joined, joined.begin(),
                         [](char c) { return static_cast<char>(c - 'a' + 'A'); });
  return joined;
}

// Usages 4 to 56 without 40 to 44, plus 100, each keyed by its decimal usage. A key with no
// shifted character gets its base uppercased, so "a" gives ["a", "A"]. Keys without a Mac code or
// a base character are skipped.
KeyboardLayoutMap::Labels KeyboardLayoutMap::labels() const {
  std::vector<std::uint16_t> usages;
  for (std::uint16_t usage = 4; usage <= 56; ++usage)
    if (usage < 40 || usage > 44)  // Return, Escape, Backspace, Tab, Space
      usages.push_back(usage);
  usages.push_back(100);

  Labels result;
  for (const std::uint16_t usage : usages) {
    const auto keyCode = KeyMap::macKeyCode(usage);
    if (!keyCode || *keyCode >= kKeyCodeCount)
      continue;
    const std::string& base = tables[indexOf(Layer::Plain)][*keyCode];
    if (base.empty())
      continue;
    std::string shifted = tables[indexOf(Layer::Shift)][*keyCode];
    if (shifted.empty())
      shifted =
          toStd(QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size())).toUpper());
    result.emplace(std::to_string(usage), std::vector<std::string>{base, std::move(shifted)});
  }
  return result;
}

}  // namespace qel::host::input
