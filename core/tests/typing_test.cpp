#include "qel/typing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::typing {
namespace {

using modifiers::HostOs;
using wire::KeyPacket;
using wire::KeyPhase;
using wire::KeyShortcutMessage;
using wire::KeySpec;
using wire::TextMessage;

HostCapabilities capabilities(bool text_input, bool key_shortcut) {
  HostCapabilities c;
  c.text_input = text_input;
  c.key_shortcut = key_shortcut;
  return c;
}
const HostCapabilities kTextAndKeys = capabilities(true, true);
const HostCapabilities kKeysOnly = capabilities(false, true);
const HostCapabilities kPacketsOnly = capabilities(false, false);

KeySpec ch(std::string character) {
  KeySpec key;
  key.character = std::move(character);
  return key;
}
KeySpec named(std::string name) {
  KeySpec key;
  key.named = std::move(name);
  return key;
}
OutgoingInput text(std::string t, std::uint32_t replace_before = 0) {
  return TextMessage{std::move(t), replace_before};
}
OutgoingInput shortcut(KeySpec key, std::uint8_t modifiers, KeyPhase phase = KeyPhase::Tap,
                       bool repeat = false) {
  return KeyShortcutMessage{std::move(key), modifiers, phase, repeat};
}
OutgoingInput down(std::uint16_t usage, std::uint8_t modifiers) {
  return KeyPacket{true, usage, modifiers};
}
OutgoingInput up(std::uint16_t usage, std::uint8_t modifiers) {
  return KeyPacket{false, usage, modifiers};
}

TEST(Typing_RouteText, ByCapabilitiesLatchesAndHost) {
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t replace_before;
    std::uint8_t latched;
    std::uint8_t held;
    HostOs host;
    HostCapabilities capabilities;
    RoutedInput expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"plain text", "Hello", 0, 0, 0, HostOs::Mac, kTextAndKeys, {{text("Hello")}, ""}},
      {"only deletions", "", 2, 0, 0, HostOs::Mac, kTextAndKeys, {{text("", 2)}, ""}},
      {"nothing at all", "", 0, 0, 0, HostOs::Mac, kTextAndKeys, {{}, ""}},
      {"shift alone stays text", "ab", 0, 1, 0, HostOs::Windows, kTextAndKeys,
       {{text("ab")}, ""}},
      {"command latched makes taps", "ab", 0, 8, 0, HostOs::Mac, kTextAndKeys,
       {{shortcut(ch("a"), 8), shortcut(ch("b"), 8)}, ""}},
      {"option on a mac types characters", "ab", 0, 4, 0, HostOs::Mac, kTextAndKeys,
       {{text("ab")}, ""}},
      {"option on windows is Alt", "ab", 0, 4, 0, HostOs::Windows, kTextAndKeys,
       {{shortcut(ch("a"), 4), shortcut(ch("b"), 4)}, ""}},
      {"capital with control held", "A", 0, 0, 2, HostOs::Windows, kKeysOnly,
       {{shortcut(ch("a"), 3)}, ""}},
      {"CR LF is one return", "x\r\ny", 0, 8, 0, HostOs::Mac, kTextAndKeys,
       {{shortcut(ch("x"), 8), shortcut(named("return"), 8), shortcut(ch("y"), 8)}, ""}},
      {"lone CR and LF CR", "\r|\n\r", 0, 8, 0, HostOs::Mac, kTextAndKeys,
       {{shortcut(named("return"), 8), shortcut(ch("|"), 8), shortcut(named("return"), 8),
         shortcut(named("return"), 8)},
        ""}},
      {"tab", "\t", 0, 0, 0, HostOs::Mac, kKeysOnly, {{shortcut(named("tab"), 0)}, ""}},
      {"no textInput means taps", "hi", 0, 0, 0, HostOs::Mac, kKeysOnly,
       {{shortcut(ch("h"), 0), shortcut(ch("i"), 0)}, ""}},
      {"deletions first, as taps", "a", 2, 0, 0, HostOs::Mac, kKeysOnly,
       {{shortcut(named("backspace"), 0), shortcut(named("backspace"), 0), shortcut(ch("a"), 0)},
        ""}},
      {"deletions and text as packets", "a", 1, 8, 0, HostOs::Mac, kPacketsOnly,
       {{down(0x2A, 0), up(0x2A, 0), down(0x04, 8), up(0x04, 8)}, ""}},
      {"shifted US character", "!", 0, 0, 0, HostOs::Mac, kPacketsOnly,
       {{down(0x1E, 1), up(0x1E, 1)}, ""}},
      {"capital as packets", "Q", 0, 0, 0, HostOs::Windows, kPacketsOnly,
       {{down(0x14, 1), up(0x14, 1)}, ""}},
      {"no US position", "é", 0, 0, 0, HostOs::Mac, kPacketsOnly, {{}, "é"}},
      {"unsent keeps the capital given", "aÉb", 0, 0, 0, HostOs::Mac, kPacketsOnly,
       {{down(0x04, 0), up(0x04, 0), down(0x05, 0), up(0x05, 0)}, "É"}},
      {"unsent keeps a capital with a longer small form", "İ", 0, 0, 0, HostOs::Mac,
       kPacketsOnly, {{}, "İ"}},
      {"small form of several characters with shift", "İ", 0, 0, 0, HostOs::Mac, kKeysOnly,
       {{shortcut(ch("i\u0307"), 1)}, ""}},
      {"greek capital", "Σ", 0, 0, 0, HostOs::Mac, kKeysOnly, {{shortcut(ch("σ"), 1)}, ""}},
      {"no small form, no shift", "ß1", 0, 0, 0, HostOs::Mac, kKeysOnly,
       {{shortcut(ch("ß"), 0), shortcut(ch("1"), 0)}, ""}},
      {"broken UTF-8 as the replacement character", "a\xFF", 0, 0, 0, HostOs::Mac,
       kPacketsOnly, {{down(0x04, 0), up(0x04, 0)}, "\uFFFD"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(route_text(c.text, c.replace_before, c.latched, c.held, c.host, c.capabilities),
              c.expected)
        << c.name;
  }
}

TEST(Typing_RouteText, HugeReplaceBeforeIsClampedForKeyRoutes) {
  const RoutedInput taps = route_text("a", 0xFFFFFFFF, 0, 0, HostOs::Mac, kKeysOnly);
  ASSERT_EQ(taps.messages.size(), kMaxReplaceBefore + 1);
  EXPECT_EQ(taps.messages.front(), shortcut(named("backspace"), 0));
  EXPECT_EQ(taps.messages[kMaxReplaceBefore - 1], shortcut(named("backspace"), 0));
  EXPECT_EQ(taps.messages.back(), shortcut(ch("a"), 0));

  const RoutedInput packets =
      route_text("", kMaxReplaceBefore + 1, 0, 0, HostOs::Mac, kPacketsOnly);
  EXPECT_EQ(packets.messages.size(), 2 * std::size_t{kMaxReplaceBefore});

  // A host with textInput deletes by itself: the count goes out as it came.
  EXPECT_EQ(route_text("a", 0xFFFFFFFF, 0, 0, HostOs::Mac, kTextAndKeys).messages,
            std::vector<OutgoingInput>{text("a", 0xFFFFFFFF)});
}

TEST(Typing_RouteKey, ByCapabilitiesPhaseAndKey) {
  KeySpec e_acute_with_hid = ch("é");
  e_acute_with_hid.hid = 0x08;
  struct Case {
    const char* name;
    KeySpec key;
    KeyPhase phase;
    bool auto_repeat;
    std::uint8_t requested;
    std::uint8_t latched;
    HostOs host;
    HostCapabilities capabilities;
    RoutedInput expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"capital gets shift", ch("A"), KeyPhase::Tap, false, 0, 0, HostOs::Mac, kKeysOnly,
       {{shortcut(ch("a"), 1)}, ""}},
      {"mixed case stays", ch("Ab"), KeyPhase::Tap, false, 0, 0, HostOs::Mac, kKeysOnly,
       {{shortcut(ch("Ab"), 0)}, ""}},
      {"all capitals get shift", ch("AB"), KeyPhase::Tap, false, 0, 0, HostOs::Mac, kKeysOnly,
       {{shortcut(ch("ab"), 1)}, ""}},
      {"repeat on a down", ch("x"), KeyPhase::Down, true, 0, 0, HostOs::Mac, kKeysOnly,
       {{shortcut(ch("x"), 0, KeyPhase::Down, true)}, ""}},
      {"no repeat on a tap", ch("x"), KeyPhase::Tap, true, 0, 0, HostOs::Mac, kKeysOnly,
       {{shortcut(ch("x"), 0)}, ""}},
      {"no repeat on an up", ch("x"), KeyPhase::Up, true, 0, 0, HostOs::Mac, kKeysOnly,
       {{shortcut(ch("x"), 0, KeyPhase::Up)}, ""}},
      {"requested and latched merged", ch("c"), KeyPhase::Tap, false, 8, 1, HostOs::Windows,
       kTextAndKeys, {{shortcut(ch("c"), 3)}, ""}},
      {"named key as packets", named("f5"), KeyPhase::Tap, false, 0, 0, HostOs::Mac,
       kPacketsOnly, {{down(0x3E, 0), up(0x3E, 0)}, ""}},
      {"capital down as one packet", ch("A"), KeyPhase::Down, false, 0, 0, HostOs::Mac,
       kPacketsOnly, {{down(0x04, 1)}, ""}},
      {"no US position, no hid", ch("é"), KeyPhase::Tap, false, 0, 0, HostOs::Mac, kPacketsOnly,
       {{}, "é"}},
      {"unsent keeps the capital given", ch("É"), KeyPhase::Down, false, 0, 0, HostOs::Mac,
       kPacketsOnly, {{}, "É"}},
      {"no US position, its hid", e_acute_with_hid, KeyPhase::Up, false, 4, 0, HostOs::Mac,
       kPacketsOnly, {{up(0x08, 4)}, ""}},
      {"unknown name", named("warpDrive"), KeyPhase::Tap, false, 0, 0, HostOs::Mac,
       kPacketsOnly, {{}, "warpDrive"}},
      {"nothing to name", KeySpec{}, KeyPhase::Tap, false, 0, 0, HostOs::Mac, kPacketsOnly,
       {{}, ""}},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(
        route_key(c.key, c.phase, c.auto_repeat, c.requested, c.latched, 0, c.host, c.capabilities),
        c.expected)
        << c.name;
  }
}

TEST(Typing_KeyLatch, RouteAndMergeByHost) {
  using Taps = std::vector<KeyShortcutMessage>;
  const auto tap = [](std::string c, std::uint8_t m) {
    return KeyShortcutMessage{ch(std::move(c)), m, KeyPhase::Tap, false};
  };
  EXPECT_EQ(key_latch_route("hi", 0, 0, HostOs::Windows), LatchRoute(TextMessage{"hi", 0}));
  EXPECT_EQ(key_latch_route("hi", 1, 0, HostOs::Mac), LatchRoute(TextMessage{"hi", 0}));
  EXPECT_EQ(key_latch_route("hi", 4, 0, HostOs::Mac), LatchRoute(TextMessage{"hi", 0}));
  EXPECT_EQ(key_latch_route("hi", 4, 0, HostOs::Windows),
            LatchRoute(Shortcuts{Taps{tap("h", 4), tap("i", 4)}}));
  EXPECT_EQ(key_latch_route("aB", 0, 16, HostOs::Mac),
            LatchRoute(Shortcuts{Taps{tap("a", 8), tap("b", 9)}}));

  struct Merge {
    std::uint8_t requested, latched, held;
    HostOs host;
    std::uint8_t expected;
  };
  for (const Merge& m : std::vector<Merge>{{16, 0, 0, HostOs::Mac, 8},
                                           {8, 0, 0, HostOs::Mac, 8},
                                           {8, 0, 0, HostOs::Windows, 2},
                                           {16, 0, 0, HostOs::Windows, 8},
                                           {1, 4, 0, HostOs::Mac, 5},
                                           {0, 8, 16, HostOs::Windows, 10},
                                           {0xE0, 0, 0, HostOs::Mac, 0}}) {
    EXPECT_EQ(key_latch_merge(m.requested, m.latched, m.held, m.host), m.expected)
        << int{m.requested} << " " << int{m.latched} << " " << int{m.held};
  }
}

TEST(Typing_ToValue, RoutedInputAndLatchRoute) {
  const RoutedInput routed{{text("a", 1), shortcut(ch("b"), 8), down(0x04, 0)}, "é"};
  EXPECT_EQ(json::to_compact_text(to_value(routed)),
            R"({"messages":[{"message":{"replaceBefore":1,"text":"a"},"type":"text"},)"
            R"({"message":{"key":{"char":"b"},"modifiers":8,"phase":"tap"},"type":"keyShortcut"},)"
            R"({"packet":{"hidUsage":4,"isDown":true,"modifiers":0},"type":"key"}],"unsent":"é"})");
  EXPECT_EQ(json::to_compact_text(to_value(LatchRoute(TextMessage{"hi", 3}))), R"({"text":"hi"})");
  EXPECT_EQ(json::to_compact_text(to_value(key_latch_route("x", 8, 0, HostOs::Mac))),
            R"({"shortcuts":[{"key":{"char":"x"},"modifiers":8,"phase":"tap"}]})");
}

}  // namespace
}  // namespace qel::typing
