/*
 * Builds KeyboardLayoutMap from the XKB layouts installed on the machine and checks layout names,
 * families, which key and modifiers type a text, that keypad keys are never chosen, key labels,
 * and layout ID parsing. Every layout goes through map(), which needs both the layout's
 * description and its translated texts from XkbLayouts before building.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/KeyboardLayoutMap.hpp"
#include "platform/linux/x11/XkbLayouts.hpp"

namespace qel::host::input {
namespace {

using Layer = KeyboardLayoutMap::Layer;
using Lookup = KeyboardLayoutMap::KeyLookup;

// Modifier bits as keyFor takes them and Lookup reports them; the German capital sharp s row
// combines Shift and Option as 5.
constexpr std::uint8_t kShift = 1;
constexpr std::uint8_t kOption = 4;
constexpr std::uint8_t kCommand = 8;

// Layouts compiled from the xkeyboard-config data installed on the machine, without a display.
class RealLayouts : public ::testing::Test {
 protected:
  // A layout the machine lacks fails the test once and returns an empty map, so the checks that
  // follow fail on values instead of reading an empty optional.
  KeyboardLayoutMap map(const std::string& id) {
    const auto info = xkb.find(id);
    const auto texts = xkb.translate(id);
    EXPECT_TRUE(info && texts) << id;
    if (!info || !texts)
      return {};
    return KeyboardLayoutMap::build(*info, *texts);
  }
  linux_x11::XkbLayouts xkb;
};

// flags go to keyFor with the text; key is nullopt when no key of the layout should type it.
struct Expect {
  std::string text;
  std::uint8_t flags;
  std::optional<Lookup> key;
};

struct LayoutCase {
  std::string id;
  std::string name;
  bool asciiCapable;
  std::optional<std::string> family;
  std::vector<Expect> keys;
};

// The rows show these rules: Command in the flags asks for a Command layer; a character no key
// types may fall back to its other case; a dead key gives its spacing form; on Russian a Command
// shortcut finds the Latin c while a plain c has no key.
TEST_F(RealLayouts, NamesFamiliesAndKeys) {
  const std::vector<LayoutCase> cases = {
      {"xkb:us",
       "English (US)",
       true,
       "QWERTY",
       {{"a", 0, Lookup{0, 0, Layer::Plain}},
        {"A", 0, Lookup{0, kShift, Layer::Shift}},
        {"+", 0, Lookup{24, kShift, Layer::Shift}},  // the = key, not the keypad's plain +
        {"*", 0, Lookup{28, kShift, Layer::Shift}},  // the 8 key, not the keypad's
        {"c", kCommand, Lookup{8, kCommand, Layer::Command}},
        {"€", 0, std::nullopt},
        {"é", 0, std::nullopt}}},
      {"xkb:fr",
       "French",
       true,
       "AZERTY",
       {{"a", 0, Lookup{12, 0, Layer::Plain}},
        {"é", 0, Lookup{19, 0, Layer::Plain}},
        {"1", 0, Lookup{18, kShift, Layer::Shift}},
        {"€", 0, Lookup{14, kOption, Layer::Option}},  // AltGr+E
        {"É", 0, Lookup{19, 0, Layer::Plain}},         // no key types it: the case is swapped
        {"^", 0, Lookup{33, 0, Layer::Plain}},         // a dead key types its spacing form
        {"ñ", 0, std::nullopt}}},
      {"xkb:de",
       "German",
       true,
       "QWERTZ",
       {{"z", 0, Lookup{16, 0, Layer::Plain}},
        {"@", 0, Lookup{12, kOption, Layer::Option}},  // AltGr+Q
        {"ß", 0, Lookup{27, 0, Layer::Plain}},
        {"ẞ", 0, Lookup{1, kShift | kOption, Layer::ShiftOption}},
        {"Ä", kCommand, Lookup{39, kCommand | kShift, Layer::CommandShift}},
        {"ç", 0, std::nullopt}}},
      {"xkb:us(dvorak)",
       "English (Dvorak)",
       true,
       "Dvorak",
       {{"'", 0, Lookup{12, 0, Layer::Plain}},
        {"s", 0, Lookup{41, 0, Layer::Plain}},
        {"c", kCommand, Lookup{34, kCommand, Layer::Command}}}},
      {"xkb:us(colemak)",
       "English (Colemak)",
       true,
       "Colemak",
       {{"f", 0, Lookup{14, 0, Layer::Plain}},
        {"é", 0, Lookup{40, kOption, Layer::Option}},
        {"€", 0, Lookup{23, kOption, Layer::Option}}}},
      {"xkb:ru",
       "Russian",
       false,
       std::nullopt,
       {{"ф", 0, Lookup{0, 0, Layer::Plain}},
        {"Ж", 0, Lookup{41, kShift, Layer::Shift}},
        {"₽", 0, Lookup{28, kOption, Layer::Option}},
        {"c", kCommand, Lookup{8, kCommand, Layer::Command}},  // shortcuts read on Latin
        {"c", 0, std::nullopt}}},
  };
  for (const auto& c : cases) {
    const auto layout = map(c.id);
    // sourceID must echo the id asked for.
    EXPECT_EQ(layout.sourceID, c.id);
    EXPECT_EQ(layout.localizedName, c.name) << c.id;
    EXPECT_EQ(layout.isASCIICapable, c.asciiCapable) << c.id;
    EXPECT_EQ(layout.familyName(), c.family) << c.id;
    for (const auto& key : c.keys)
      EXPECT_EQ(layout.keyFor(key.text, key.flags), key.key) << c.id << " " << key.text;
  }
}

// Keypad keys still type through character(), but none of the listed key codes may appear in any
// reverse table, so keyFor answers with main keys, as the US + and * rows expect.
TEST_F(RealLayouts, KeypadTypesButIsNeverFound) {
  const auto us = map("xkb:us");
  EXPECT_EQ(us.character(69, Layer::Plain), "+");  // keypad plus
  EXPECT_EQ(us.character(83, Layer::Plain), "1");  // keypad 1, with Num Lock
  for (const auto& reverse : us.reverse)
    for (const auto& [text, keyCode] : reverse)
      EXPECT_TRUE(keyCode != 65 && keyCode != 67 && keyCode != 69 && keyCode != 75 &&
                  keyCode != 78 && keyCode != 81 && (keyCode < 82 || keyCode > 92))
          << text << " at keypad key " << keyCode;
}

// labels() maps key codes, written as decimal strings, to the unshifted then shifted character.
// The count: 53 codes from 4 to 56, less the five from 40 to 44, plus 100, is 49.
TEST_F(RealLayouts, Labels) {
  const auto us = map("xkb:us").labels();
  EXPECT_EQ(us.at("4"), (std::vector<std::string>{"a", "A"}));
  EXPECT_EQ(us.at("30"), (std::vector<std::string>{"1", "!"}));
  EXPECT_EQ(us.at("100"), (std::vector<std::string>{"<", ">"}));
  EXPECT_FALSE(us.contains("40"));
  EXPECT_FALSE(us.contains("44"));
  EXPECT_EQ(us.size(), 49u);  // 4 to 56 without 40 to 44, and 100
  const auto fr = map("xkb:fr").labels();
  EXPECT_EQ(fr.at("20"), (std::vector<std::string>{"a", "A"}));
  EXPECT_EQ(fr.at("47"), (std::vector<std::string>{"^", "¨"}));
  const auto ru = map("xkb:ru").labels();
  EXPECT_EQ(ru.at("4"), (std::vector<std::string>{"ф", "Ф"}));
}

// Both calls reject ids without the xkb: prefix, with an unknown layout or variant, and with
// broken parentheses.
TEST_F(RealLayouts, UnknownLayoutsAreNone) {
  for (const char* id : {"xkb:nowhere", "xkb:us(nowhere)", "fr", "xkb:", "xkb:fr(", ""}) {
    EXPECT_EQ(xkb.find(id), std::nullopt) << id;
    EXPECT_EQ(xkb.translate(id), std::nullopt) << id;
  }
}

// layoutId writes an empty variant without parentheses and parseLayoutId reads that form back;
// empty or unclosed parentheses, a missing name, commas and spaces give nullopt.
TEST(LayoutId, BothWays) {
  using linux_x11::LayoutName;
  EXPECT_EQ(linux_x11::layoutId({"fr", ""}), "xkb:fr");
  EXPECT_EQ(linux_x11::layoutId({"us", "dvorak"}), "xkb:us(dvorak)");
  EXPECT_EQ(linux_x11::parseLayoutId("xkb:us(dvorak)"), (LayoutName{"us", "dvorak"}));
  EXPECT_EQ(linux_x11::parseLayoutId("xkb:fr"), (LayoutName{"fr", ""}));
  for (const char* bad : {"fr", "xkb:", "xkb:fr()", "xkb:fr(x", "xkb:(x)", "xkb:a,b", "xkb:a b"})
    EXPECT_EQ(linux_x11::parseLayoutId(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace qel::host::input
