// Keys, shortcuts and actions as labels, and what this computer receives for a key press on real
// keyboard layouts (compiled from the machine's xkeyboard-config data, no display needed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/x11/XkbLayouts.hpp"
#include "profiles/ActionChoices.hpp"
#include "profiles/KeyLabels.hpp"

namespace qel::host::profiles {
namespace {

// Sets only the key name, so a test can show what a name alone produces while the character and
// HID usage stay at their defaults.
wire::KeySpec named(std::string name) {
  wire::KeySpec key;
  key.named = std::move(name);
  return key;
}

// Sets only the HID usage, leaving the name and character empty, so the label has to come from the
// usage number.
wire::KeySpec hidOnly(std::uint16_t hid) {
  wire::KeySpec key;
  key.hid = hid;
  return key;
}

// Builds the key press message that keyOnMac takes, pairing a key description with a modifier bit
// mask.
wire::KeyShortcutMessage press(wire::KeySpec key, std::uint8_t modifiers) {
  wire::KeyShortcutMessage message;
  message.key = std::move(key);
  message.modifiers = modifiers;
  return message;
}

// Leaves the per-host overrides unset, so the shortcut is shared by every computer until a test
// fills in hosts.
profile::Shortcut shortcut(wire::KeySpec key, std::uint8_t modifiers) {
  profile::Shortcut made;
  made.key = std::move(key);
  made.modifiers = modifiers;
  return made;
}

// Starts from the default shortcut action and replaces its shortcut, so each case controls the
// exact key and modifiers.
profile::ProfileAction shortcutAction(wire::KeySpec key, std::uint8_t modifiers) {
  auto action = makeAction(ProfileActionChoice::shortcut, std::nullopt);
  action.shortcut = shortcut(std::move(key), modifiers);
  return action;
}

// Single characters come out upper-cased ("é" becomes "É") and a space becomes "Space". A usage
// with no table entry reads "key N", and a spec with nothing set reads "?".
TEST(KeyLabels, NamedKeysAndKeySpecs) {
  struct Case {
    wire::KeySpec key;
    QString label;
  };
  const std::vector<Case> cases = {
      {named("escape"), "Esc"},
      {named("pageDown"), "Page Down"},
      {named("space"), "Space"},
      {named("f13"), "F13"},
      {named("keypad7"), "Keypad 7"},
      {named("keypadMinus"), "Keypad -"},
      {named("keypadDivide"), "Keypad /"},
      {named("keypadEnter"), "Keypad Enter"},
      {named("help"), "Insert"},
      {named("menu"), "Menu"},
      {named("insert"), "Insert"},
      {profile::key_spec_with_char("a"), "A"},
      {profile::key_spec_with_char("é"), "É"},
      {profile::key_spec_with_char(" "), "Space"},
      {profile::key_spec_with_char_and_hid(";", 51), ";"},
      {hidOnly(4), "A"},
      {hidOnly(200), "key 200"},  // a usage the key-name table does not know
      {wire::KeySpec{}, "?"},
      // An unknown name falls through to what else the key description holds.
      {[] {
         // The name alone gives no label, so the expected "Esc" can only come from HID usage 41.
         auto key = named("hyperKey");
         key.hid = 41;
         return key;
       }(),
       "Esc"},
  };
  // Both fields are optional, so value_or("") lets the failure message name the case whichever of
  // the two the key carries.
  for (const auto& c : cases)
    EXPECT_EQ(keySpecLabel(c.key), c.label)
        << c.key.named.value_or("") << c.key.character.value_or("");
}

// On the Windows label the command modifier reads Ctrl. perHostShortcutText gives nothing while no
// per-host override exists.
TEST(KeyLabels, ShortcutsPerComputer) {
  const auto shared = shortcut(profile::key_spec_with_char_and_hid("z", 29),
                               modifiers::kCommand | modifiers::kShift);
  EXPECT_EQ(windowsShortcutLabel(shared), "Ctrl+Shift+Z");
  EXPECT_EQ(perHostShortcutText(shared), std::nullopt);
  EXPECT_EQ(windowsShortcutLabel(shortcut(named("f5"), 0)), "F5");

  auto perHost = shared;
  // Both hosts and its windows entry are optional, so each is emplaced before the override's key
  // and modifiers are written.
  perHost.hosts.emplace();
  perHost.hosts->windows.emplace();
  perHost.hosts->windows->key = profile::key_spec_with_char_and_hid("y", 28);
  perHost.hosts->windows->modifiers = modifiers::kCommand;
  // Once an override exists, the text lists this computer's shared shortcut first and the Windows
  // one after it.
  EXPECT_EQ(perHostShortcutText(perHost), "This computer: Ctrl+Shift+Z / Windows: Ctrl+Y");
}

// Actions whose fields are left unset still get a label: a shortcut type with no shortcut, an
// empty text and a hold with no modifiers. An unrecognised type falls back to "No Action".
TEST(KeyLabels, PickerLabelsByActionType) {
  profile::ProfileAction hold = makeAction(ProfileActionChoice::hold, std::nullopt);
  hold.modifiers = modifiers::kControl | modifiers::kShift;
  profile::ProfileAction holdNothing = hold;
  holdNothing.modifiers.reset();
  profile::ProfileAction text = makeAction(ProfileActionChoice::text, std::nullopt);
  text.text = "hello";
  profile::ProfileAction bareShortcut;
  bareShortcut.action_type = "shortcut";
  profile::ProfileAction unknownType;
  unknownType.action_type = "launchRocket";

  struct Case {
    profile::ProfileAction action;
    QString label;
  };
  const std::vector<Case> cases = {
      {shortcutAction(profile::key_spec_with_char_and_hid("s", 22),
                      modifiers::kCommand | modifiers::kOption),
       "Ctrl+Alt+S"},
      {bareShortcut, "Keyboard Shortcut"},
      {text, "“hello”"},
      {makeAction(ProfileActionChoice::text, std::nullopt), "“”"},
      {hold, "Hold Shift+Super"},
      {holdNothing, "Hold "},
      {makeAction(ProfileActionChoice::undo, std::nullopt), "Ctrl+Z"},
      {makeAction(ProfileActionChoice::redo, std::nullopt), "Ctrl+Shift+Z"},
      {makeAction(ProfileActionChoice::rightClick, std::nullopt), "Right Click"},
      {makeAction(ProfileActionChoice::keyboard, std::nullopt), "Show Keyboard"},
      {unknownType, "No Action"},
  };
  // The application id and the second argument are the same for every case, so only the action
  // decides the label here.
  for (const auto& c : cases)
    EXPECT_EQ(actionPickerLabel("com.example.paint", std::nullopt, c.action), c.label)
        << c.action.action_type;
}

// With both layout pointers null, only effects that need no layout can be described. A named key
// is one of these, and so are clicks, holds and actions that stay on the tablet.
TEST(KeyLabels, EffectsThatNeedNoLayout) {
  profile::ProfileAction holdNothing = makeAction(ProfileActionChoice::hold, std::nullopt);
  holdNothing.modifiers.reset();
  profile::ProfileAction bareShortcut;
  bareShortcut.action_type = "shortcut";
  // The click effect follows the action choice, so an unrecognised button string still reads as
  // the left mouse button.
  profile::ProfileAction oddClick = makeAction(ProfileActionChoice::leftClick, std::nullopt);
  oddClick.button = "thumb";

  struct Case {
    profile::ProfileAction action;
    QString text;
  };
  const std::vector<Case> cases = {
      {makeAction(ProfileActionChoice::text, std::nullopt), "Types the text as characters"},
      {makeAction(ProfileActionChoice::rightClick, std::nullopt), "Right mouse button"},
      {makeAction(ProfileActionChoice::middleClick, std::nullopt), "Middle mouse button"},
      {oddClick, "Left mouse button"},
      {makeAction(ProfileActionChoice::hold, std::nullopt), "Holds Alt while pressed"},
      {holdNothing, "Holds  while pressed"},
      {makeAction(ProfileActionChoice::none, std::nullopt), "Nothing"},
      {makeAction(ProfileActionChoice::keyboard, std::nullopt), "Handled on the tablet"},
      {bareShortcut, "Handled on the tablet"},
      // A named key needs no layout.
      {shortcutAction(named("f5"), modifiers::kCommand), "Ctrl+F5 key"},
      {shortcutAction(named("escape"), 0), "Esc key"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(actionEffectText("com.example.paint", std::nullopt, nullptr, nullptr, c.action),
              c.text)
        << c.action.action_type;
  EXPECT_EQ(usLabel(13), "W");           // the key code of the US W position
  EXPECT_EQ(usLabel(36), std::nullopt);  // Return types no printing character
}

// The fixture compiles real layouts from the machine's xkeyboard-config data through XkbLayouts.
class LayoutLabels : public ::testing::Test {
 protected:
  input::KeyboardLayoutMap map(const std::string& id) {
    const auto info = xkb.find(id);
    const auto texts = xkb.translate(id);
    // A missing layout or translation is recorded as a failure, and an empty map is returned so
    // the rest of the test still runs.
    EXPECT_TRUE(info && texts) << id;
    if (!info || !texts)
      return {};
    return input::KeyboardLayoutMap::build(*info, *texts);
  }
  linux_x11::XkbLayouts xkb;
};

// keyOnMac takes the press, the current layout and an ASCII-capable layout. It answers with a key
// and modifiers, a key at its US position, or Unavailable.
TEST_F(LayoutLabels, WhereAKeyPressLandsOnRealLayouts) {
  const auto us = map("xkb:us");
  const auto fr = map("xkb:fr");
  const auto ru = map("xkb:ru");
  const auto undo = press(profile::key_spec_with_char_and_hid("z", 29), modifiers::kCommand);
  using Key = KeyOnMac::Key;

  // Command-Z (Ctrl+Z here) on a French layout: Z sits where a US keyboard has W.
  const auto french = keyOnMac(undo, &fr, &fr);
  // The third field names the US position only when it differs from the key's own label. On the US
  // layout it is std::nullopt.
  EXPECT_EQ(french, (KeyOnMac{Key{modifiers::kCommand, "Z", QString("W")}}));
  EXPECT_EQ(french.text(), "Ctrl+Z key (US W position)");
  EXPECT_EQ(keyOnMac(undo, &us, &us), (KeyOnMac{Key{modifiers::kCommand, "Z", std::nullopt}}));
  EXPECT_EQ(keyOnMac(undo, &us, &us).text(), "Ctrl+Z key");

  // A character the current layout lacks but the ASCII-capable one has.
  const auto plainZ = press(profile::key_spec_with_char("z"), 0);
  // The Russian layout has no "z", so the key is looked up on the ASCII-capable US layout passed
  // third.
  EXPECT_EQ(keyOnMac(plainZ, &ru, &us), (KeyOnMac{Key{0, "Z", std::nullopt}}));
  EXPECT_EQ(keyOnMac(plainZ, &ru, &us).text(), "Z key");
  // A character that needs Shift on the layout gets it in the label.
  const auto colon = keyOnMac(press(profile::key_spec_with_char(":"), 0), &us, &us);
  // The Shift that ":" needs on the US layout is added to the modifiers the press asked for, which
  // were none.
  EXPECT_EQ(colon, (KeyOnMac{Key{modifiers::kShift, ";", std::nullopt}}));
  EXPECT_EQ(colon.text(), "Shift+; key");

  // No layout has the character: the key at its US position, which the guard lets through.
  const auto umlaut = keyOnMac(press(profile::key_spec_with_char_and_hid("ü", 47), 8), &us, &us);
  // The result keeps the press's modifiers and names only the US key position, because no layout
  // types "ü".
  EXPECT_EQ(umlaut, (KeyOnMac{KeyOnMac::UsPosition{modifiers::kCommand, "["}}));
  EXPECT_EQ(umlaut.text(), "Not on this keyboard: Ctrl + the key at the US [ position");
  EXPECT_EQ(keyOnMac(press(profile::key_spec_with_char_and_hid("ü", 47), 0), &us, &us).text(),
            "Not on this keyboard: the key at the US [ position");

  // ...unless that key would close a window: nothing is sent.
  const auto closing = keyOnMac(press(profile::key_spec_with_char_and_hid("ω", 26), 8), &us, &us);
  // The character is upper-cased in the result, and no key or position is offered.
  EXPECT_EQ(closing, (KeyOnMac{KeyOnMac::Unavailable{"Ω"}}));
  EXPECT_EQ(closing.text(), "“Ω” isn’t on this keyboard: nothing is sent");
  // Without any layout and without a US position either.
  EXPECT_EQ(keyOnMac(press(profile::key_spec_with_char("ω"), 0), nullptr, nullptr).text(),
            "“Ω” isn’t on this keyboard: nothing is sent");

  // The tablet's undo is command-Z, Ctrl+Z here, with its effect on the layout.
  const auto tabletUndo = makeAction(ProfileActionChoice::undo, std::nullopt);
  EXPECT_EQ(actionPickerLabel("com.example.paint", std::nullopt, tabletUndo), "Ctrl+Z");
  // Given the French layouts, the tablet's undo is described the same way as the Ctrl+Z press
  // traced above, with its US W position.
  EXPECT_EQ(actionEffectText("com.example.paint", std::nullopt, &fr, &fr, tabletUndo),
            "Ctrl+Z key (US W position)");
}

}  // namespace
}  // namespace qel::host::profiles
