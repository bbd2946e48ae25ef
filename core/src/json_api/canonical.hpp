// Wire messages named by their type name.
#pragma once

#include <string>
#include <string_view>

#include "qel/error.hpp"

namespace qel::json_api {

// The canonical text of a wire message named by its type name ("text", "gesture", ...): decoded
// with that type's decoder, whose failure is answered unchanged, then written by its canonical
// encoder. InvalidArguments "unknown message type <name>" for a name without a coder.
Expected<std::string> canonical_message(std::string_view type_name, std::string_view text);

}  // namespace qel::json_api
