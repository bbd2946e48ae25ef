// Pencil packets as hex.
#include "qel/pencil.hpp"
#include "method.hpp"

namespace qel::json_api {
namespace {

using Samples = Read<&pencil::read_pencil_samples, "array of pencil sample objects">;

constexpr MethodRow kRows[] = {
    method<"pencil.decode", pencil::decode_pencil_packet, Hex<"hex">,
           OptionalOr<"penV2", Bool, false>>(
        "The pencil samples in a payload, for a host with or without the penV2 capability."),
    method<"pencil.encode", pencil::encode_pencil_packet, Required<"samples", Samples>,
           OptionalOr<"penV2", Bool, false>>(
        "The payload of pencil samples as hex, for a host with or without the penV2 "
        "capability."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(pencil, kRows)

}  // namespace qel::json_api
