// The method table behind `JsonApi::call`. Internal: the table's rows are reachable only by
// name through `call`; tests read the list of names.
#pragma once

#include <span>
#include <string_view>

#include "qel/error.hpp"
#include "qel/json.hpp"
#include "qel/json_api.hpp"

namespace qel::json_api {

// One method: reads its arguments, runs one core operation, answers one JSON value.
using Method = Expected<json::Value> (*)(JsonApi& api, Arguments& args);

struct MethodRow {
  std::string_view name;
  Method run;
};

// Every method, sorted by name.
std::span<const MethodRow> method_table();
// The method of exactly this name (bytes, case-sensitive), or nullptr.
Method find_method(std::string_view name);

}  // namespace qel::json_api
