// The JSON parser. Positions follow one rule: a failure found at a byte reports the line and the
// column of that byte (bytes of its line up to and including it); a failure at the end of the
// text reports the length of the last line. Internally every failure is raised with `end`, the
// offset just past the byte at fault (or the text's length), from which both follow.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "internal/hex.hpp"
#include "internal/unicode.hpp"
#include "qel/json.hpp"

namespace qel::json {
namespace {

constexpr int kMaxDepth = 128;  // the 128th opening bracket fails: 127 levels are accepted

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kInvalidEscape = "invalid escape";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Converts the text of a number that is not an integer of 64 bits. Returns false when the value
// would be infinite.
bool to_double(std::string_view number, double& out) {
#if defined(__cpp_lib_to_chars) || defined(__GLIBCXX__)
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), out);
  (void)end;
  if (ec == std::errc())
    return true;
  // from_chars reports both overflow and underflow as out of range. A number below 1 in
  // magnitude can only underflow, and underflow reads as zero.
  const bool negative = number.front() == '-';
  std::size_t i = negative ? 1 : 0;
  while (i < number.size() && (number[i] == '0' || number[i] == '.'))
    ++i;
  std::int64_t magnitude = 0;  // decimal exponent of the first significant digit, saturated
  const std::size_t point = number.find('.');
  const std::size_t exp_at = number.find_first_of("eE");
  const std::size_t int_end = std::min(point, exp_at);
  if (i < int_end) {
    magnitude = static_cast<std::int64_t>(int_end - i) - 1;
  } else {
    magnitude = -static_cast<std::int64_t>(i - (point == std::string_view::npos ? i : point));
  }
  if (exp_at != std::string_view::npos) {
    std::size_t e = exp_at + 1;
    bool exp_negative = false;
    if (number[e] == '+' || number[e] == '-')
      exp_negative = number[e++] == '-';
    std::int64_t exponent = 0;
    for (; e < number.size(); ++e) {
      exponent = std::min<std::int64_t>(exponent * 10 + (number[e] - '0'), 1'000'000'000);
    }
    magnitude += exp_negative ? -exponent : exponent;
  }
  if (magnitude >= 0)
    return false;
  out = negative ? -0.0 : 0.0;
  return true;
#else
  // The fuzzing build's C++ library has no floating-point from_chars; strtod is close enough
  // there (that build never runs with a locale other than "C").
  std::string copy(number);
  out = std::strtod(copy.c_str(), nullptr);
  return std::isfinite(out);
#endif
}

class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  // Keeps the text of the entries of the document's list (see parse_listed_document) in
  // `entries` instead of their values.
  Parser(std::string_view text, std::string_view member, std::vector<std::string_view>& entries)
      : m_text(text), m_list_member(member), m_entries(&entries), m_list_next(true) {}

  Result<Value> parse() {
    Value value;
    if (!parse_value(value))
      return std::unexpected(std::move(m_error));
    if (skip_white_space()) {
      fail(m_pos + 1, "trailing characters");
      return std::unexpected(std::move(m_error));
    }
    return value;
  }

 private:
  bool at_end() const { return m_pos >= m_text.size(); }
  char peek() const { return m_text[m_pos]; }

  // Skips white space; true when a byte follows.
  bool skip_white_space() {
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
        return true;
      ++m_pos;
    }
    return false;
  }

  bool fail(std::size_t end, const char* message) {
    std::uint64_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < end; ++i) {
      if (m_text[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    m_error = JsonError{JsonError::Kind::Syntax, message, line, end - line_start};
    return false;
  }

  bool parse_value(Value& out) {
    const bool listed = std::exchange(m_list_next, false);
    if (!skip_white_space())
      return fail(m_text.size(), kEofValue);
    switch (peek()) {
      case 'n':
        ++m_pos;
        if (!parse_ident("ull"))
          return false;
        out = Value();
        return true;
      case 't':
        ++m_pos;
        if (!parse_ident("rue"))
          return false;
        out = Value(true);
        return true;
      case 'f':
        ++m_pos;
        if (!parse_ident("alse"))
          return false;
        out = Value(false);
        return true;
      case '-':
        ++m_pos;
        return parse_number(false, out);
      case '"': {
        ++m_pos;
        std::string s;
        if (!parse_string(s))
          return false;
        out = Value(std::move(s));
        return true;
      }
      case '[':
        if (--m_remaining_depth == 0)
          return fail(m_pos + 1, "recursion limit exceeded");
        ++m_pos;
        if (!(listed ? parse_listed_array(out) : parse_array(out)))
          return false;
        ++m_remaining_depth;
        return true;
      case '{':
        if (--m_remaining_depth == 0)
          return fail(m_pos + 1, "recursion limit exceeded");
        ++m_pos;
        if (!parse_object(out))
          return false;
        ++m_remaining_depth;
        return true;
      default:
        if (is_digit(peek()))
          return parse_number(true, out);
        return fail(m_pos + 1, "expected value");
    }
  }

  bool parse_ident(std::string_view rest) {
    for (char expected : rest) {
      if (at_end())
        return fail(m_pos, kEofValue);
      if (m_text[m_pos++] != expected)
        return fail(m_pos, "expected ident");
    }
    return true;
  }

  bool parse_number(bool positive, Value& out) {
    const std::size_t start = positive ? m_pos : m_pos - 1;
    if (at_end())
      return fail(m_pos, kEofValue);
    const char first = m_text[m_pos++];
    std::uint64_t significand = 0;
    bool is_float = false;
    if (first == '0') {
      if (!at_end() && is_digit(peek()))
        return fail(m_pos + 1, kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
      significand = static_cast<std::uint64_t>(first - '0');
      constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
      while (!at_end() && is_digit(peek())) {
        const auto digit = static_cast<std::uint64_t>(peek() - '0');
        if (!is_float && significand > (kMax - digit) / 10)
          is_float = true;
        if (!is_float)
          significand = significand * 10 + digit;
        ++m_pos;
      }
    } else {
      return fail(m_pos, kInvalidNumber);
    }
    if (!at_end() && peek() == '.') {
      ++m_pos;
      if (at_end())
        return fail(m_pos, kEofValue);
      if (!is_digit(peek()))
        return fail(m_pos + 1, kInvalidNumber);
      while (!at_end() && is_digit(peek()))
        ++m_pos;
      is_float = true;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++m_pos;
      if (!at_end() && (peek() == '+' || peek() == '-'))
        ++m_pos;
      if (at_end())
        return fail(m_pos, kEofValue);
      if (!is_digit(m_text[m_pos++]))
        return fail(m_pos, kInvalidNumber);
      while (!at_end() && is_digit(peek()))
        ++m_pos;
      is_float = true;
    }

    if (!is_float) {
      if (positive) {
        out = Value::unsigned_integer(significand);
        return true;
      }
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (significand == 0) {
        out = Value::floating(-0.0);
        return true;
      }
      if (significand <= kMinMagnitude) {
        out = Value::integer(static_cast<std::int64_t>(0 - significand));
        return true;
      }
    }
    double d = 0;
    if (!to_double(m_text.substr(start, m_pos - start), d)) {
      return fail(m_pos, "number out of range");
    }
    out = Value::floating(d);
    return true;
  }

  bool parse_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end())
        return fail(m_pos, kEofString);
      const auto v = hex::digit_value(m_text[m_pos++]);
      if (!v)
        return fail(m_pos, kInvalidEscape);
      out = (out << 4) | *v;
    }
    return true;
  }

  bool parse_escape(std::string& out) {
    if (at_end())
      return fail(m_pos, kEofString);
    const char c = m_text[m_pos++];
    switch (c) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return fail(m_pos, kInvalidEscape);
    }
    std::uint32_t code = 0;
    if (!parse_hex4(code))
      return false;
    if (code >= 0xDC00 && code <= 0xDFFF) {
      return fail(m_pos, "lone leading surrogate in hex escape");
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      for (char expected : {'\\', 'u'}) {
        if (at_end())
          return fail(m_pos, kEofString);
        if (m_text[m_pos++] != expected)
          return fail(m_pos, "unexpected end of hex escape");
      }
      std::uint32_t low = 0;
      if (!parse_hex4(low))
        return false;
      if (low < 0xDC00 || low > 0xDFFF)
        return fail(m_pos, "lone leading surrogate in hex escape");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    unicode::append_utf8(out, code);
    return true;
  }

  bool parse_string(std::string& out) {
    for (;;) {
      const std::size_t run = m_pos;
      while (m_pos < m_text.size()) {
        const auto b = static_cast<unsigned char>(m_text[m_pos]);
        if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80)
          break;
        ++m_pos;
      }
      out.append(m_text.data() + run, m_pos - run);
      if (at_end())
        return fail(m_pos, kEofString);
      const auto b = static_cast<unsigned char>(m_text[m_pos]);
      if (b == '"') {
        ++m_pos;
        return true;
      }
      if (b == '\\') {
        ++m_pos;
        if (!parse_escape(out))
          return false;
        continue;
      }
      if (b < 0x20) {
        return fail(m_pos + 1, "control character (\\u0000-\\u001F) found while parsing a string");
      }
      const std::size_t length = unicode::utf8_sequence_length(m_text, m_pos);
      if (length == 0) {
        // A sequence that only the end of the text cuts short is an unterminated string.
        if (truncated_utf8_at_end())
          return fail(m_text.size(), kEofString);
        return fail(m_pos + 1, "invalid UTF-8 in string");
      }
      out.append(m_text.data() + m_pos, length);
      m_pos += length;
    }
  }

  // True when the bytes from m_pos to the end are a valid but incomplete UTF-8 sequence.
  bool truncated_utf8_at_end() const {
    std::string probe(m_text.substr(m_pos));
    if (probe.size() >= 4)
      return false;
    // Complete it with the smallest continuation bytes the lead byte allows and test again.
    const auto lead = static_cast<unsigned char>(probe[0]);
    std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (probe.size() >= needed)
      return false;
    while (probe.size() < needed) {
      char filler = '\x80';
      if (probe.size() == 1 && lead == 0xE0)
        filler = '\xA0';
      if (probe.size() == 1 && lead == 0xF0)
        filler = '\x90';
      probe += filler;
    }
    return unicode::utf8_sequence_length(probe, 0) == needed;
  }

  // The elements of an array after its `[`, through its `]`: `read_element` reads each one
  // from the current position.
  template <class ReadElement>
  bool parse_elements(ReadElement read_element) {
    bool first = true;
    for (;;) {
      if (!skip_white_space())
        return fail(m_text.size(), kEofList);
      char c = peek();
      if (c == ']') {
        ++m_pos;
        return true;
      }
      if (!first) {
        if (c != ',')
          return fail(m_pos + 1, "expected `,` or `]`");
        ++m_pos;
        if (!skip_white_space())
          return fail(m_text.size(), kEofValue);
        if (peek() == ']')
          return fail(m_pos + 1, "trailing comma");
      }
      first = false;
      if (!read_element())
        return false;
    }
  }

  bool parse_array(Value& out) {
    Array items;
    if (!parse_elements([&] {
          items.emplace_back();
          return parse_value(items.back());
        }))
      return false;
    out = Value(std::move(items));
    return true;
  }

  // An array whose elements are kept as text, each still read through to find its end and its
  // faults. Of a repeated member, the array read last is the one kept.
  bool parse_listed_array(Value& out) {
    m_entries->clear();
    if (!parse_elements([&] {
          const std::size_t start = m_pos;
          Value ignored;
          if (!parse_value(ignored))
            return false;
          m_entries->push_back(m_text.substr(start, m_pos - start));
          return true;
        }))
      return false;
    out = Value(Array{});
    return true;
  }

  bool parse_object(Value& out) {
    const bool top_level = m_remaining_depth == kMaxDepth - 1;
    Object members;
    bool first = true;
    std::string key;
    for (;;) {
      if (!skip_white_space())
        return fail(m_text.size(), kEofObject);
      char c = peek();
      if (c == '}') {
        ++m_pos;
        break;
      }
      if (!first) {
        if (c != ',')
          return fail(m_pos + 1, "expected `,` or `}`");
        ++m_pos;
        if (!skip_white_space())
          return fail(m_text.size(), kEofValue);
        c = peek();
        if (c == '}')
          return fail(m_pos + 1, "trailing comma");
      }
      first = false;
      if (c != '"')
        return fail(m_pos + 1, "key must be a string");
      ++m_pos;
      key.clear();
      if (!parse_string(key))
        return false;
      if (!skip_white_space())
        return fail(m_text.size(), kEofObject);
      if (peek() != ':')
        return fail(m_pos + 1, "expected `:`");
      ++m_pos;
      if (top_level && m_entries != nullptr && key == m_list_member) {
        // The list is the one written last: an earlier one, or one that is no array, is none.
        m_entries->clear();
        m_list_next = true;
      }
      Value value;
      if (!parse_value(value))
        return false;
      // Members usually arrive in order; a repeated name keeps the value written last.
      if (members.empty() || members.rbegin()->first < key) {
        members.emplace_hint(members.end(), std::move(key), std::move(value));
      } else {
        members.insert_or_assign(std::move(key), std::move(value));
      }
    }
    out = Value(std::move(members));
    return true;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  int m_remaining_depth = kMaxDepth;
  JsonError m_error;
  std::string_view m_list_member;
  std::vector<std::string_view>* m_entries = nullptr;
  bool m_list_next = false;  // the next value read, when an array, is the list
};

}  // namespace

Result<Value> parse_value(std::string_view text) {
  return Parser(text).parse();
}

Result<ListedDocument> parse_listed_document(std::string_view text, std::string_view member) {
  ListedDocument listed;
  auto document = Parser(text, member, listed.entries).parse();
  if (!document)
    return std::unexpected(std::move(document.error()));
  listed.document = std::move(*document);
  return listed;
}

}  // namespace qel::json
