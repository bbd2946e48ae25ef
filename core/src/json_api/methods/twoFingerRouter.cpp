// The host's delivery of twoFinger messages, kept per connection under a handle.
#include "method.hpp"
#include "qel/gestures.hpp"
#include "qel/profile.hpp"
#include "qel/wire.hpp"

namespace qel::json_api {
namespace {

using RouterKind = ObjectKind<gestures::TwoFingerRouter, "twoFingerRouter">;
using Gesture = Read<&wire::read_gesture_message, "gesture message object">;
using GesturePhase = Read<&read_named<wire::GesturePhase>,
                          "`\"began\"`, `\"changed\"`, `\"ended\"`, `\"cancelled\"`, `\"tap\"`, "
                          "`\"down\"` or `\"up\"`">;
using Fallbacks = Read<&profile::read_fallbacks, "fallbacks object">;

std::vector<gestures::TwoFingerOutput> handle(
    const std::shared_ptr<gestures::TwoFingerRouter>& router, const wire::GestureMessage& message,
    const std::optional<std::string>& delivery, const std::optional<std::string>& pan,
    const std::optional<profile::Fallbacks>& fallbacks, double pan_scale, modifiers::HostOs host) {
  return router->handle(message, delivery, pan, fallbacks, pan_scale, host);
}

constexpr MethodRow kRows[] = {
    method<"twoFingerRouter.finish", &gestures::TwoFingerRouter::finish, Handle<RouterKind>,
           OptionalOr<"phase", GesturePhase, wire::GesturePhase::Cancelled>>(
        "The outputs that end whatever gesture is in flight."),
    method<"twoFingerRouter.handle", handle, Handle<RouterKind>, Required<"message", Gesture>,
           Optional<"delivery", Text>, Optional<"pan", Text>, Optional<"fallbacks", Fallbacks>,
           OptionalOr<"panScale", F64, 1>, OptionalOr<"host", HostOs, modifiers::HostOs::Mac>>(
        "One twoFinger message as the outputs to post, in order, for the profile's delivery, "
        "pan and fallbacks."),
    method<"twoFingerRouter.new", make_object<RouterKind>>("A new router, nothing in flight."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(twoFingerRouter, kRows)

}  // namespace qel::json_api
