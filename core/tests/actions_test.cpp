#include "qel/actions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::actions {
namespace {

using profile::Profile;
using profile::ProfileAction;

ProfileAction action(std::string type) {
  ProfileAction a;
  a.action_type = std::move(type);
  return a;
}
ProfileAction qel(std::string name) {
  ProfileAction a = action("qel");
  a.qel = std::move(name);
  return a;
}
ProfileAction click(std::string button) {
  ProfileAction a = action("click");
  a.button = std::move(button);
  return a;
}

Profile pen_profile(std::optional<bool> follow_system) {
  Profile p;
  p.pen = profile::ProfilePen{};
  p.pen->follow_system = follow_system;
  return p;
}

TEST(Actions_Names, EveryValueRoundTripsThroughItsName) {
  const std::vector<std::string_view> slots = {
      "tap2",      "tap3",    "tap4",        "fingerPen1",  "fingerPen2", "fingerPen3",
      "doubleTap", "squeeze", "lowerButton", "upperButton", "eraserEnd"};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const auto slot = static_cast<ActionSlot>(i);
    EXPECT_EQ(action_slot_name(slot), slots[i]);
    EXPECT_EQ(action_slot_from_name(slots[i]), slot);
  }
  const std::vector<std::string_view> preferences = {"ignore",
                                                     "switchEraser",
                                                     "switchPrevious",
                                                     "showColorPalette",
                                                     "showInkAttributes",
                                                     "showContextualPalette",
                                                     "runSystemShortcut",
                                                     "unknown"};
  for (std::size_t i = 0; i < preferences.size(); ++i) {
    const auto preference = static_cast<PencilSystemPreference>(i);
    EXPECT_EQ(pencil_system_preference_name(preference), preferences[i]);
    EXPECT_EQ(pencil_system_preference_from_name(preferences[i]), preference);
  }
  EXPECT_EQ(pencil_gesture_from_name("squeeze"), PencilGesture::Squeeze);
  EXPECT_EQ(action_slot_from_name("Tap2"), std::nullopt);
  EXPECT_EQ(pencil_gesture_from_name("doubletap"), std::nullopt);
}

TEST(Actions_Default, EverySlot) {
  const std::vector<std::pair<ActionSlot, ProfileAction>> cases = {
      {ActionSlot::Tap2, qel("undo")},
      {ActionSlot::Tap3, qel("redo")},
      {ActionSlot::Tap4, qel("toggleControls")},
      {ActionSlot::FingerPen1, qel("eraserToggle")},
      {ActionSlot::FingerPen2, qel("hover")},
      {ActionSlot::FingerPen3, click("right")},
      {ActionSlot::DoubleTap, qel("eraserToggle")},
      {ActionSlot::Squeeze, click("right")},
      {ActionSlot::LowerButton, click("right")},
      {ActionSlot::UpperButton, click("middle")},
      {ActionSlot::EraserEnd, qel("eraserToggle")},
  };
  for (const auto& [slot, expected] : cases) {
    EXPECT_EQ(default_action(slot), expected) << action_slot_name(slot);
    EXPECT_EQ(effective_action(Profile{}, slot), expected) << action_slot_name(slot);
  }
}

TEST(Actions_Effective, StoredActionsWinWhateverTheirType) {
  Profile p;
  p.gestures = profile::ProfileGestures{};
  p.gestures->tap2 = action("none");
  p.gestures->finger_pen3 = action("teleport");
  p.pen = profile::ProfilePen{};
  p.pen->eraser_end = click("left");

  EXPECT_EQ(effective_action(p, ActionSlot::Tap2), action("none"));
  EXPECT_EQ(effective_action(p, ActionSlot::FingerPen3), action("teleport"));
  EXPECT_EQ(effective_action(p, ActionSlot::EraserEnd), click("left"));
  EXPECT_EQ(effective_action(p, ActionSlot::Tap3), qel("redo"));
  EXPECT_EQ(effective_action(p, ActionSlot::UpperButton), click("middle"));
}

TEST(Actions_Fingers, TapAndFingerPenByCount) {
  Profile p;
  p.gestures = profile::ProfileGestures{};
  p.gestures->tap3 = click("left");
  p.gestures->finger_pen3 = qel("keyboard");
  const std::vector<std::pair<std::uint8_t, ProfileAction>> taps = {
      {0, action("none")},        {1, action("none")}, {2, qel("undo")},      {3, click("left")},
      {4, qel("toggleControls")}, {5, action("none")}, {255, action("none")},
  };
  for (const auto& [fingers, expected] : taps) {
    EXPECT_EQ(tap_action(p, fingers), expected) << int{fingers};
  }
  const std::vector<std::pair<std::uint8_t, ProfileAction>> pens = {
      {0, action("none")},  {1, qel("eraserToggle")}, {2, qel("hover")},
      {3, qel("keyboard")}, {7, qel("keyboard")},     {255, qel("keyboard")},
  };
  for (const auto& [fingers, expected] : pens) {
    EXPECT_EQ(finger_pen_action(p, fingers), expected) << int{fingers};
  }
  EXPECT_EQ(finger_pen_action(Profile{}, 7), click("right"));
}

TEST(Actions_FollowsSystem, FalseOnlyWhenThePenSaysSo) {
  EXPECT_TRUE(follows_system(Profile{}));
  EXPECT_TRUE(follows_system(pen_profile(std::nullopt)));
  EXPECT_TRUE(follows_system(pen_profile(true)));
  EXPECT_FALSE(follows_system(pen_profile(false)));
}

TEST(Actions_Pencil, SystemSettingDecidesWhileFollowingIt) {
  Profile own = pen_profile(true);
  own.pen->double_tap = click("left");  // not consulted while following the system
  const std::vector<std::pair<PencilSystemPreference, PencilResponse>> cases = {
      {PencilSystemPreference::Ignore, Nothing{}},
      {PencilSystemPreference::SwitchEraser, EraserSwap{}},
      {PencilSystemPreference::SwitchPrevious, PreviousTool{}},
      {PencilSystemPreference::ShowColorPalette, Palette{}},
      {PencilSystemPreference::ShowInkAttributes, Palette{}},
      {PencilSystemPreference::ShowContextualPalette, Palette{}},
      {PencilSystemPreference::RunSystemShortcut, Nothing{}},
      {PencilSystemPreference::Unknown, Nothing{}},
  };
  for (const auto& [system, expected] : cases) {
    for (const PencilGesture gesture : {PencilGesture::DoubleTap, PencilGesture::Squeeze}) {
      EXPECT_EQ(pencil_gesture_response(Profile{}, gesture, system), expected)
          << pencil_system_preference_name(system);
      EXPECT_EQ(pencil_gesture_response(own, gesture, system), expected)
          << pencil_system_preference_name(system);
    }
  }
}

TEST(Actions_Pencil, ProfileActionDecidesByItsType) {
  ProfileAction shortcut = action("shortcut");
  shortcut.shortcut = profile::Shortcut{};
  ProfileAction qel_without_name = action("qel");
  const std::vector<std::pair<std::optional<ProfileAction>, PencilResponse>> cases = {
      {std::nullopt, EraserSwap{}},  // the default double tap toggles the eraser
      {shortcut, Perform{shortcut}},
      {action("text"), Perform{action("text")}},
      {click("right"), Perform{click("right")}},
      {action("hold"), Perform{action("hold")}},
      {qel_without_name, Nothing{}},
      {qel("eraserToggle"), EraserSwap{}},
      {qel("previousTool"), PreviousTool{}},
      {qel("hover"), Nothing{}},
      {qel("keyboard"), Perform{qel("keyboard")}},
      {qel("undo"), Perform{qel("undo")}},
      {qel("summonDragon"), Perform{qel("summonDragon")}},
      {action("none"), Nothing{}},
      {action("Shortcut"), Nothing{}},
      {action(""), Nothing{}},
  };
  for (const auto& [stored, expected] : cases) {
    Profile p = pen_profile(false);
    p.pen->double_tap = stored;
    EXPECT_EQ(
        pencil_gesture_response(p, PencilGesture::DoubleTap, PencilSystemPreference::SwitchEraser),
        expected)
        << (stored ? stored->action_type : "(default)");
  }
  // The default squeeze is a right click.
  EXPECT_EQ(pencil_gesture_response(pen_profile(false), PencilGesture::Squeeze,
                                    PencilSystemPreference::Ignore),
            PencilResponse(Perform{click("right")}));
}

TEST(Actions_ToValue, PencilResponses) {
  EXPECT_EQ(json::to_compact_text(to_value(EraserSwap{})), R"({"type":"eraserSwap"})");
  EXPECT_EQ(json::to_compact_text(to_value(Nothing{})), R"({"type":"nothing"})");
  EXPECT_EQ(json::to_compact_text(to_value(Perform{click("right")})),
            R"({"action":{"button":"right","type":"click"},"type":"perform"})");
}

}  // namespace
}  // namespace qel::actions
