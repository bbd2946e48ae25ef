// A client's latched and held modifiers and the keys it left down, kept under a handle.
#include "method.hpp"
#include "qel/key_spec.hpp"
#include "qel/latch.hpp"
#include "qel/wire.hpp"

namespace qel::json_api {
namespace {

using LatchStateKind = ObjectKind<latch::LatchState, "latchState">;
using State = Handle<LatchStateKind>;
using KeySpec = Read<&wire::read_key_spec, "key spec object: `char`, `named`, `hid`">;
using KeyPhase = Read<&read_named<wire::KeyPhase>, "`\"tap\"`, `\"down\"` or `\"up\"`">;
using KeyPacket =
    Read<&wire::read_key_packet, "key packet object: `isDown`, `hidUsage`, `modifiers`">;

// Four reads, each under the object's lock: another thread's call may land between them.
json::Object state(const std::shared_ptr<latch::LatchState>& latch) {
  json::Object out;
  out.emplace("latched", json::Value::unsigned_integer(latch->latched()));
  out.emplace("held", json::Value::unsigned_integer(latch->held()));
  out.emplace("active", json::Value::unsigned_integer(latch->active()));
  out.emplace("oneShot", json::Value(latch->one_shot()));
  return out;
}

using Modifiers = Required<"modifiers", U8>;

constexpr MethodRow kRows[] = {
    method<"latchState.hold", &latch::LatchState::hold, State, Modifiers>(
        "One more hold of each given stored modifier; answers the held set."),
    method<"latchState.keyPacket", &latch::LatchState::key_packet, State,
           Required<"packet", KeyPacket>, Required<"host", HostOs>>(
        "A key from a hardware keyboard on the tablet with latches and holds merged in, mapped "
        "for `host`."),
    method<"latchState.merge", &latch::LatchState::merge, State,
           OptionalOr<"requested", U8, std::uint8_t{0}>, Required<"host", HostOs>>(
        "The literal modifiers for `host` of the requested, latched and held ones together."),
    method<"latchState.new", make_object<LatchStateKind>>(
        "A new latch state: nothing latched, held or down, one-shot off."),
    method<"latchState.release", &latch::LatchState::release, State, Modifiers>(
        "One hold fewer of each given stored modifier; answers the held set."),
    method<"latchState.releaseAll", &latch::LatchState::release_all, State>(
        R"(The key-ups for everything still down, `{"keyPackets", "keyShortcuts"}`; then )"
        R"(nothing is latched, held or down.)"),
    method<"latchState.routeKey", &latch::LatchState::route_key, State, Required<"key", KeySpec>,
           OptionalOr<"phase", KeyPhase, wire::KeyPhase::Tap>, OptionalOr<"repeat", Bool, false>,
           OptionalOr<"requested", U8, std::uint8_t{0}>, Required<"host", HostOs>, Capabilities>(
        R"(One key press with the current latches and holds: `{"messages", "unsent"}`; keys )"
        R"(sent down are remembered until their up.)"),
    method<"latchState.routeText", &latch::LatchState::route_text, State, Required<"text", Text>,
           OptionalOr<"replaceBefore", U32, std::uint32_t{0}>, Required<"host", HostOs>,
           Capabilities>(
        R"(Committed text with the current latches and holds: `{"messages", "unsent"}`.)"),
    method<"latchState.setLatched", &latch::LatchState::set_latched, State, Modifiers>(
        "Latches exactly the given stored modifiers (bits above platformKey dropped)."),
    method<"latchState.setOneShot", &latch::LatchState::set_one_shot, State,
           Required<"oneShot", Bool>>("Whether latches clear after the next key."),
    method<"latchState.state", state, State>(
        R"(`{"active", "held", "latched", "oneShot"}`, each read on its own.)"),
    method<"latchState.toggle", &latch::LatchState::toggle, State, Modifiers>(
        "Releases the given modifiers when all are latched, else latches them all; answers the "
        "latched set."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(latchState, kRows)

}  // namespace qel::json_api
