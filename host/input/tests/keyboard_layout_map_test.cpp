/*
 * Checks KeyboardLayoutMap, which build() makes from an identity record and LayerTexts, a
 * per-layer table of key code to typed text. Building keeps only texts that are one printable
 * cluster and fills a reverse map from text to key that never takes keypad codes. keyFor searches
 * the layers, adds the modifiers of the layer where it finds the text to the caller's flags, and
 * falls back to the other letter case. character picks a layer from modifier flags, familyName
 * reads the top letter row, and labels gives base and shifted text keyed by usage.
 */
#include "input/KeyboardLayoutMap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::host::input {
namespace {

using Layer = KeyboardLayoutMap::Layer;
using Lookup = KeyboardLayoutMap::KeyLookup;
using platform::LayerTexts;

// Modifier bits as the tests pass them to keyFor and character; Control selects no layer of its
// own, so character(0, kControl) still reads the plain layer.
constexpr std::uint8_t kShift = 1;
constexpr std::uint8_t kControl = 2;
constexpr std::uint8_t kOption = 4;
constexpr std::uint8_t kCommand = 8;

// Turns a Layer into the index of its table inside LayerTexts.
std::size_t at(Layer layer) {
  return static_cast<std::size_t>(layer);
}

// A small US-like layout: letters a (0), s (1), c (8), q (12), w (13), e (14), r (15), y (16),
// t (17), 1 (18), and the keypad's "+" (69) and "1" (83).
LayerTexts usLike() {
  // Shift texts come from ASCII arithmetic on the first byte ('q' - 'a' + 'A' gives 'Q'), which
  // only works for the lowercase Latin letters listed here. The Command layers copy the Plain and
  // Shift texts.
  LayerTexts texts;
  const std::vector<std::pair<std::uint16_t, std::string>> keys = {{0, "a"},  {1, "s"},  {8, "c"},
                                                                   {12, "q"}, {13, "w"}, {14, "e"},
                                                                   {15, "r"}, {16, "y"}, {17, "t"}};
  for (const auto& [code, text] : keys) {
    texts[at(Layer::Plain)][code] = text;
    texts[at(Layer::Shift)][code] = std::string(1, static_cast<char>(text[0] - 'a' + 'A'));
    texts[at(Layer::Command)][code] = text;
    texts[at(Layer::CommandShift)][code] = texts[at(Layer::Shift)][code];
  }
  texts[at(Layer::Plain)][18] = "1";
  texts[at(Layer::Shift)][18] = "!";
  texts[at(Layer::Option)][0] = "å";
  texts[at(Layer::ShiftOption)][0] = "Å";
  texts[at(Layer::Plain)][69] = "+";
  texts[at(Layer::Plain)][83] = "1";
  texts[at(Layer::Plain)][75] = "/";  // only the keypad types "/"
  return texts;
}

// Every map built through this helper is named "Test" and is marked ASCII-capable; only the id may
// change.
KeyboardLayoutMap build(const LayerTexts& texts, std::string id = "test.us") {
  return KeyboardLayoutMap::build({std::move(id), "Test", true}, texts);
}

// Each case sits on the Plain layer at a key code equal to its index, and both character() and the
// plain layer's reverse map must agree on whether it was kept.
TEST(KeyboardLayoutMap_Build, KeepsOnlySinglePrintableCharacters) {
  LayerTexts texts;
  const std::vector<std::pair<std::string, bool>> cases = {
      {" ", true},
      {"a", true},
      {"é", true},
      {"e\u0301", true},     // one cluster of two scalars
      {"\U0001F600", true},  // outside the basic plane
      {"ab", false},
      {"\r", false},
      {"\x1b", false},
      {"\x7f", false},
      {"\u0301", true},   // a lone combining mark is one cluster starting
                          // above U+0020
      {"\uF700", false},  // function-key range
      {"\uF8FF", false},
      {"\uF6FF", true},
      {"\xC3", false},  // ill-formed UTF-8
      {"", false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    texts[at(Layer::Plain)][i] = cases[i].first;
  const auto map = build(texts);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto code = static_cast<std::uint16_t>(i);
    EXPECT_EQ(map.character(code, Layer::Plain).has_value(), cases[i].second) << "case " << i;
    EXPECT_EQ(map.reverse[0].contains(cases[i].first), cases[i].second) << "case " << i;
  }
}

// An empty id and an empty name both become "unknown", while a present id stands in for a missing
// name; the ASCII flag is passed through as given.
TEST(KeyboardLayoutMap_Build, NamesStandInForMissingOnes) {
  const auto unnamed = KeyboardLayoutMap::build({"", "", false}, LayerTexts{});
  EXPECT_EQ(unnamed.sourceID, "unknown");
  EXPECT_EQ(unnamed.localizedName, "unknown");
  EXPECT_FALSE(unnamed.isASCIICapable);
  const auto named = KeyboardLayoutMap::build({"xkb:fr", "", true}, LayerTexts{});
  EXPECT_EQ(named.localizedName, "xkb:fr");
  EXPECT_TRUE(named.isASCIICapable);
}

// Keys 30, 20 and 50 all type "x", and the reverse map keeps 20 whatever order they were entered
// in. Keypad key 65 stays readable through character() but cannot be found by text.
TEST(KeyboardLayoutMap_Build, LowestKeyCodeWinsAndKeypadNeverEntersTheReverseMap) {
  LayerTexts texts;
  texts[0][30] = "x";
  texts[0][20] = "x";
  texts[0][50] = "x";
  texts[0][65] = "z";  // keypad decimal
  const auto map = build(texts);
  EXPECT_EQ(map.keyFor("x", 0), (Lookup{20, 0, Layer::Plain}));
  EXPECT_EQ(map.keyFor("z", 0), std::nullopt);
  EXPECT_EQ(map.character(65, Layer::Plain), "z");
}

// The flags of the found layer are added to the caller's: "C" asked with Command is found on
// CommandShift, giving Command | Shift, and "!" asked with Command is found on Shift. Control
// passes through untouched. "+" and "/" exist only on keypad codes, so they are not found.
TEST(KeyboardLayoutMap_KeyFor, LayerOrderAndAddedModifiers) {
  const auto map = build(usLike());
  const std::vector<std::tuple<std::string, std::uint8_t, std::optional<Lookup>>> cases = {
      {"a", 0, Lookup{0, 0, Layer::Plain}},
      {"A", 0, Lookup{0, kShift, Layer::Shift}},
      {"å", 0, Lookup{0, kOption, Layer::Option}},
      {"Å", 0, Lookup{0, kShift | kOption, Layer::ShiftOption}},
      {"a", kControl, Lookup{0, kControl, Layer::Plain}},
      {"c", kCommand, Lookup{8, kCommand, Layer::Command}},
      {"C", kCommand, Lookup{8, kCommand | kShift, Layer::CommandShift}},
      {"1", 0, Lookup{18, 0, Layer::Plain}},  // not the keypad's
      {"!", kCommand, Lookup{18, kCommand | kShift, Layer::Shift}},
      {"+", 0, std::nullopt},  // only on the keypad
      {"/", 0, std::nullopt},
      {"", 0, std::nullopt},
      {"é", 0, std::nullopt},
  };
  for (const auto& [text, flags, expected] : cases)
    EXPECT_EQ(map.keyFor(text, flags), expected) << text << " flags " << int(flags);
}

// Without the Command flag the plain key 40 is returned, even though the Command layer holds the
// lower code 9.
TEST(KeyboardLayoutMap_KeyFor, CommandLayersFirstOnlyWithCommand) {
  LayerTexts texts;
  texts[at(Layer::Plain)][40] = "k";  // a plain layer that types "k" elsewhere
  texts[at(Layer::Command)][9] = "k";
  const auto map = build(texts);
  EXPECT_EQ(map.keyFor("k", kCommand), (Lookup{9, kCommand, Layer::Command}));
  EXPECT_EQ(map.keyFor("k", 0), (Lookup{40, 0, Layer::Plain}));
}

// When the text itself is missing, its other case is looked up and the found layer's modifiers are
// kept as they are: "Ф" gives the plain key with no Shift, and "ж" gives the Shift layer's key
// with Shift. "SS" is not folded to ß, and "1" has no case to swap.
TEST(KeyboardLayoutMap_KeyFor, CaseSwapKeepsTheFoundLayersModifiers) {
  LayerTexts texts;
  texts[at(Layer::Plain)][0] = "ф";  // no upper case on any key
  texts[at(Layer::Shift)][1] = "Ж";  // no lower case on any key
  texts[at(Layer::Plain)][2] = "ß";  // upper case is two letters
  const auto map = build(texts);
  EXPECT_EQ(map.keyFor("Ф", 0), (Lookup{0, 0, Layer::Plain}));
  EXPECT_EQ(map.keyFor("ж", 0), (Lookup{1, kShift, Layer::Shift}));
  EXPECT_EQ(map.keyFor("ẞ", 0), (Lookup{2, 0, Layer::Plain}));  // capital sharp s lowers to ß
  EXPECT_EQ(map.keyFor("SS", 0), std::nullopt);
  EXPECT_EQ(map.keyFor("1", 0), std::nullopt);  // no case to swap
}

// Option and Option | Shift choose their own layers; Command wins over Option, so Command | Option
// reads "c". Key 128 is past the table and key 2 types nothing.
TEST(KeyboardLayoutMap_Character, LayerFromFlags) {
  const auto map = build(usLike());
  EXPECT_EQ(map.character(0, std::uint8_t{0}), "a");
  EXPECT_EQ(map.character(0, kShift), "A");
  EXPECT_EQ(map.character(0, kOption), "å");
  EXPECT_EQ(map.character(0, std::uint8_t{kOption | kShift}), "Å");
  EXPECT_EQ(map.character(8, std::uint8_t{kCommand | kOption}), "c");
  EXPECT_EQ(map.character(8, std::uint8_t{kCommand | kShift}), "C");
  EXPECT_EQ(map.character(0, kControl), "a");
  EXPECT_EQ(map.character(128, std::uint8_t{0}), std::nullopt);
  EXPECT_EQ(map.character(2, std::uint8_t{0}), std::nullopt);  // types nothing
}

// Only raw values 0..5 name a layer; anything else, negative included, gives nullopt.
TEST(KeyboardLayoutMap_LayerFromRaw, SixLayers) {
  EXPECT_EQ(KeyboardLayoutMap::layerFromRaw(0), Layer::Plain);
  EXPECT_EQ(KeyboardLayoutMap::layerFromRaw(5), Layer::CommandShift);
  EXPECT_EQ(KeyboardLayoutMap::layerFromRaw(6), std::nullopt);
  EXPECT_EQ(KeyboardLayoutMap::layerFromRaw(-1), std::nullopt);
}

// The family name comes from the plain texts at the Q W E R T Y positions, taken in that order;
// the two Colemak rows differ in the fifth letter and both match. A row of non-Latin letters or a
// row holding a digit gets no name.
TEST(KeyboardLayoutMap_FamilyName, FromTheTopLetterRow) {
  const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases = {
      {{"q", "w", "e", "r", "t", "y"}, "QWERTY"},
      {{"a", "z", "e", "r", "t", "y"}, "AZERTY"},
      {{"q", "w", "e", "r", "t", "z"}, "QWERTZ"},
      {{"'", ",", ".", "p", "y", "f"}, "Dvorak"},
      {{"q", "w", "f", "p", "g", "j"}, "Colemak"},
      {{"q", "w", "f", "p", "b", "j"}, "Colemak"},
      {{"x", "v", "l", "c", "w", "k"}, "XVLCWK"},
      {{"q", "w", "", "r", "t", "y"}, std::nullopt},  // five letters once the empty one is skipped
      {{"й", "ц", "у", "к", "е", "н"}, std::nullopt},
      {{"q", "w", "e", "r", "t", "1"}, std::nullopt},
  };
  // Key codes of the Q, W, E, R, T and Y positions.
  const std::uint16_t row[] = {12, 13, 14, 15, 17, 16};
  // Each case starts from an empty table and fills only layer 0, so nothing from an earlier case
  // carries over.
  for (const auto& [letters, family] : cases) {
    LayerTexts texts;
    for (std::size_t i = 0; i < 6; ++i)
      texts[0][row[i]] = letters[i];
    EXPECT_EQ(build(texts).familyName(), family) << letters[0] << letters[1] << letters[5];
  }
}

// Labels are keyed by the usage as a decimal string and hold {base, shifted}: key code 0 becomes
// "4", 18 becomes "30" and 10 becomes "100". A key with no shifted text gets its base in upper
// case, so ß gives "SS".
TEST(KeyboardLayoutMap_Labels, UsPositionsWithBaseAndShifted) {
  LayerTexts texts;
  texts[0][0] = "a";  // usage 4
  texts[1][0] = "A";
  texts[0][18] = "1";  // usage 30
  texts[1][18] = "!";
  texts[0][1] = "ß";   // usage 22 (S): nothing shifted, so the base in upper case
  texts[0][36] = "x";  // Return (usage 40) is never labelled
  texts[0][10] = "<";  // usage 100
  texts[1][10] = ">";
  texts[0][65] = ".";  // keypad: not a labelled position
  const auto labels = build(texts).labels();
  const KeyboardLayoutMap::Labels expected = {
      {"4", {"a", "A"}}, {"30", {"1", "!"}}, {"22", {"ß", "SS"}}, {"100", {"<", ">"}}};
  // Return and the keypad key are missing from the expected labels, so no entry may be produced
  // for them.
  EXPECT_EQ(labels, expected);
}

}  // namespace
}  // namespace qel::host::input
