// Latched and held modifiers merged into a key or a text, for a front end that keeps them itself.
#include "method.hpp"
#include "qel/typing.hpp"

namespace qel::json_api {
namespace {

constexpr MethodRow kRows[] = {
    method<"latch.merge", typing::key_latch_merge, OptionalOr<"requested", U8, std::uint8_t{0}>,
           OptionalOr<"latched", U8, std::uint8_t{0}>, OptionalOr<"held", U8, std::uint8_t{0}>,
           Required<"host", HostOs>>(
        "The literal modifiers for `host` of the requested, latched and held stored ones "
        "together."),
    method<"latch.route", typing::key_latch_route, Required<"text", Text>,
           OptionalOr<"latched", U8, std::uint8_t{0}>, OptionalOr<"held", U8, std::uint8_t{0}>,
           Required<"host", HostOs>>(
        R"(Committed text while modifiers are latched or held: `{"text"}` to send as one text )"
        R"(message, or `{"shortcuts": [...]}` to send as keyShortcut taps.)"),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(latch, kRows)

}  // namespace qel::json_api
