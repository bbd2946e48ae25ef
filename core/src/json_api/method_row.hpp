// One row of the method table: a method's name, how it runs and what the reference says of it.
#pragma once

#include <span>
#include <string_view>

#include "arguments.hpp"
#include "handle_table.hpp"
#include "qel/error.hpp"
#include "qel/json.hpp"

namespace qel::json_api {

// Reads the method's arguments, runs one core operation and answers one JSON value.
using Run = Expected<json::Value> (*)(Arguments& args, HandleTable& handles);

// One argument as the reference lists it.
struct ArgumentDoc {
  std::string_view name;
  std::string_view type;      // what its value must be
  std::string_view presence;  // "required", "optional" or "optional, default <JSON value>"
};

struct MethodRow {
  std::string_view name;
  Run run;
  std::span<const ArgumentDoc> arguments;  // in the order they are read
  std::string_view summary;                // what the method answers
};

}  // namespace qel::json_api
