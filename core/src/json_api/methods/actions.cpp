// What a profile's taps, finger-and-pen combinations, pen controls and pencil gestures do.
#include "qel/actions.hpp"
#include "method.hpp"
#include "qel/profile.hpp"

namespace qel::json_api {
namespace {

using Profile = Read<&profile::read_profile, "profile object">;
using Slot = Read<&actions::read_action_slot,
                  "`\"tap2\"`, `\"tap3\"`, `\"tap4\"`, `\"fingerPen1\"` ... `\"fingerPen3\"`, "
                  "`\"doubleTap\"`, `\"squeeze\"`, `\"lowerButton\"`, `\"upperButton\"` or "
                  "`\"eraserEnd\"`">;
using Gesture = Read<&actions::read_pencil_gesture, "`\"doubleTap\"` or `\"squeeze\"`">;
using System = Read<&actions::read_pencil_system_preference,
                    "the tablet's pencil setting: `\"ignore\"`, `\"switchEraser\"`, "
                    "`\"switchPrevious\"`, `\"showColorPalette\"`, `\"showInkAttributes\"`, "
                    "`\"showContextualPalette\"`, `\"runSystemShortcut\"` or `\"unknown\"`">;

constexpr MethodRow kRows[] = {
    method<"actions.default", actions::default_action, Required<"slot", Slot>>(
        "The action a slot has when a profile leaves it out."),
    method<"actions.effective", actions::effective_action, Required<"profile", Profile>,
           Required<"slot", Slot>>(
        "The profile's action for a slot, as stored; else the slot's default."),
    method<"actions.fingerPen", actions::finger_pen_action, Required<"profile", Profile>,
           Required<"fingers", U8>>(
        "What the pen does while this many fingers rest on the screen."),
    method<"actions.followsSystem", actions::follows_system, Required<"profile", Profile>>(
        "Whether the tablet's own pencil setting decides the pencil gestures: false only when "
        "the profile's pen says followSystem false."),
    method<"actions.pencil", actions::pencil_gesture_response, Required<"profile", Profile>,
           Required<"gesture", Gesture>, Required<"system", System>>(
        R"(What the client does for a pencil gesture: `{"type"}`, one of "nothing", )"
        R"("eraserSwap", "previousTool", "palette", "perform" (with "action").)"),
    method<"actions.tap", actions::tap_action, Required<"profile", Profile>,
           Required<"fingers", U8>>(
        "The action of a tap with 2, 3 or 4 fingers; the none action for any other count."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(actions, kRows)

}  // namespace qel::json_api
