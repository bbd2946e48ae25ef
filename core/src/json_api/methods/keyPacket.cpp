// Key packets as hex.
#include "method.hpp"
#include "qel/wire.hpp"

namespace qel::json_api {
namespace {

using KeyPacket =
    Read<&wire::read_key_packet, R"(key packet: `{"isDown": boolean, "hidUsage": integer, )"
                                 R"("modifiers": integer}`)">;

constexpr MethodRow kRows[] = {
    method<"keyPacket.decode", wire::decode_key_packet, Hex<"hex">>(
        R"(The key packet in a 4-byte payload: `{"hidUsage", "isDown", "modifiers"}`.)"),
    method<"keyPacket.encode", wire::encode_key_packet, Required<"packet", KeyPacket>>(
        "The payload of a key packet, as hex."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(keyPacket, kRows)

}  // namespace qel::json_api
