// Key presses and committed text as the messages a tablet sends, for a front end that keeps its
// own latched and held modifiers.
#include "qel/typing.hpp"
#include "method.hpp"
#include "qel/key_spec.hpp"
#include "qel/wire.hpp"

namespace qel::json_api {
namespace {

using KeySpec = Read<&wire::read_key_spec, "key spec object: `char`, `named`, `hid`">;
using KeyPhase = Read<&read_named<wire::KeyPhase>, "`\"tap\"`, `\"down\"` or `\"up\"`">;

constexpr MethodRow kRows[] = {
    method<"typing.routeKey", typing::route_key, Required<"key", KeySpec>,
           OptionalOr<"phase", KeyPhase, wire::KeyPhase::Tap>, OptionalOr<"repeat", Bool, false>,
           OptionalOr<"requested", U8, std::uint8_t{0}>, OptionalOr<"latched", U8, std::uint8_t{0}>,
           OptionalOr<"held", U8, std::uint8_t{0}>, Required<"host", HostOs>, Capabilities>(
        R"(One key press as the messages to send: `{"messages", "unsent"}`, each message )"
        R"(`{"type": "text"|"keyShortcut", "message"}` or `{"type": "key", "packet"}`.)"),
    method<"typing.routeText", typing::route_text, Required<"text", Text>,
           OptionalOr<"replaceBefore", U32, std::uint32_t{0}>,
           OptionalOr<"latched", U8, std::uint8_t{0}>, OptionalOr<"held", U8, std::uint8_t{0}>,
           Required<"host", HostOs>, Capabilities>(
        R"(Committed text, after deleting `replaceBefore` characters, as the messages to )"
        R"(send: `{"messages", "unsent"}`.)"),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(typing, kRows)

}  // namespace qel::json_api
