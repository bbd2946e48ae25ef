/*
 * Tests KeyInjector: shortcut messages become modifier-wrapped key presses on the current layout,
 * held and packet keys are tracked in HeldModifiers, auto-repeat runs on the fake clock, and text
 * is typed as bounded Unicode pieces. describeKeys turns each recorded event into a line such as
 * "down 55 100000", giving direction, key code and flags in hex, or "down 'a'" for a Unicode
 * event. Notices reach the test through onNotice. The sink's repeat settings are read when a
 * KeyInjector is built, so the repeat test builds new ones after changing them.
 */
#include "input/KeyInjector.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/input/InjectionWorld.hpp"

namespace qel::host::input {
namespace {

using namespace std::chrono_literals;
using platform::SourceState;
using testing::describeKeys;
using Lines = std::vector<std::string>;

// Builds a key by the character it types, optionally with its US position as a HID usage.
wire::KeySpec character(std::string text, std::optional<std::uint16_t> hid = std::nullopt) {
  wire::KeySpec key;
  key.character = std::move(text);
  key.hid = hid;
  return key;
}

// Builds a key by name only.
wire::KeySpec named(std::string name) {
  wire::KeySpec key;
  key.named = std::move(name);
  return key;
}

// A tap without auto-repeat unless given otherwise.
wire::KeyShortcutMessage shortcut(wire::KeySpec key, std::uint8_t modifiers,
                                  wire::KeyPhase phase = wire::KeyPhase::Tap,
                                  bool autoRepeat = false) {
  return {std::move(key), modifiers, phase, autoRepeat};
}

class KeyInjectorTest : public ::testing::Test, protected testing::InjectionWorld {
 protected:
  // Recording notices lets the tests check that a refused key raised one.
  KeyInjectorTest() {
    keys.onNotice = [this](const wire::ServerNotice& notice) { notices.push_back(notice); };
  }
  // Describes and then clears the recorded events, so each check sees only new lines.
  Lines take() {
    auto lines = describeKeys(sink.events());
    sink.clear();
    return lines;
  }

  KeyInjector keys{layout, inject, sink};
  std::vector<wire::ServerNotice> notices;
};

TEST_F(KeyInjectorTest, TapsPressAndReleaseModifiersInTheirOrder) {
  struct Case {
    wire::KeyShortcutMessage message;
    Lines events;
  };
  // Modifiers go down one by one with flags accumulating, then the key, then the modifiers come up
  // in reverse and the last up shows flags 0; help and insert both post key 114, while f21 and f24
  // post nothing.
  const Case cases[] = {
      {shortcut(character("c"), 8), {"down 55 100000", "down 8 100000", "up 8 100000", "up 55 0"}},
      {shortcut(character("c"), 8 | 1 | 4),
       {"down 55 100000", "down 56 120000", "down 58 1a0000", "down 8 1a0000", "up 8 1a0000",
        "up 58 120000", "up 56 100000", "up 55 0"}},
      // The layout adds Shift for a capital.
      {shortcut(character("A"), 0), {"down 56 20000", "down 0 20000", "up 0 20000", "up 56 0"}},
      {shortcut(named("help"), 0), {"down 114 0", "up 114 0"}},
      {shortcut(named("menu"), 0), {"down 110 0", "up 110 0"}},
      {shortcut(named("insert"), 0), {"down 114 0", "up 114 0"}},
      {shortcut(named("escape"), 2), {"down 59 40000", "down 53 40000", "up 53 40000", "up 59 0"}},
      {shortcut(named("f21"), 0), {}},
      {shortcut(named("f24"), 8), {}},
      // An unknown name counts as no name: the character decides.
      {shortcut(
           [] {
             auto key = character("z");
             key.named = "F5";
             return key;
           }(),
           0),
       {"down 6 0", "up 6 0"}},
      // Only a US position: posted at that position.
      {shortcut(
           [] {
             wire::KeySpec key;
             key.hid = 0x1D;
             return key;
           }(),
           8),
       {"down 55 100000", "down 6 100000", "up 6 100000", "up 55 0"}},
  };
  for (const auto& c : cases) {
    keys.handleKeyShortcut(c.message);
    EXPECT_EQ(take(), c.events) << wire::encode_key_shortcut(c.message);
    for (const auto& event : sink.events())
      EXPECT_EQ(event.source, SourceState::Private);
  }
  // None of these cases raises a notice, even those that post nothing.
  EXPECT_TRUE(notices.empty());
}

TEST_F(KeyInjectorTest, HeldKeysGoDownOnceAndUpWithTheirModifiers) {
  // A second down for the same held key posts nothing more.
  keys.handleKeyShortcut(shortcut(character("s"), 8, wire::KeyPhase::Down));
  keys.handleKeyShortcut(shortcut(character("s"), 8, wire::KeyPhase::Down));
  EXPECT_EQ(take(), (Lines{"down 55 100000", "down 1 100000"}));
  EXPECT_EQ(keys.heldModifiers().modifiers(), 8);
  // The up releases the key, then its modifier, and clears the held modifiers.
  keys.handleKeyShortcut(shortcut(character("s"), 8, wire::KeyPhase::Up));
  EXPECT_EQ(take(), (Lines{"up 1 100000", "up 55 0"}));
  EXPECT_EQ(keys.heldModifiers().modifiers(), 0);
  // An up for a key that is not held still lets everything go.
  keys.handleKeyShortcut(shortcut(character("s"), 9, wire::KeyPhase::Up));
  EXPECT_EQ(take(), (Lines{"up 1 120000", "up 56 100000", "up 55 0"}));
}

TEST_F(KeyInjectorTest, ACharacterMissingFromTheLayoutFallsBackUnlessItWouldClose) {
  // "é" is not on the US layout; at the Q position with command it would quit.
  keys.handleKeyShortcut(shortcut(character("é", 0x14), 8));
  // Nothing is posted; the notice names the character and the layout's display name.
  EXPECT_EQ(take(), Lines{});
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, "key.unavailable");
  EXPECT_EQ(notices[0].params.at("char"), "é");
  EXPECT_EQ(notices[0].params.at("layout"), "English (US)");
  // At the E position it falls back to that key.
  keys.handleKeyShortcut(shortcut(character("é", 0x08), 8));
  // With the E position given, key 14 is posted with the command-bit modifier.
  EXPECT_EQ(take(), (Lines{"down 55 100000", "down 14 100000", "up 14 100000", "up 55 0"}));
  // A refused down is not held.
  keys.handleKeyShortcut(shortcut(character("é", 0x14), 8, wire::KeyPhase::Down));
  EXPECT_EQ(keys.heldModifiers().modifiers(), 0);
}

TEST_F(KeyInjectorTest, OptionLayerCharactersAreMarkedAsThirdLevel) {
  // The layout is refreshed after the current source changes, so characters map onto the French
  // layout.
  layouts.setCurrent("xkb:fr");
  layout.refresh();
  // "€" is on the E key's option layer on French.
  keys.handleKeyShortcut(shortcut(character("€"), 0));
  const auto events = sink.events();
  // € posts the modifier key 58 around key 14, and every event carries the third-level hint.
  EXPECT_EQ(describeKeys(events),
            (Lines{"down 58 80000", "down 14 80000", "up 14 80000", "up 58 0"}));
  for (const auto& event : events)
    EXPECT_EQ(event.level, platform::LevelHint::OptionIsLevel3);
  sink.clear();
  // A named key with option is no layer character and carries no hint.
  keys.handleKeyShortcut(shortcut(named("left"), 4));
  for (const auto& event : sink.events())
    EXPECT_EQ(event.level, platform::LevelHint::None);
}

TEST_F(KeyInjectorTest, RepeatStartsAfterTheDelayAndStopsAfterThirtySeconds) {
  struct Case {
    double delay, interval;
    double wantDelay, wantInterval;
  };
  // 0.5 and 0.05 pass unchanged; 0.1 and 0.001 are raised to 0.15 and 0.015, and NaN takes those
  // same values.
  for (const auto c : {Case{0.5, 0.05, 0.5, 0.05}, Case{0.1, 0.001, 0.15, 0.015},
                       Case{std::nan(""), std::nan(""), 0.15, 0.015}}) {
    sink.setKeyRepeat(c.delay, c.interval);
    // Each injector reads the repeat settings when constructed.
    KeyInjector repeating(layout, inject, sink);
    EXPECT_DOUBLE_EQ(repeating.repeatDelay(), c.wantDelay);
    EXPECT_DOUBLE_EQ(repeating.repeatInterval(), c.wantInterval);
  }
  sink.setKeyRepeat(0.1, 0.05);  // the delay is raised to 0.15 s
  KeyInjector repeating(layout, inject, sink);
  const auto start = loop.clock().now();
  repeating.handleKeyShortcut(shortcut(named("left"), 1, wire::KeyPhase::Down, true));
  sink.clear();
  // Nothing has repeated at 149 ms; the first repeat comes at exactly 150 ms with shift's flag and
  // is marked as a repeat.
  loop.advanceBy(149ms);
  EXPECT_TRUE(sink.events().empty());
  loop.advanceBy(1ms);
  ASSERT_EQ(describeKeys(sink.events()), Lines{"down 123 20000 repeat"});
  loop.advanceBy(100ms);
  EXPECT_EQ(sink.events().size(), 3u);  // at 0.2 s and 0.25 s

  loop.advanceBy(40s);
  const auto posted = sink.posted();
  // Ticks at 0.15 + 0.05 k while no more than 30 s have passed since the down.
  EXPECT_EQ(posted.size(), 598u);
  EXPECT_LE(posted.back().time - start, 30s);
  EXPECT_EQ(repeating.heldModifiers().modifiers(), 1);  // still held
  sink.clear();
  repeating.handleKeyShortcut(shortcut(named("left"), 1, wire::KeyPhase::Up));
  // Releasing posts the key's up, then shift's.
  EXPECT_EQ(describeKeys(sink.events()), (Lines{"up 123 20000", "up 56 0"}));

  // An up stops the repeat at once.
  repeating.handleKeyShortcut(shortcut(named("right"), 0, wire::KeyPhase::Down, true));
  loop.advanceBy(200ms);
  repeating.handleKeyShortcut(shortcut(named("right"), 0, wire::KeyPhase::Up));
  sink.clear();
  // Ten seconds on, nothing else has been posted.
  loop.advanceBy(10s);
  EXPECT_TRUE(sink.events().empty());
}

TEST_F(KeyInjectorTest, TextIsTypedCharacterByCharacter) {
  // One base letter and 25 combining marks: 26 UTF-16 units in one character.
  const std::u16string longCharacter = u"a" + std::u16string(25, u'\u0301');
  struct Case {
    std::string text;
    std::uint32_t replaceBefore;
    Lines events;
  };
  // A CRLF pair types one key 36, while LF then CR types two; tab posts 48; replaceBefore 1 posts
  // key 51 once first; other characters go as Unicode events, the emoji with its skin-tone
  // modifier as one.
  const Case cases[] = {
      {"a\r\nb", 0, {"down 'a'", "up 'a'", "down 36 0", "up 36 0", "down 'b'", "up 'b'"}},
      {"\n\r\t", 0, {"down 36 0", "up 36 0", "down 36 0", "up 36 0", "down 48 0", "up 48 0"}},
      {"é👍🏽",
       1,
       {"down 51 0", "up 51 0", "down 'é'", "up 'é'", "down '👍🏽'", "up '👍🏽'"}},
  };
  for (const auto& c : cases) {
    keys.typeText(c.text, c.replaceBefore);
    EXPECT_EQ(take(), c.events) << c.text;
  }

  // One character of 26 units goes as pieces of 20 and 6.
  keys.typeText(QString::fromStdU16String(longCharacter).toStdString(), 0);
  const auto events = sink.events();
  // The down and up of the 20-unit piece, then the down and up of the 6-unit rest.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].unicode, longCharacter.substr(0, 20));
  EXPECT_EQ(events[1].unicode, longCharacter.substr(0, 20));
  EXPECT_EQ(events[2].unicode, longCharacter.substr(20));
  // Text events set their flags explicitly to zero and come from the private source.
  for (const auto& event : events) {
    EXPECT_EQ(event.flags, 0u);
    EXPECT_TRUE(event.flagsSet);
    EXPECT_EQ(event.source, SourceState::Private);
  }
  sink.clear();

  // A surrogate pair is never cut in two.
  const std::u16string pairs = u"a" + std::u16string(19, u'\u0301') + u"\U0001F3FD";
  keys.typeText(QString::fromStdU16String(pairs).toStdString(), 0);
  ASSERT_EQ(sink.events().size(), 4u);
  EXPECT_EQ(sink.events()[0].unicode.size(), 20u);
  EXPECT_EQ(sink.events()[2].unicode, u"\U0001F3FD");
}

TEST_F(KeyInjectorTest, OneTextMessageIsBounded) {
  // With no text, 300 requested deletes are capped at 256 down-up pairs.
  keys.typeText("", 300);
  EXPECT_EQ(take(), [] {
    Lines deletes;
    for (int i = 0; i < 256; ++i) {
      deletes.push_back("down 51 0");
      deletes.push_back("up 51 0");
    }
    return deletes;
  }());

  // 5000 characters are cut to 4096, each a down and an up.
  keys.typeText(std::string(5000, 'x'), 0);
  EXPECT_EQ(sink.events().size(), 2u * 4096);
  sink.clear();

  // One enormous character (a letter with 100,000 combining marks) stops at 8,192 units.
  std::string huge = "a";
  for (int i = 0; i < 100000; ++i)
    huge += "\xCC\x81";
  keys.typeText(huge, 0);
  // Each piece is counted twice, once for its down and once for its up.
  std::size_t units = 0;
  for (const auto& event : sink.events())
    units += event.unicode.size();
  EXPECT_EQ(units, 2u * KeyInjector::kMaxTextUnits);  // down and up of each piece
}

TEST_F(KeyInjectorTest, KeyPacketsFollowTheKeyboardAndAResetReleasesInOrder) {
  keys.handleKeyPacket({true, 0xE1, 1});  // left shift
  keys.handleKeyPacket({true, 0x04, 1});  // a
  EXPECT_EQ(keys.heldModifiers().modifiers(), 1);
  keys.handleKeyPacket({false, 0xE1, 0});
  EXPECT_EQ(keys.heldModifiers().modifiers(), 0);
  keys.handleKeyPacket({true, 0x65, 0});  // no key code: ignored entirely
  // Key a goes down with shift's flag; a has no up yet, so only shift's up is posted and a stays
  // in packetKeys.
  EXPECT_EQ(take(), (Lines{"down 56 20000", "down 0 20000", "up 56 0"}));
  EXPECT_EQ(keys.heldModifiers().packetKeys, (std::vector<std::uint16_t>{0x04}));
  // Releasing a here keeps it out of the reset below.
  keys.handleKeyPacket({false, 0x04, 0});

  // Command and "a" held through packets, "s" through a shortcut.
  keys.handleKeyPacket({true, 0xE3, 8});
  keys.handleKeyPacket({true, 0x04, 8});
  // The shortcut's shift bit 1 joins the packets' bit 8, giving 9.
  keys.handleKeyShortcut(shortcut(character("s"), 1, wire::KeyPhase::Down, true));
  EXPECT_EQ(keys.heldModifiers().modifiers(), 9);
  take();
  keys.releaseAll();
  // The shortcut key and its modifier come up first, then packet keys before packet modifiers,
  // with the flags shrinking as each modifier lifts.
  EXPECT_EQ(take(), (Lines{"up 1 20000", "up 56 0", "up 0 100000", "up 55 0"}));
  EXPECT_EQ(keys.heldModifiers().modifiers(), 0);
  EXPECT_TRUE(keys.heldModifiers().packetKeys.empty());
  loop.advanceBy(2s);  // the repeat went with the reset
  EXPECT_TRUE(sink.events().empty());
  // A second release with nothing held posts nothing.
  keys.releaseAll();
  EXPECT_TRUE(sink.events().empty());
}

TEST(HeldModifiersTest, ReleaseOrderPutsModifierKeysLast) {
  HeldModifiers held;
  held.packetKeys = {0xE0, 0x04, 0xE7, 0x05};
  // Ordinary keys come up latest-pressed first, then modifier keys, also latest first.
  EXPECT_EQ(held.releaseOrder(), (std::vector<std::uint16_t>{0x05, 0x04, 0xE7, 0xE0}));
  EXPECT_EQ(held.modifiers(), 2 | 8);
  // Bits for usages 0xE0 through 0xE7; both sides of each modifier share one bit, so 0xE0 and 0xE7
  // give 2 | 8.
  const std::uint8_t bits[] = {2, 1, 4, 8, 2, 1, 4, 8};
  for (std::uint16_t usage = 0xE0; usage <= 0xE7; ++usage)
    EXPECT_EQ(HeldModifiers::modifierBit(usage), bits[usage - 0xE0]);
}

}  // namespace
}  // namespace qel::host::input
