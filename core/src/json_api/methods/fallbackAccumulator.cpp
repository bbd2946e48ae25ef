// Whole fallback-shortcut presses from gesture deltas, kept per gesture under a handle.
#include "method.hpp"
#include "qel/gestures.hpp"
#include "qel/profile.hpp"
#include "qel/wire.hpp"

namespace qel::json_api {
namespace {

using AccumulatorKind = ObjectKind<gestures::FallbackAccumulator, "fallbackAccumulator">;
using Gesture = Read<&wire::read_gesture_message, "gesture message object">;
using Fallbacks = Read<&profile::read_fallbacks, "fallbacks object">;

constexpr MethodRow kRows[] = {
    method<"fallbackAccumulator.feed", &gestures::FallbackAccumulator::feed,
           Handle<AccumulatorKind>, Required<"message", Gesture>, Optional<"fallbacks", Fallbacks>,
           Required<"host", HostOs>>(
        R"(One twoFinger message: `{"counts", "steps", "unavailable"}`, the presses literal )"
        R"(for `host`, zoom first.)"),
    method<"fallbackAccumulator.feedDeltas", &gestures::FallbackAccumulator::feed_deltas,
           Handle<AccumulatorKind>, OptionalOr<"scale", F64, 0>, OptionalOr<"rotation", F64, 0>,
           OptionalOr<"zoomStep", F64, 0>, OptionalOr<"rotateStepDegrees", F64, 0>>(
        R"(One message's deltas added to the remainders: `{"rotate", "zoom"}`, the whole steps )"
        R"(to press now; a step of 0 takes the default.)"),
    method<"fallbackAccumulator.new", make_object<AccumulatorKind>>(
        "A new accumulator with nothing left over."),
    method<"fallbackAccumulator.reset", &gestures::FallbackAccumulator::reset,
           Handle<AccumulatorKind>>("Drops the remainders."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(fallbackAccumulator, kRows)

}  // namespace qel::json_api
