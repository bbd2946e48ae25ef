// The named action choices: how every stored action reads as a choice, what each choice makes,
// that picking an action's own choice keeps it whole, and writing a slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiles/ActionChoices.hpp"

namespace qel::host::profiles {
namespace {

using Choice = ProfileActionChoice;

// Builds a stored action with only its type, button and qel name set, leaving every other field at
// its default. Comparing a makeAction result with it therefore also checks that nothing else was
// filled in.
profile::ProfileAction action(std::string type, std::optional<std::string> button = {},
                              std::optional<std::string> qel = {}) {
  profile::ProfileAction made;
  made.action_type = std::move(type);
  made.button = std::move(button);
  made.qel = std::move(qel);
  return made;
}

// The table pins down how actionChoice reads each stored action. A click with no button, or with a
// button it does not know, reads as leftClick. A qel action with no name or an unknown name reads
// as none, and so does an unknown or empty type.
TEST(ActionChoices, StoredActionsReadAsTheirChoice) {
  struct Case {
    profile::ProfileAction action;
    Choice choice;
  };
  const std::vector<Case> cases = {
      {action("shortcut"), Choice::shortcut},
      {action("text"), Choice::text},
      {action("hold"), Choice::hold},
      {action("none"), Choice::none},
      {action("click"), Choice::leftClick},
      {action("click", "left"), Choice::leftClick},
      {action("click", "right"), Choice::rightClick},
      {action("click", "middle"), Choice::middleClick},
      {action("click", "thumb"), Choice::leftClick},  // a button this version does not know
      {action("qel"), Choice::none},                  // no tablet action at all
      {action("qel", {}, "undo"), Choice::undo},
      {action("qel", {}, "redo"), Choice::redo},
      {action("qel", {}, "eraserToggle"), Choice::eraserToggle},
      {action("qel", {}, "previousTool"), Choice::previousTool},
      {action("qel", {}, "hover"), Choice::hover},
      {action("qel", {}, "toggleControls"), Choice::toggleControls},
      {action("qel", {}, "keyboard"), Choice::keyboard},
      {action("qel", {}, "fit"), Choice::fit},
      {action("qel", {}, "zoomViewReset"), Choice::zoomViewReset},
      {action("qel", {}, "teleport"), Choice::none},
      {action("launchRocket"), Choice::none},
      {action(""), Choice::none},
  };
  // The message prints the type, button and qel name, with "-" for an absent one, so a failing row
  // can be told apart from the rest.
  for (const auto& c : cases)
    EXPECT_EQ(actionChoice(c.action), c.choice)
        << c.action.action_type << " " << c.action.button.value_or("-") << " "
        << c.action.qel.value_or("-");
}

// The round trip is checked for every choice. makeAction with no current action gives one that
// reads back as the same choice and carries no extra. The raw value parses back to the choice, and
// the title is not empty.
TEST(ActionChoices, EachChoiceMakesAnActionThatReadsAsItself) {
  for (const auto choice : allActionChoices()) {
    const auto made = makeAction(choice, std::nullopt);
    EXPECT_EQ(actionChoice(made), choice) << rawValue(choice);
    EXPECT_FALSE(made.extra);
    EXPECT_EQ(actionChoiceFromRaw(rawValue(choice)), choice);
    EXPECT_FALSE(title(choice).isEmpty());
  }
  // Raw parsing is exact, so a capitalised raw value gives nullopt.
  EXPECT_EQ(actionChoiceFromRaw("Click"), std::nullopt);

  // A text action carries no shortcut, so picking shortcut from it builds the default shortcut.
  // The fields asserted below are fixed values, and hosts is left unset.
  const auto shortcut = makeAction(Choice::shortcut, action("text"));
  ASSERT_TRUE(shortcut.shortcut);
  EXPECT_EQ(shortcut.shortcut->key.character, "z");
  EXPECT_EQ(shortcut.shortcut->key.hid, 29);
  EXPECT_EQ(shortcut.shortcut->modifiers, 8);
  EXPECT_FALSE(shortcut.shortcut->hosts);
  // The other choices' defaults are checked here: hold gets modifiers 4, text gets an empty
  // string, and the click and qel choices get the plain stored form.
  EXPECT_EQ(makeAction(Choice::hold, std::nullopt).modifiers, 4);
  EXPECT_EQ(makeAction(Choice::text, std::nullopt).text, "");
  EXPECT_EQ(makeAction(Choice::rightClick, std::nullopt), action("click", std::string("right")));
  EXPECT_EQ(makeAction(Choice::fit, std::nullopt), action("qel", {}, std::string("fit")));
  EXPECT_EQ(makeAction(Choice::none, std::nullopt), action("none"));
}

// Picking the choice an action already reads as returns it unchanged, including its modifiers and
// the unknown JSON kept in extra.
TEST(ActionChoices, PickingTheChoiceAnActionHasKeepsItWhole) {
  auto held = action("hold");
  held.modifiers = 3;  // ⌃⇧
  held.extra = R"({"future":1})";
  EXPECT_EQ(makeAction(Choice::hold, held), held);

  // A "thumb" click reads as leftClick, so picking leftClick keeps the unknown button. Any other
  // choice rebuilds the action from nothing.
  auto unknownButton = action("click", std::string("thumb"));
  EXPECT_EQ(makeAction(Choice::leftClick, unknownButton), unknownButton);
  // Another choice replaces it.
  EXPECT_EQ(makeAction(Choice::rightClick, unknownButton), action("click", std::string("right")));
}

// The gesture list has 14 entries, without text or hover, from none to fit. The held list is
// compared in full, order included.
TEST(ActionChoices, TheSlotEditorsOfferFixedLists) {
  const std::vector<Choice> gestures(gestureChoices().begin(), gestureChoices().end());
  ASSERT_EQ(gestures.size(), 14u);
  EXPECT_EQ(std::ranges::count(gestures, Choice::text), 0);
  EXPECT_EQ(std::ranges::count(gestures, Choice::hover), 0);
  EXPECT_EQ(gestures.front(), Choice::none);
  EXPECT_EQ(gestures.back(), Choice::fit);

  const std::vector<Choice> held(heldChoices().begin(), heldChoices().end());
  EXPECT_EQ(held,
            (std::vector<Choice>{Choice::none, Choice::eraserToggle, Choice::hover,
                                 Choice::rightClick, Choice::middleClick, Choice::leftClick,
                                 Choice::hold, Choice::shortcut, Choice::undo, Choice::redo}));
}

// The kinds come in a fixed order of five raw values, each of which parses back. "none" is a
// choice but not a kind.
TEST(ActionChoices, KindsAndSlotTitles) {
  std::vector<std::string_view> raws;
  for (const auto kind : allActionKinds()) {
    raws.push_back(rawValue(kind));
    EXPECT_EQ(actionKindFromRaw(rawValue(kind)), kind);
  }
  EXPECT_EQ(raws, (std::vector<std::string_view>{"shortcut", "text", "click", "hold", "qel"}));
  EXPECT_EQ(title(ProfileActionKind::qel), "Qel action");
  EXPECT_EQ(actionKindFromRaw("none"), std::nullopt);
  EXPECT_EQ(title(actions::ActionSlot::FingerPen2), "2 fingers + pen");
  EXPECT_EQ(title(actions::ActionSlot::EraserEnd), "Eraser end");
}

// setAction creates only the part of the profile that the slot lives in. An upper-button write
// makes pen and leaves gestures unset, and the pen equals a default pen with just upper_button
// filled.
TEST(ActionChoices, WritingASlotCreatesOnlyWhatItNeeds) {
  profile::Profile profile;
  const auto undo = makeAction(Choice::undo, std::nullopt);
  setAction(profile, undo, actions::ActionSlot::UpperButton);
  ASSERT_TRUE(profile.pen);
  EXPECT_FALSE(profile.gestures);
  profile::ProfilePen onlyUpper;
  onlyUpper.upper_button = undo;
  EXPECT_EQ(*profile.pen, onlyUpper);

  // The slot's default is stored explicitly all the same.
  const auto fallback = actions::default_action(actions::ActionSlot::Tap2);
  // Writing the slot's own default value still creates gestures and stores it there.
  setAction(profile, fallback, actions::ActionSlot::Tap2);
  ASSERT_TRUE(profile.gestures);
  EXPECT_EQ(profile.gestures->tap2, fallback);
  // The earlier pen write is unaffected by the gesture write.
  EXPECT_EQ(actions::effective_action(profile, actions::ActionSlot::UpperButton), undo);

  // Every slot lands where the core reads it.
  for (std::uint8_t raw = 0; raw <= static_cast<std::uint8_t>(actions::ActionSlot::EraserEnd);
       ++raw) {
    const auto slot = static_cast<actions::ActionSlot>(raw);
    profile::Profile empty;
    const auto fit = makeAction(Choice::fit, std::nullopt);
    setAction(empty, fit, slot);
    EXPECT_EQ(actions::effective_action(empty, slot), fit) << actions::action_slot_name(slot);
  }
}

}  // namespace
}  // namespace qel::host::profiles
