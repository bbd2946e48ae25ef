// The versions of the core and of the input model contract it implements.
#include <string_view>

#include "method.hpp"
#include "qel/constants.hpp"

namespace qel::json_api {
namespace {

constexpr std::string_view kCoreVersion = "0.1.0";

json::Object versions() {
  json::Object answer;
  answer.emplace("core", json::Value(kCoreVersion));
  answer.emplace("inputModel", json::Value::unsigned_integer(input_model_version()));
  return answer;
}

constexpr MethodRow kRows[] = {
    method<"version", versions>(
        R"(The core's version and the input model contract version: `{"core": string, )"
        R"("inputModel": integer}`.)"),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(version, kRows)

}  // namespace qel::json_api
