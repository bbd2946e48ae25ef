// A text quoted as the core's failure texts quote a value found in the input. Internal to the
// core.
#pragma once

#include <string>
#include <string_view>

#include "qel/json.hpp"

namespace qel::json {

// In double quotes, with \" \\ \t \r \n \0 and every character that does not print by itself
// (controls, unprintables, combining marks) as \u{hex}: the form json::describe gives a string
// after its "string " prefix, so that a name shows the same way in every message.
inline std::string quoted(std::string_view text) {
  constexpr std::string_view kPrefix = "string ";
  return describe(Value(text)).substr(kPrefix.size());
}

}  // namespace qel::json
