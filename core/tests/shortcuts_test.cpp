#include "qel/shortcuts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qel::shortcuts {
namespace {

using modifiers::HostOs;
using wire::KeyPhase;
using wire::KeyShortcutMessage;
using wire::KeySpec;

KeySpec char_and_hid(std::string character, std::uint16_t hid) {
  KeySpec key;
  key.character = std::move(character);
  key.hid = hid;
  return key;
}

KeyShortcutMessage tap(KeySpec key, std::uint8_t modifiers) {
  return KeyShortcutMessage{std::move(key), modifiers, KeyPhase::Tap, false};
}

profile::Profile profile_with_redo(std::string app_key, std::string character,
                                   std::uint8_t stored) {
  profile::Profile p;
  p.app_key = std::move(app_key);
  profile::Shortcut redo;
  redo.key.character = std::move(character);
  redo.modifiers = stored;
  p.fallbacks = profile::Fallbacks{};
  p.fallbacks->redo = redo;
  return p;
}

profile::Profile profile_for(std::string app_key) {
  profile::Profile p;
  p.app_key = std::move(app_key);
  return p;
}

TEST(Shortcuts_Undo, PerHost_ZAtItsUsPositionWithThePrimaryModifier) {
  EXPECT_EQ(undo_shortcut(HostOs::Mac), tap(char_and_hid("z", 0x1D), 8));
  EXPECT_EQ(undo_shortcut(HostOs::Windows), tap(char_and_hid("z", 0x1D), 2));
}

TEST(Shortcuts_Redo, ByHostApplicationAndProfile) {
  struct Case {
    const char* name;
    std::string app_key;
    HostOs host;
    std::optional<profile::Profile> profile;
    KeyShortcutMessage expected;
  };
  const std::vector<Case> cases = {
      {"mac default", "com.example.paint", HostOs::Mac, std::nullopt,
       tap(char_and_hid("z", 0x1D), 9)},
      {"windows default", "notepad.exe", HostOs::Windows, std::nullopt,
       tap(char_and_hid("y", 0x1C), 2)},
      {"windows listed app by path", R"(C:\Program Files\Krita (x64)\bin\krita.exe)",
       HostOs::Windows, std::nullopt, tap(char_and_hid("z", 0x1D), 3)},
      {"listed app on a mac", "krita.exe", HostOs::Mac, std::nullopt,
       tap(char_and_hid("z", 0x1D), 9)},
      {"catch-all profile's redo ignored", "com.example.paint", HostOs::Mac,
       profile_with_redo("*", "y", 8), tap(char_and_hid("z", 0x1D), 9)},
      {"catch-all with white space ignored", "notepad.exe", HostOs::Windows,
       profile_with_redo(" *\t", "r", 8), tap(char_and_hid("y", 0x1C), 2)},
      {"own redo on a mac", "com.example.paint", HostOs::Mac,
       profile_with_redo("com.example.paint", "y", 8), tap(KeySpec{"y", {}, {}, {}}, 8)},
      {"own redo on windows", "paint.exe", HostOs::Windows, profile_with_redo("paint.exe", "y", 8),
       tap(KeySpec{"y", {}, {}, {}}, 2)},
      {"profile without fallbacks", "krita.exe", HostOs::Windows, profile_for("krita.exe"),
       tap(char_and_hid("z", 0x1D), 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redo_shortcut(c.app_key, c.host, c.profile), c.expected) << c.name;
  }
}

TEST(Shortcuts_UsesCtrlShiftZRedo, NormalisedExecutableNamesMatchExactly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"(C:\Program Files\Krita (x64)\bin\krita.exe)", true},
      {"KRITA.EXE", true},
      {"Adobe Premiere Pro.exe", true},
      {"  photoshop  ", true},
      {"photo", true},
      {"photoshop2", false},
      {"notepad.exe", false},
      {".exe", false},
      {"", false},
      {"krita.exe.exe", false},
  };
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(uses_ctrl_shift_z_redo(key), expected) << key;
  }
}

TEST(Shortcuts_Resolve, HostEntryAndModifiersForEachHost) {
  profile::Shortcut shortcut;
  shortcut.key.character = "+";
  shortcut.key.hid = 0x2E;
  shortcut.key.extra = R"({"future":1})";
  shortcut.modifiers = 8 | 16 | 32;  // command, platform key and a bit nobody knows

  KeySpec shared = shortcut.key;
  EXPECT_EQ(resolve_shortcut(shortcut, HostOs::Mac), tap(shared, 8));
  EXPECT_EQ(resolve_shortcut(shortcut, HostOs::Windows), tap(shared, 2 | 8));

  profile::HostShortcut windows;
  windows.key.named = "f5";
  windows.modifiers = 1 | 8;
  shortcut.hosts = profile::HostShortcuts{};
  shortcut.hosts->windows = windows;
  EXPECT_EQ(resolve_shortcut(shortcut, HostOs::Windows), tap(windows.key, 1 | 2));
  EXPECT_EQ(resolve_shortcut(shortcut, HostOs::Mac), tap(shared, 8));
}

TEST(Shortcuts_IsClosingCombination, ByHostCharacterAndPosition) {
  struct Case {
    std::optional<std::string> character;
    std::uint16_t hid;
    std::uint8_t modifiers;
    HostOs host;
    bool expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 26, 8, HostOs::Mac, true},      // ⌘W by position
      {"w", 5, 8, HostOs::Mac, true},                // the character decides over the position
      {"W", 5, 8, HostOs::Mac, true},                // in either case
      {"b", 26, 8, HostOs::Mac, false},              // W's position typing another letter
      {std::nullopt, 20, 1 | 8, HostOs::Mac, true},  // ⇧⌘Q
      {"q", 20, 4 | 8, HostOs::Mac, true},           // ⌥⌘Q
      {"w", 26, 2, HostOs::Mac, false},              // control is no command on a Mac
      {"", 26, 8, HostOs::Mac, false},               // an empty character is no W
      {"ww", 26, 8, HostOs::Mac, false},
      {std::nullopt, 61, 4, HostOs::Windows, true},   // Alt+F4
      {"x", 61, 2, HostOs::Windows, true},            // Ctrl+F4, whatever the character
      {std::nullopt, 26, 2, HostOs::Windows, true},   // Ctrl+W
      {"q", 5, 2, HostOs::Windows, true},             // Ctrl+Q
      {std::nullopt, 26, 4, HostOs::Windows, false},  // Alt+W
      {std::nullopt, 20, 8, HostOs::Windows, false},  // Win+Q
      {std::nullopt, 61, 8, HostOs::Windows, false},  // Win+F4
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> character =
        c.character ? std::optional<std::string_view>(*c.character) : std::nullopt;
    EXPECT_EQ(is_closing_combination(character, c.hid, c.modifiers, c.host), c.expected)
        << (c.character ? *c.character : "(none)") << " hid " << c.hid << " modifiers "
        << int{c.modifiers} << " " << modifiers::host_os_name(c.host);
  }
}

TEST(Shortcuts_Guard, DecisionsByKeyLayoutPhaseAndHost) {
  const auto notice = [](std::string character, std::string layout) {
    return wire::ServerNotice::make(
        "key.unavailable", {{"char", std::move(character)}, {"layout", std::move(layout)}});
  };
  const auto message = [](KeySpec key, KeyPhase phase) {
    return KeyShortcutMessage{std::move(key), 8, phase, false};
  };
  KeySpec named_escape;
  named_escape.named = "escape";
  KeySpec bare_hid;
  bare_hid.hid = 41;
  KeySpec unknown_named = bare_hid;
  unknown_named.named = "warpDrive";
  KeySpec empty_char = bare_hid;
  empty_char.character = "";
  KeySpec cyrillic_without_hid;
  cyrillic_without_hid.character = "ж";

  const ShortcutResolution found{true, std::nullopt, 8};
  const ShortcutResolution types_w{false, "w", 8};
  const ShortcutResolution types_a{false, "a", 8};
  const ShortcutResolution unknown_types{false, std::nullopt, 8};
  const ShortcutResolution alt{false, "é", 4};

  struct Case {
    const char* name;
    KeyShortcutMessage message;
    ShortcutResolution resolution;
    HostOs host;
    GuardDecision expected;
  };
  const std::vector<Case> cases = {
      {"named key posts by name",
       message(named_escape, KeyPhase::Tap),
       types_w,
       HostOs::Mac,
       {true, false, std::nullopt}},
      {"bare hid posts its position",
       message(bare_hid, KeyPhase::Tap),
       types_w,
       HostOs::Mac,
       {true, true, std::nullopt}},
      {"unknown name with hid posts the position",
       message(unknown_named, KeyPhase::Down),
       types_w,
       HostOs::Mac,
       {true, true, std::nullopt}},
      {"empty character counts as none",
       message(empty_char, KeyPhase::Tap),
       types_w,
       HostOs::Mac,
       {true, true, std::nullopt}},
      {"found on the layout",
       message(char_and_hid("ж", 26), KeyPhase::Down),
       found,
       HostOs::Mac,
       {true, false, std::nullopt}},
      {"fallback would close the window",
       message(char_and_hid("ж", 26), KeyPhase::Down),
       types_w,
       HostOs::Mac,
       {false, false, notice("ж", "Russian")}},
      {"its key-up still goes through",
       message(char_and_hid("ж", 26), KeyPhase::Up),
       types_w,
       HostOs::Mac,
       {true, true, std::nullopt}},
      {"position decides without fallback text",
       message(char_and_hid("ж", 26), KeyPhase::Tap),
       unknown_types,
       HostOs::Mac,
       {false, false, notice("ж", "Russian")}},
      {"harmless fallback is posted",
       message(char_and_hid("ж", 26), KeyPhase::Tap),
       types_a,
       HostOs::Mac,
       {true, true, std::nullopt}},
      {"no hid, tap",
       message(cyrillic_without_hid, KeyPhase::Tap),
       types_a,
       HostOs::Mac,
       {false, false, notice("ж", "Russian")}},
      {"no hid, up",
       message(cyrillic_without_hid, KeyPhase::Up),
       types_a,
       HostOs::Mac,
       {false, false, notice("ж", "Russian")}},
      {"Alt+F4 on windows",
       message(char_and_hid("ж", 61), KeyPhase::Down),
       alt,
       HostOs::Windows,
       {false, false, notice("ж", "Russian")}},
      {"same keys on a mac",
       message(char_and_hid("ж", 61), KeyPhase::Down),
       alt,
       HostOs::Mac,
       {true, true, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guard_shortcut(c.message, c.resolution, c.host, "Russian"), c.expected) << c.name;
  }
}

TEST(Shortcuts_ReadResolution, StrictMembersAndTheirFailures) {
  const auto read = [](std::string_view text) {
    return json::decode_strict<&read_shortcut_resolution>(text);
  };
  EXPECT_EQ(read(R"({"foundOnLayout":false,"fallbackTypes":"w","modifiers":9,"other":[1]})"),
            (ShortcutResolution{false, "w", 9}));
  EXPECT_EQ(read(R"({"foundOnLayout":true,"fallbackTypes":null,"modifiers":0})"),
            (ShortcutResolution{true, std::nullopt, 0}));

  const std::vector<std::pair<std::string_view, std::string>> refused = {
      {R"({"foundOnLayout":true})", "missing field `modifiers`"},
      {R"({})", "missing field `foundOnLayout`"},
      {R"({"foundOnLayout":1,"modifiers":0})", "invalid type: integer `1`, expected a boolean"},
      {R"({"foundOnLayout":true,"modifiers":256})", "invalid value: integer `256`, expected u8"},
      {R"({"fallbackTypes":3,"foundOnLayout":true,"modifiers":300})",
       "invalid type: integer `3`, expected a string"},
      {R"("resolution")", "invalid type: string \"resolution\", expected an object"},
  };
  for (const auto& [text, failure] : refused) {
    const auto result = read(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().text(), failure) << text;
  }
}

TEST(Shortcuts_ToValue, GuardDecisionWritesNullNotice) {
  EXPECT_EQ(json::to_compact_text(to_value(GuardDecision{true, false, std::nullopt})),
            R"({"notice":null,"post":true,"useHid":false})");
  const GuardDecision refused{
      false, false, wire::ServerNotice::make("key.unavailable", {{"char", "ж"}, {"layout", "R"}})};
  EXPECT_EQ(json::to_compact_text(to_value(refused)),
            R"({"notice":{"code":"key.unavailable","params":{"char":"ж","layout":"R"}},)"
            R"("post":false,"useHid":false})");
}

}  // namespace
}  // namespace qel::shortcuts
