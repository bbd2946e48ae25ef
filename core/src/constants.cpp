#include "qel/constants.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "qel/internal/unicode.hpp"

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

namespace qel::typing {
namespace {

template <class Text>
HostCapabilities capabilities_of(std::span<const Text> names) noexcept {
  const auto advertised = [&](std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const Text& n) { return std::string_view(n) == name; });
  };
  HostCapabilities caps;
  caps.host_aware_keys = advertised(constants::capability_host_aware_keys());
  caps.text_input = advertised(constants::capability_text_input());
  caps.key_shortcut = advertised(constants::capability_key_shortcut());
  caps.layout_info = advertised(constants::capability_layout_info());
  caps.two_finger = advertised(constants::capability_two_finger());
  caps.pen_v2 = advertised(constants::capability_pen_v2());
  caps.profiles = advertised(constants::capability_profiles());
  caps.notice_codes = advertised(constants::capability_notice_codes());
  caps.host_stats = advertised(constants::capability_host_stats());
  return caps;
}

}  // namespace

HostCapabilities HostCapabilities::all() noexcept {
  return host_capabilities(std::span<const std::string_view>(wire::capability_names()));
}

HostCapabilities host_capabilities(std::span<const std::string> names) noexcept {
  return capabilities_of(names);
}

HostCapabilities host_capabilities(std::span<const std::string_view> names) noexcept {
  return capabilities_of(names);
}

}  // namespace qel::typing
