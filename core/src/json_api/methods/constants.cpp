// The input model's named constants.
#include "qel/constants.hpp"
#include "method.hpp"

namespace qel::json_api {
namespace {

constexpr MethodRow kRows[] = {
    method<"constants", constants::constants_to_value>(
        "Every named constant of the input model, as one object by name."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(constants, kRows)

}  // namespace qel::json_api
