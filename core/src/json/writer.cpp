#include <charconv>
#include <cmath>

#include "internal/hex.hpp"
#include "qel/json.hpp"

namespace qel::json {
namespace {

constexpr double kTwoPow53 = 9007199254740992.0;

void append_escaped(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += hex::digit(c >> 4u);
        out += hex::digit(c);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

bool is_small_integral(double d) {
  return std::trunc(d) == d && std::fabs(d) < kTwoPow53;
}

}  // namespace

void append_float(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += std::isnan(d) ? "NaN" : (d < 0 ? "-inf" : "inf");
    return;
  }
  // Shortest round-trip digits in scientific form, e.g. "1.5e-07", then laid out by our rules.
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
  const std::size_t e_at = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_at);
  int exponent = 0;
  std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exponent);
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.')
      digits += c;
  }

  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
      return;
    }
    const auto int_digits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= int_digits) {
      out += digits;
      out.append(int_digits - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, int_digits);
      out += '.';
      out.append(digits, int_digits);
    }
    return;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += exponent < 0 ? "e-" : "e+";
  out += std::to_string(exponent < 0 ? -exponent : exponent);
}

Value record_float_value(double d) {
  if (!std::isfinite(d))
    return Value();
  if (is_small_integral(d))
    return Value::integer(static_cast<std::int64_t>(d));
  return Value::floating(d);
}

void Writer::before_value() {
  if (m_after_key) {
    m_after_key = false;
  } else if (m_need_comma) {
    m_out += ',';
  }
  m_need_comma = true;
}

void Writer::begin_object() {
  before_value();
  m_out += '{';
  m_need_comma = false;
}

void Writer::end_object() {
  m_out += '}';
  m_need_comma = true;
}

void Writer::begin_array() {
  before_value();
  m_out += '[';
  m_need_comma = false;
}

void Writer::end_array() {
  m_out += ']';
  m_need_comma = true;
}

void Writer::key(std::string_view name) {
  if (m_need_comma)
    m_out += ',';
  append_escaped(m_out, name);
  m_out += ':';
  m_after_key = true;
}

void Writer::null() {
  before_value();
  m_out += "null";
}

void Writer::boolean(bool b) {
  before_value();
  m_out += b ? "true" : "false";
}

void Writer::unsigned_integer(std::uint64_t n) {
  before_value();
  char buf[24];
  m_out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void Writer::signed_integer(std::int64_t n) {
  before_value();
  char buf[24];
  m_out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

void Writer::string(std::string_view s) {
  before_value();
  append_escaped(m_out, s);
}

void Writer::record_float(double d) {
  if (!std::isfinite(d))
    return null();
  if (is_small_integral(d))
    return signed_integer(static_cast<std::int64_t>(d));
  float_number(d);
}

void Writer::float_number(double d) {
  if (!std::isfinite(d))
    return null();
  before_value();
  append_float(m_out, d);
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return null();
    case Value::Kind::Boolean:
      return boolean(v.as_bool());
    case Value::Kind::Unsigned:
      return unsigned_integer(v.as_unsigned());
    case Value::Kind::Negative:
      return signed_integer(v.as_negative());
    case Value::Kind::Float:
      return float_number(v.as_float());
    case Value::Kind::String:
      return string(v.as_string());
    case Value::Kind::Array:
      begin_array();
      for (const Value& item : v.as_array())
        value(item);
      return end_array();
    case Value::Kind::Object:
      begin_object();
      for (const auto& [name, member] : v.as_object()) {
        key(name);
        value(member);
      }
      return end_object();
  }
}

std::string to_compact_text(const Value& v) {
  Writer writer;
  writer.value(v);
  return std::move(writer).text();
}

namespace {

void append_indent(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(depth * 2, ' ');
}

void append_pretty(std::string& out, const Value& v, std::size_t depth) {
  char buf[24];
  switch (v.kind()) {
    case Value::Kind::Null:
      out += "null";
      return;
    case Value::Kind::Boolean:
      out += v.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Unsigned:
      out.append(buf, std::to_chars(buf, buf + sizeof buf, v.as_unsigned()).ptr);
      return;
    case Value::Kind::Negative:
      out.append(buf, std::to_chars(buf, buf + sizeof buf, v.as_negative()).ptr);
      return;
    case Value::Kind::Float:
      if (std::isfinite(v.as_float()))
        append_float(out, v.as_float());
      else
        out += "null";
      return;
    case Value::Kind::String:
      append_escaped(out, v.as_string());
      return;
    case Value::Kind::Array: {
      const Array& items = v.as_array();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
          out += ',';
        append_indent(out, depth + 1);
        append_pretty(out, items[i], depth + 1);
      }
      append_indent(out, depth);
      out += ']';
      return;
    }
    case Value::Kind::Object: {
      const Object& members = v.as_object();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [name, member] : members) {
        if (!first)
          out += ',';
        first = false;
        append_indent(out, depth + 1);
        append_escaped(out, name);
        out += ": ";
        append_pretty(out, member, depth + 1);
      }
      append_indent(out, depth);
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string to_pretty_text(const Value& v) {
  std::string out;
  append_pretty(out, v, 0);
  return out;
}

}  // namespace qel::json
