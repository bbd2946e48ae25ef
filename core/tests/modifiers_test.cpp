/*
 * Checks the host-specific modifier rules through their public functions: reading and naming the
 * two hosts, resolving stored modifier bits to the literal bits a host sees, deciding which
 * literal bits make shortcuts, building per-host labels, and shifting literal bits to and from the
 * Velmark layout. Each table pairs an input with the expected result for both hosts. Across the
 * tables the stored bits are 1 shift, 2 control, 4 option, 8 the primary modifier and 16 the
 * platform key. The tests share no state and can run in any order.
 */
#include "qel/modifiers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace qel::modifiers {
namespace {

using namespace std::string_view_literals;

// The name from host_os_name, fed back through read_host_os, must give the same host, which keeps
// the wire names and the strict reader in step.
TEST(HostOs, Name_EachHost_RoundTripsThroughStrictReader) {
  for (HostOs host : {HostOs::Mac, HostOs::Windows}) {
    auto read = read_host_os(json::Value(host_os_name(host)));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, host);
  }
  EXPECT_EQ(host_os_name(HostOs::Mac), "mac");
  EXPECT_EQ(host_os_name(HostOs::Windows), "windows");
}

// host_os_from_name trims white space from both ends, including the Unicode space and line
// separators listed, and then compares what is left to "windows" with ASCII case ignored.
TEST(HostOs, FromName_WindowsTrimmedAnyAsciiCase_IsWindows) {
  const std::string_view windows[] = {
      "windows",
      "WINDOWS",
      "Windows",
      "wInDoWs",
      "  windows  ",
      "\nwindows\n",
      "\t\r\n\v\fwindows",
      "\u00A0windows\u3000",  // no-break and ideographic spaces are white space too
      "\u2028windows\u0085",
      "\u1680\u2000\u200A\u202F\u205Fwindows\u2029",
  };
  // The name is printed in quotes on failure, so leading or trailing blanks show.
  for (std::string_view name : windows) {
    EXPECT_EQ(host_os_from_name(name), HostOs::Windows) << '"' << name << '"';
  }
}

// Any name that fails the trimmed, case-folded comparison falls back to Mac rather than to an
// error. That includes empty and blank input and near misses with a suffix, an inner space or a
// missing letter.
TEST(HostOs, FromName_AnythingElse_IsMac) {
  const std::string_view macs[] = {
      "",
      "   \n",
      "mac",
      "unknown",
      "win",
      "Win10",
      "windows10",
      "windows 11",
      "w indows",
      "windowss",
      "\u200Bwindows",  // zero width space is not white space
      "w\u0130ndows",   // capital I with dot: no folding beyond ASCII
      "\uFF57indows",   // fullwidth w
      "windows\0"sv,    // NUL is not white space
      "\xFFwindows",    // a stray byte stops the trimming
      "windows\xC2",    // a cut-short sequence likewise
  };
  for (std::string_view name : macs) {
    EXPECT_EQ(host_os_from_name(name), HostOs::Mac) << '"' << name << '"';
  }
}

// Besides a plain string, read_host_os accepts a map with a single key naming the variant and a
// null value, read as a unit variant.
TEST(HostOs, ReadHostOs_NamesOrUnitVariant_ReadsVariant) {
  auto parsed = json::parse_value(R"({"windows":null})");
  ASSERT_TRUE(parsed.has_value());
  auto read = read_host_os(std::move(*parsed));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, HostOs::Windows);
}

// Each refusal text names the offending value and the accepted shapes. Unknown strings list both
// names, wrong JSON types say a string or map was expected, and an empty map is refused for not
// having exactly one key.
TEST(HostOs, ReadHostOs_RefusedValues_ExactTexts) {
  // Stricter than host_os_from_name: only the exact wire names.
  const std::pair<json::Value, std::string> cases[] = {
      {json::Value("Windows"), "unknown variant `Windows`, expected `mac` or `windows`"},
      {json::Value("win"), "unknown variant `win`, expected `mac` or `windows`"},
      {json::Value("unknown"), "unknown variant `unknown`, expected `mac` or `windows`"},
      {json::Value(" mac"), "unknown variant ` mac`, expected `mac` or `windows`"},
      {json::Value(), "invalid type: null, expected string or map"},
      {json::Value::unsigned_integer(0), "invalid type: integer `0`, expected string or map"},
      {json::Value(json::Object{}), "invalid value: map, expected map with a single key"},
  };
  for (const auto& [value, message] : cases) {
    auto read = read_host_os(json::Value(value));
    ASSERT_FALSE(read.has_value()) << message;
    EXPECT_EQ(read.error().text(), message);
  }
}

// resolve_modifiers keeps 1, 2 and 4 as they are. It maps 8 to command on Mac and to control (2)
// on Windows, maps 16 to 8 on both hosts, drops bits from 32 up, and ORs the results so overlaps
// collapse. Worked: 24 on Windows is 8→2 plus 16→8, giving 10, while on Mac both become 8.
TEST(Modifiers, ResolveModifiers_StoredBits_LiteralForEachHost) {
  struct Case {
    std::uint8_t stored;
    std::uint8_t mac;
    std::uint8_t windows;
  };
  const Case cases[] = {
      {0, 0, 0},   {1, 1, 1},  // shift passes
      {2, 2, 2},               // control passes
      {4, 4, 4},               // option passes
      {7, 7, 7},   {8, 8, 2},  // the primary modifier: Command on a Mac, Ctrl on Windows
      {16, 8, 8},              // the platform key: Command on a Mac, the Windows key on Windows
      {24, 8, 10},             // both: one Command bit on a Mac
      {10, 10, 2},             // control directly and through command: one control bit
      {13, 13, 7}, {31, 15, 15},  {32, 0, 0},  // bits above 31 carry nothing
      {48, 8, 8},  {255, 15, 15},
  };
  for (const Case& c : cases) {
    // The value is printed as an int because a uint8_t would stream as a character.
    EXPECT_EQ(resolve_modifiers(c.stored, HostOs::Mac), c.mac) << int(c.stored);
    EXPECT_EQ(resolve_modifiers(c.stored, HostOs::Windows), c.windows) << int(c.stored);
  }
}

// makes_shortcuts takes literal, already resolved bits. It is true when they include control or
// command on either host, or option on Windows. Shift alone, zero and the unused 16 bit give
// false.
TEST(Modifiers, MakesShortcuts_LiteralBits_PerHost) {
  struct Case {
    std::uint8_t literal;
    bool mac;
    bool windows;
  };
  const Case cases[] = {
      {0, false, false},
      {1, false, false},  // shift alone never
      {2, true, true},
      {4, false, true},  // option types characters on a Mac, Alt makes
                         // shortcuts on Windows
      {5, false, true},
      {8, true, true},
      {9, true, true},
      {16, false, false},  // no literal meaning
  };
  for (const Case& c : cases) {
    EXPECT_EQ(makes_shortcuts(c.literal, HostOs::Mac), c.mac) << int(c.literal);
    EXPECT_EQ(makes_shortcuts(c.literal, HostOs::Windows), c.windows) << int(c.literal);
  }
}

// modifier_label resolves the stored bits for the host and then spells them. On Mac it writes one
// glyph per literal bit in the order control, option, shift, command, with no separator. On
// Windows it joins names with "+" in the order Ctrl, Alt, Shift, Win. Worked: 10 on Windows
// resolves to 2 alone, so the label is just "Ctrl"; 0 and 32 resolve to nothing and give an empty
// label.
TEST(Modifiers, ModifierLabel_StoredBits_HostOrderAndSpelling) {
  struct Case {
    std::uint8_t stored;
    std::string_view mac;
    std::string_view windows;
  };
  const Case cases[] = {
      {0, "", ""},
      {32, "", ""},
      {1, "\u21E7", "Shift"},
      {2, "\u2303", "Ctrl"},
      {4, "\u2325", "Alt"},
      {8, "\u2318", "Ctrl"},
      {16, "\u2318", "Win"},
      {24, "\u2318", "Ctrl+Win"},
      {10, "\u2303\u2318", "Ctrl"},
      {5, "\u2325\u21E7", "Alt+Shift"},
      {17, "\u21E7\u2318", "Shift+Win"},
      {15, "\u2303\u2325\u21E7\u2318", "Ctrl+Alt+Shift"},
      {31, "\u2303\u2325\u21E7\u2318", "Ctrl+Alt+Shift+Win"},
      {255, "\u2303\u2325\u21E7\u2318", "Ctrl+Alt+Shift+Win"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modifier_label(c.stored, HostOs::Mac), c.mac) << int(c.stored);
    EXPECT_EQ(modifier_label(c.stored, HostOs::Windows), c.windows) << int(c.stored);
  }
  // The same label is written as literal glyphs instead of escapes, so any mismatch in source
  // encoding shows up too.
  EXPECT_EQ(modifier_label(15, HostOs::Mac), "⌃⌥⇧⌘");
}

// modifiers_to_velmark shifts left by one, and modifiers_from_velmark shifts right by one and
// drops Velmark bits 0 and 5. The last loop checks that every literal value from 0 through 15
// survives the round trip.
TEST(Modifiers, Velmark_LiteralBits_ShiftByOneBothWays) {
  const std::pair<std::uint8_t, std::uint32_t> to[] = {{0, 0}, {1, 2}, {8, 16}, {15, 30}};
  for (const auto& [literal, velmark] : to) {
    EXPECT_EQ(modifiers_to_velmark(literal), velmark) << int(literal);
  }
  const std::pair<std::uint32_t, std::uint8_t> from[] = {
      {30, 15}, {1, 0},  // caps lock has no literal bit
      {32, 0},           // nor has function
      {33, 0},  {63, 15}, {2, 1}, {16, 8},
  };
  for (const auto& [velmark, literal] : from) {
    EXPECT_EQ(modifiers_from_velmark(velmark), literal) << velmark;
  }
  for (std::uint8_t literal = 0; literal < 16; ++literal) {
    // The dereference relies on every value below 16 being accepted.
    EXPECT_EQ(modifiers_from_velmark(*modifiers_to_velmark(literal)), literal);
  }
}

// Both directions refuse out-of-range input with an InvalidMessage error that names the value in
// decimal. Literal values of 16 or more are refused because only the four low bits map, and
// Velmark values of 64 or more because only bits 0 through 5 are defined.
TEST(Modifiers, Velmark_OutOfRange_InvalidMessageNamingValue) {
  const std::pair<std::uint8_t, std::string> to[] = {
      {16,
       "invalid message: modifiers 16 are not literal: only shift, control, option and command "
       "map to Velmark"},
      {31,
       "invalid message: modifiers 31 are not literal: only shift, control, option and command "
       "map to Velmark"},
      {255,
       "invalid message: modifiers 255 are not literal: only shift, control, option and command "
       "map to Velmark"},
  };
  for (const auto& [literal, text] : to) {
    auto result = modifiers_to_velmark(literal);
    ASSERT_FALSE(result.has_value()) << int(literal);
    EXPECT_EQ(result.error().kind(), StreamInputError::Kind::InvalidMessage);
    EXPECT_EQ(result.error().text(), text);
  }
  const std::pair<std::uint32_t, std::string> from[] = {
      {64, "invalid message: Velmark modifier bits 64 use bits other than 0 through 5"},
      {65, "invalid message: Velmark modifier bits 65 use bits other than 0 through 5"},
      {std::numeric_limits<std::uint32_t>::max(),
       "invalid message: Velmark modifier bits 4294967295 use bits other than 0 through 5"},
  };
  for (const auto& [velmark, text] : from) {
    auto result = modifiers_from_velmark(velmark);
    ASSERT_FALSE(result.has_value()) << velmark;
    EXPECT_EQ(result.error().kind(), StreamInputError::Kind::InvalidMessage);
    EXPECT_EQ(result.error().text(), text);
  }
}

}  // namespace
}  // namespace qel::modifiers
