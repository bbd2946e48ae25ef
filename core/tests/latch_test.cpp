#include "qel/latch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::latch {
namespace {

using modifiers::HostOs;
using wire::KeyPacket;
using wire::KeyPhase;
using wire::KeyShortcutMessage;
using wire::KeySpec;

typing::HostCapabilities capabilities(bool text_input, bool key_shortcut) {
  typing::HostCapabilities c;
  c.text_input = text_input;
  c.key_shortcut = key_shortcut;
  return c;
}
const typing::HostCapabilities kTextAndKeys = capabilities(true, true);
const typing::HostCapabilities kPacketsOnly = capabilities(false, false);

KeySpec ch(std::string character) {
  KeySpec key;
  key.character = std::move(character);
  return key;
}

TEST(LatchState, NewStateHasNothing) {
  LatchState state;
  EXPECT_EQ(state.latched(), 0);
  EXPECT_EQ(state.held(), 0);
  EXPECT_EQ(state.active(), 0);
  EXPECT_FALSE(state.one_shot());
  EXPECT_EQ(state.release_all(), ReleaseAll{});
}

TEST(LatchState, ToggleSequences) {
  struct Step {
    std::uint8_t toggle;
    std::uint8_t latched_after;
  };
  const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
      {"zero changes nothing", {{1, 1}, {0, 1}}},
      {"high bits ignored", {{0xFF, 0x1F}, {0xE0, 0x1F}, {0xFF, 0}}},
      {"partly latched latches all", {{1, 1}, {9, 9}, {9, 0}}},
      {"all latched releases them", {{3, 3}, {1, 2}, {2, 0}}},
  };
  for (const auto& [name, steps] : cases) {
    LatchState state;
    for (const Step& step : steps) {
      EXPECT_EQ(state.toggle(step.toggle), step.latched_after) << name;
      EXPECT_EQ(state.latched(), step.latched_after) << name;
    }
  }
  LatchState state;
  state.set_latched(0xFF);
  EXPECT_EQ(state.latched(), 31);
  state.set_latched(0x20);
  EXPECT_EQ(state.latched(), 0);
}

TEST(LatchState, HoldCountsPerModifier) {
  LatchState state;
  EXPECT_EQ(state.hold(2), 2);
  EXPECT_EQ(state.hold(2 | 8), 10);
  EXPECT_EQ(state.release(2), 10);  // still held once
  EXPECT_EQ(state.release(2 | 8), 0);
  EXPECT_EQ(state.release(2), 0);  // does not go below zero
  EXPECT_EQ(state.hold(2), 2);     // ... so one hold is enough again
  EXPECT_EQ(state.hold(0xE0), 2);  // bits above platformKey are ignored
  state.set_latched(1);
  EXPECT_EQ(state.active(), 3);
}

TEST(LatchState, MergeResolvesForTheHost) {
  struct Case {
    std::uint8_t latched, held;
    HostOs host;
    std::uint8_t expected;
  };
  for (const Case& c : std::vector<Case>{{8, 0, HostOs::Mac, 8},
                                         {0, 16, HostOs::Mac, 8},
                                         {8, 0, HostOs::Windows, 2},
                                         {0, 16, HostOs::Windows, 8},
                                         {1, 2, HostOs::Windows, 3}}) {
    LatchState state;
    state.set_latched(c.latched);
    state.hold(c.held);
    EXPECT_EQ(state.merge(0, c.host), c.expected);
  }
}

TEST(LatchState, KeyPacketMapsForTheHostAndRemembersKeysDown) {
  LatchState windows;
  EXPECT_EQ(windows.key_packet(KeyPacket{true, 0xE3, 8}, HostOs::Windows),
            (KeyPacket{true, 0xE0, 2}));
  EXPECT_EQ(windows.key_packet(KeyPacket{true, 0x06, 8}, HostOs::Windows),
            (KeyPacket{true, 0x06, 2}));
  EXPECT_EQ(windows.release_all().key_packets,
            (std::vector<KeyPacket>{{false, 0xE0, 0}, {false, 0x06, 0}}));

  LatchState twice;
  twice.key_packet(KeyPacket{true, 0x04, 0}, HostOs::Mac);
  twice.key_packet(KeyPacket{true, 0x04, 0}, HostOs::Mac);
  EXPECT_EQ(twice.release_all().key_packets, (std::vector<KeyPacket>{{false, 0x04, 0}}));

  LatchState released;
  released.key_packet(KeyPacket{true, 0x04, 0}, HostOs::Mac);
  released.key_packet(KeyPacket{false, 0x04, 0}, HostOs::Mac);
  EXPECT_EQ(released.release_all(), ReleaseAll{});
}

TEST(LatchState, OneShotClearsAfterTheNextKeyOnly) {
  struct Case {
    const char* name;
    void (*act)(LatchState&);
    bool keeps_latch;
  };
  const std::vector<Case> cases = {
      {"key packet down",
       [](LatchState& s) {
         s.key_packet({true, 0x04, 0}, HostOs::Mac);
       },
       false},
      {"modifier key down",
       [](LatchState& s) {
         s.key_packet({true, 0xE1, 0}, HostOs::Mac);
       },
       true},
      {"key packet up",
       [](LatchState& s) {
         s.key_packet({false, 0x04, 0}, HostOs::Mac);
       },
       true},
      {"text as text", [](LatchState& s) { s.route_text("hi", 0, HostOs::Mac, kTextAndKeys); },
       true},
      {"text as keys", [](LatchState& s) { s.route_text("hi", 0, HostOs::Mac, kPacketsOnly); },
       false},
      {"route key up",
       [](LatchState& s) {
         s.route_key(ch("a"), KeyPhase::Up, false, 0, HostOs::Mac, kTextAndKeys);
       },
       true},
      {"route key tap",
       [](LatchState& s) {
         s.route_key(ch("a"), KeyPhase::Tap, false, 0, HostOs::Mac, kTextAndKeys);
       },
       false},
      {"route key down that cannot be sent",
       [](LatchState& s) {
         s.route_key(ch("é"), KeyPhase::Down, false, 0, HostOs::Mac, kPacketsOnly);
       },
       false},
  };
  for (const Case& c : cases) {
    LatchState state;
    state.set_one_shot(true);
    state.set_latched(1);
    c.act(state);
    EXPECT_EQ(state.latched(), c.keeps_latch ? 1 : 0) << c.name;
    EXPECT_TRUE(state.one_shot()) << c.name;
  }
  // Without one-shot nothing clears.
  LatchState sticky;
  sticky.set_latched(1);
  sticky.key_packet({true, 0x04, 0}, HostOs::Mac);
  EXPECT_EQ(sticky.latched(), 1);
}

TEST(LatchState, OneShotLatchIsMergedIntoTheKeyThatClearsIt) {
  LatchState state;
  state.set_one_shot(true);
  state.set_latched(1);
  EXPECT_EQ(state.key_packet({true, 0x04, 0}, HostOs::Mac), (KeyPacket{true, 0x04, 1}));
  EXPECT_EQ(state.key_packet({false, 0x04, 0}, HostOs::Mac), (KeyPacket{false, 0x04, 0}));
}

TEST(LatchState, RoutedKeysDownAreReleasedOnce) {
  LatchState state;
  state.set_latched(8);
  state.route_key(ch("a"), KeyPhase::Down, false, 0, HostOs::Mac, kTextAndKeys);
  state.route_key(ch("a"), KeyPhase::Down, true, 0, HostOs::Mac, kTextAndKeys);
  state.route_key(ch("A"), KeyPhase::Down, false, 0, HostOs::Mac, kTextAndKeys);  // sent as "a"
  state.route_key(ch("a"), KeyPhase::Up, false, 0, HostOs::Mac, kTextAndKeys);
  state.route_key(ch("b"), KeyPhase::Up, false, 0, HostOs::Mac, kTextAndKeys);  // never down
  state.route_key(ch("c"), KeyPhase::Tap, false, 0, HostOs::Mac, kTextAndKeys);
  state.hold(2);
  const ReleaseAll release = state.release_all();
  EXPECT_EQ(release.key_shortcuts,
            (std::vector<KeyShortcutMessage>{{ch("a"), 0, KeyPhase::Up, false},
                                             {ch("a"), 0, KeyPhase::Up, false}}));
  EXPECT_TRUE(release.key_packets.empty());
  EXPECT_EQ(state.active(), 0);
  EXPECT_EQ(state.release_all(), ReleaseAll{});
}

TEST(LatchState, KeysDownAsPacketsFromRoutes) {
  LatchState state;
  state.route_key(ch("a"), KeyPhase::Down, false, 0, HostOs::Mac, kPacketsOnly);
  state.route_text("b", 0, HostOs::Mac, kPacketsOnly);  // a tap: down and up again
  EXPECT_EQ(state.release_all(), (ReleaseAll{{}, {KeyPacket{false, 0x04, 0}}}));
}

TEST(LatchState, ReleaseAllToValue) {
  const ReleaseAll release{{{ch("a"), 0, KeyPhase::Up, false}}, {{false, 4, 0}}};
  EXPECT_EQ(json::to_compact_text(to_value(release)),
            R"({"keyPackets":[{"hidUsage":4,"isDown":false,"modifiers":0}],)"
            R"("keyShortcuts":[{"key":{"char":"a"},"modifiers":0,"phase":"up"}]})");
}

}  // namespace
}  // namespace qel::latch
