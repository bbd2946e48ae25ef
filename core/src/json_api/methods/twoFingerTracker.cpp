// The tablet's two touch points per frame into twoFinger messages, kept under a handle.
#include <array>

#include "method.hpp"
#include "qel/gestures.hpp"

namespace qel::json_api {
namespace {

using TrackerKind = ObjectKind<gestures::TwoFingerTracker, "twoFingerTracker">;
using Contacts = Read<&json::read_four_numbers, "array of four numbers: x1, y1, x2, y2">;

std::optional<wire::GestureMessage> touches(
    const std::array<double, 4>& contacts,
    const std::shared_ptr<gestures::TwoFingerTracker>& tracker, double width, double height) {
  return tracker->touches(contacts[0], contacts[1], contacts[2], contacts[3], width, height);
}

constexpr MethodRow kRows[] = {
    method<"twoFingerTracker.cancel", &gestures::TwoFingerTracker::cancel, Handle<TrackerKind>>(
        "The cancelled message when a gesture was in progress; null when idle."),
    method<"twoFingerTracker.end", &gestures::TwoFingerTracker::end, Handle<TrackerKind>>(
        "The ended message when a gesture was in progress; null when idle."),
    method<"twoFingerTracker.isActive", &gestures::TwoFingerTracker::is_active,
           Handle<TrackerKind>>("Whether a gesture is in progress."),
    method<"twoFingerTracker.new", make_object<TrackerKind>>("A new, idle tracker."),
    // The contacts are read before the handle.
    method<"twoFingerTracker.touches", touches, Required<"contacts", Contacts>, Handle<TrackerKind>,
           Required<"width", F64>, Required<"height", F64>>(
        "One frame of two points normalised to the content: the began or changed message it "
        "makes, or null."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(twoFingerTracker, kRows)

}  // namespace qel::json_api
