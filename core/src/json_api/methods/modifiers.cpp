// Modifier bit sets: stored, literal and the Velmark bits.
#include "qel/modifiers.hpp"
#include "method.hpp"

namespace qel::json_api {
namespace {

constexpr MethodRow kRows[] = {
    method<"modifiers.fromVelmark", modifiers::modifiers_from_velmark, Required<"bits", U32>>(
        "The literal modifiers of Velmark modifier bits."),
    method<"modifiers.label", modifiers::modifier_label, Required<"stored", U8>,
           Required<"host", HostOs>>("The label of stored modifiers as `host` shows them."),
    method<"modifiers.makesShortcuts", modifiers::makes_shortcuts, Required<"literal", U8>,
           Required<"host", HostOs>>(
        "Whether literal modifiers turn a key into a shortcut on `host`."),
    method<"modifiers.resolve", modifiers::resolve_modifiers, Required<"stored", U8>,
           Required<"host", HostOs>>("The literal modifiers that `host` posts for stored ones."),
    method<"modifiers.toVelmark", modifiers::modifiers_to_velmark, Required<"literal", U8>>(
        "The Velmark modifier bits of literal modifiers."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(modifiers, kRows)

}  // namespace qel::json_api
