// The methods of the JSON method table, by family. Each reads its arguments in the order it lists
// them, runs one core operation and answers one JSON value.
#pragma once

#include "qel/error.hpp"
#include "qel/json.hpp"
#include "qel/json_api.hpp"

namespace qel::json_api::methods {

using Answer = Expected<json::Value>;

// handle
Answer handle_release(JsonApi& api, Arguments& args);

}  // namespace qel::json_api::methods
