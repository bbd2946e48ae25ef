// Unicode White_Space, which both the args text and hex payloads shed.
#pragma once

#include <string_view>

namespace qel::json_api::detail {

bool is_white_space(char32_t c);
// `text` without white space at either end. Bytes that are not well-formed UTF-8 count as
// content.
std::string_view trim_white_space(std::string_view text);

}  // namespace qel::json_api::detail
