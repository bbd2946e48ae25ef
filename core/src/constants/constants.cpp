#include "qel/constants.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "internal/unicode.hpp"

namespace qel::constants {

std::string camel_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool after_underscore = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '_') {
      after_underscore = true;
      ++pos;
      continue;
    }
    const std::size_t length = unicode::utf8_sequence_length(text, pos);
    if (length == 0) {
      // Not a character, so it has no upper-case form; it still ends the underscore run.
      out += text[pos];
      ++pos;
    } else if (after_underscore) {
      unicode::append_upper(out, unicode::decode_utf8(text, pos, length));
      pos += length;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
    }
    after_underscore = false;
  }
  return out;
}

json::Value constants_to_value() {
  json::Object object;
  for (const Constant& constant : constants()) {
    json::Value value = std::visit(
        [](auto v) -> json::Value {
          if constexpr (std::is_same_v<decltype(v), std::uint16_t>) {
            return json::Value::unsigned_integer(v);
          } else {
            return json::Value(v);
          }
        },
        constant.value);
    object.insert_or_assign(camel_case(constant.name), std::move(value));
  }
  return json::Value(std::move(object));
}

std::string encode_constants() {
  json::Writer writer;
  writer.value(constants_to_value());
  return std::move(writer).text();
}

}  // namespace qel::constants
