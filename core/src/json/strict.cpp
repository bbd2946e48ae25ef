#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>

#include "internal/unicode.hpp"
#include "qel/detail/try.hpp"
#include "qel/json.hpp"

namespace qel::json {
namespace {

void append_hex(std::string& out, std::uint32_t n) {
  char buf[12];
  auto end = std::to_chars(buf, buf + sizeof buf, n, 16).ptr;
  out.append(buf, end);
}

// A string as the failure texts show it: in double quotes, with \" \\ \t \r \n \0 and every
// character that is not printable as \u{hex}.
void append_described_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t length = unicode::utf8_sequence_length(s, pos);
    char32_t c = 0xFFFD;  // a text not from the parser may hold broken UTF-8
    if (length == 0) {
      length = 1;
    } else {
      c = unicode::decode_utf8(s, pos, length);
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (unicode::is_printable(c)) {
          unicode::append_utf8(out, c);
        } else {
          out += "\\u{";
          append_hex(out, static_cast<std::uint32_t>(c));
          out += '}';
        }
    }
    pos += length;
  }
  out += '"';
}

std::string expected_names(std::span<const std::string_view> names) {
  std::string out;
  auto quoted = [&](std::string_view name) {
    out += '`';
    out += name;
    out += '`';
  };
  if (names.size() == 1) {
    quoted(names[0]);
  } else if (names.size() == 2) {
    quoted(names[0]);
    out += " or ";
    quoted(names[1]);
  } else {
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0)
        out += ", ";
      quoted(names[i]);
    }
  }
  return out;
}

template <class T>
Result<T> read_unsigned(Value&& v, std::string_view expected, std::uint64_t max) {
  if (v.kind() == Value::Kind::Unsigned) {
    if (v.as_unsigned() <= max)
      return static_cast<T>(v.as_unsigned());
    return std::unexpected(invalid_value(v, expected));
  }
  if (v.kind() == Value::Kind::Negative)
    return std::unexpected(invalid_value(v, expected));
  return std::unexpected(invalid_type(v, expected));
}

double number_as_double(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Unsigned:
      return static_cast<double>(v.as_unsigned());
    case Value::Kind::Negative:
      return static_cast<double>(v.as_negative());
    default:
      return v.as_float();
  }
}

}  // namespace

std::string describe(const Value& v) {
  std::string out;
  switch (v.kind()) {
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Boolean:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Unsigned:
      return "integer `" + std::to_string(v.as_unsigned()) + "`";
    case Value::Kind::Negative:
      return "integer `" + std::to_string(v.as_negative()) + "`";
    case Value::Kind::Float:
      out = "floating point `";
      append_float(out, v.as_float());
      out += '`';
      return out;
    case Value::Kind::String:
      out = "string ";
      append_described_string(out, v.as_string());
      return out;
    case Value::Kind::Array:
      return "sequence";
    case Value::Kind::Object:
      return "map";
  }
  return out;
}

JsonError data_failure(std::string message) {
  return JsonError{JsonError::Kind::Data, std::move(message), 0, 0};
}

JsonError invalid_type(const Value& found, std::string_view expected) {
  return data_failure("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

JsonError invalid_value(const Value& found, std::string_view expected) {
  return data_failure("invalid value: " + describe(found) + ", expected " + std::string(expected));
}

JsonError invalid_length(std::size_t length, std::string_view expected) {
  return data_failure("invalid length " + std::to_string(length) + ", expected " +
                      std::string(expected));
}

JsonError missing_field(std::string_view name) {
  return data_failure("missing field `" + std::string(name) + "`");
}

JsonError unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string message = "unknown variant `" + std::string(name) + "`, ";
  if (names.empty()) {
    message += "there are no variants";
  } else {
    message += "expected " + expected_names(names);
  }
  return data_failure(std::move(message));
}

JsonError not_an_object(const Value& found) {
  const std::string found_text = found.is_number() ? "a number" : describe(found);
  return data_failure("invalid type: " + found_text + ", expected an object");
}

Result<std::int64_t> read_integer_in_range(Value&& v, std::int64_t min, std::int64_t max,
                                           std::string_view name, std::string_view range_text) {
  auto number = Strict::read_i64(std::move(v));
  if (number && (*number < min || *number > max)) {
    return std::unexpected(data_failure(std::string(name) + " " + std::to_string(*number) +
                                        " out of range" + std::string(range_text)));
  }
  return number;
}

Result<std::uint8_t> Strict::read_u8(Value&& v) {
  return read_unsigned<std::uint8_t>(std::move(v), "u8", 0xFF);
}

Result<std::uint16_t> Strict::read_u16(Value&& v) {
  return read_unsigned<std::uint16_t>(std::move(v), "u16", 0xFFFF);
}

Result<std::uint32_t> Strict::read_u32(Value&& v) {
  return read_unsigned<std::uint32_t>(std::move(v), "u32", 0xFFFFFFFF);
}

Result<std::uint64_t> Strict::read_u64(Value&& v) {
  return read_unsigned<std::uint64_t>(std::move(v), "u64", UINT64_MAX);
}

Result<std::int64_t> Strict::read_i64(Value&& v) {
  if (v.kind() == Value::Kind::Negative)
    return v.as_negative();
  if (v.kind() == Value::Kind::Unsigned) {
    if (v.as_unsigned() <= static_cast<std::uint64_t>(INT64_MAX)) {
      return static_cast<std::int64_t>(v.as_unsigned());
    }
    return std::unexpected(invalid_value(v, "i64"));
  }
  return std::unexpected(invalid_type(v, "i64"));
}

Result<float> Strict::read_f32(Value&& v) {
  if (!v.is_number())
    return std::unexpected(invalid_type(v, "f32"));
  // A magnitude beyond the 32-bit range becomes an infinity of the same sign.
  return static_cast<float>(number_as_double(v));
}

Result<double> Strict::read_f64(Value&& v) {
  if (!v.is_number())
    return std::unexpected(invalid_type(v, "f64"));
  return number_as_double(v);
}

Result<std::string> Strict::read_string(Value&& v) {
  if (v.kind() != Value::Kind::String)
    return std::unexpected(invalid_type(v, "a string"));
  return std::move(v.as_string());
}

Result<bool> Strict::read_bool(Value&& v) {
  if (v.kind() != Value::Kind::Boolean)
    return std::unexpected(invalid_type(v, "a boolean"));
  return v.as_bool();
}

Result<Seq> Strict::read_seq(Value&& v) {
  if (v.kind() != Value::Kind::Array)
    return std::unexpected(invalid_type(v, "a sequence"));
  return Seq(std::move(v.as_array()));
}

Result<std::size_t> Strict::read_enum(Value&& v, std::span<const std::string_view> names) {
  auto lookup = [&](const std::string& name) -> Result<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name)
        return i;
    }
    return std::unexpected(unknown_variant(name, names));
  };
  if (v.kind() == Value::Kind::String)
    return lookup(v.as_string());
  if (v.kind() == Value::Kind::Object) {
    Object& members = v.as_object();
    if (members.size() != 1) {
      return std::unexpected(invalid_value(v, "map with a single key"));
    }
    auto& [name, payload] = *members.begin();
    auto index = lookup(name);
    if (!index)
      return index;
    QEL_CHECK(unit_variant(std::move(payload)));
    return index;
  }
  return std::unexpected(invalid_type(v, "string or map"));
}

Result<void> Strict::unit_variant(Value&& payload) {
  if (payload.is_null())
    return {};
  return std::unexpected(
      data_failure("invalid type: " + to_compact_text(payload) + ", expected a unit variant"));
}

Result<void> Strict::read_record(Value&& v, std::string_view record_name, UnknownMembers unknown,
                                 std::span<const Field> fields, std::optional<std::string>* extra) {
  if (v.kind() != Value::Kind::Object) {
    if (unknown == UnknownMembers::Keep) {
      return std::unexpected(invalid_type(v, "struct " + std::string(record_name)));
    }
    return std::unexpected(not_an_object(v));
  }
  constexpr std::size_t kMaxFields = 64;
  std::bitset<kMaxFields> seen;
  Object set_aside;
  // Members are taken out of the object one by one, so that what has been read is released at
  // once and its memory is reused for the record being built.
  Object& members = v.as_object();
  while (!members.empty()) {
    auto node = members.extract(members.begin());
    std::size_t index = 0;
    while (index < fields.size() && fields[index].name != node.key()) {
      ++index;
    }
    if (index == fields.size()) {
      if (unknown == UnknownMembers::Keep)
        set_aside.insert(set_aside.end(), std::move(node));
      continue;
    }
    seen.set(index);
    if (auto failure = fields[index].read(fields[index].target, std::move(node.mapped()))) {
      return std::unexpected(std::move(*failure));
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen.test(i) && fields[i].presence == Presence::Required) {
      return std::unexpected(missing_field(fields[i].name));
    }
  }
  if (extra != nullptr)
    *extra = collect_extra_members(std::move(set_aside));
  return {};
}

std::optional<std::string> collect_extra_members(Object&& set_aside) {
  if (set_aside.empty())
    return std::nullopt;
  return to_compact_text(Value(std::move(set_aside)));
}

namespace {

std::optional<Object> parse_extra(const std::optional<std::string>& extra) {
  if (!extra)
    return std::nullopt;
  auto parsed = parse_value(*extra);
  if (!parsed || parsed->kind() != Value::Kind::Object)
    return std::nullopt;
  return std::move(parsed->as_object());
}

}  // namespace

void write_extra_members(Writer& writer, const std::optional<std::string>& extra) {
  auto members = parse_extra(extra);
  if (!members)
    return;
  for (const auto& [name, value] : *members) {
    writer.key(name);
    writer.value(value);
  }
}

void extra_members_to_value(Object& object, const std::optional<std::string>& extra) {
  auto members = parse_extra(extra);
  if (!members)
    return;
  for (auto& [name, value] : *members)
    object.try_emplace(name, std::move(value));
}

Result<std::vector<std::string>> read_string_list(Value&& v) {
  return Strict::read_list<&Strict::read_string>(std::move(v));
}

Result<std::vector<double>> read_number_list(Value&& v) {
  return Strict::read_list<&Strict::read_f64>(std::move(v));
}

Result<std::vector<Value>> read_any_value_list(Value&& v) {
  return Strict::read_list<&read_any_value>(std::move(v));
}

Result<std::array<double, 4>> read_four_numbers(Value&& v) {
  constexpr std::string_view kExpected = "an array of length 4";
  if (v.kind() != Value::Kind::Array)
    return std::unexpected(invalid_type(v, kExpected));
  Array& items = v.as_array();
  std::array<double, 4> out{};
  const std::size_t present = std::min<std::size_t>(items.size(), 4);
  for (std::size_t i = 0; i < present; ++i) {
    QEL_TRY(number, Strict::read_f64(std::move(items[i])));
    out[i] = number;
  }
  if (present < 4)
    return std::unexpected(invalid_length(present, kExpected));
  return out;
}

Result<Value> read_any_value(Value&& v) {
  return std::move(v);
}

std::optional<std::vector<std::string>> string_list_from_value(const Value& v) {
  if (v.kind() != Value::Kind::Array)
    return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  for (const Value& item : v.as_array()) {
    if (item.kind() != Value::Kind::String)
      return std::nullopt;
    out.push_back(item.as_string());
  }
  return out;
}

}  // namespace qel::json
