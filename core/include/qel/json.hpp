// The core's one road for JSON: text is parsed into one `Value`, then read strictly into records
// with fixed failure texts, and records are written back as compact canonical text.
//
// Everything here is a pure function of its arguments and may run on any thread.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel/detail/try.hpp"
#include "qel/enum_names.hpp"

namespace qel::json {

// The kinds of a Value, in the order of its alternatives. Declared ahead of the Array and Object
// types whose names two of them share: scoped enumerators are always qualified, but GCC's -Wshadow
// still reports an enumerator declared after a type of the same name.
enum class ValueKind : std::uint8_t {
  Null,
  Boolean,
  Unsigned,
  Negative,
  Float,
  String,
  Array,
  Object
};

class Value;
using Array = std::vector<Value>;
// Members are unique and ordered by the bytes of their names (std::string compares as unsigned
// char), which is the order every reader visits and every writer writes them in.
using Object = std::map<std::string, Value, std::less<>>;

// A parsed JSON value. Numbers keep the kind their text gave them: a non-negative integer, a
// negative integer or a float are never merged, so 5 and 5.0 are different values.
class Value {
 public:
  using Kind = ValueKind;

  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  explicit Value(bool b) : m_data(b) {}
  Value(std::string s) : m_data(std::move(s)) {}
  Value(std::string_view s) : m_data(std::string(s)) {}
  Value(const char* s) : m_data(std::string(s)) {}
  Value(Array a) : m_data(std::move(a)) {}
  Value(Object o) : m_data(std::move(o)) {}

  static Value unsigned_integer(std::uint64_t n);
  // A negative number becomes the negative-integer kind, anything else the unsigned kind.
  static Value integer(std::int64_t n);
  static Value floating(double d);

  Kind kind() const noexcept { return static_cast<Kind>(m_data.index()); }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool is_number() const noexcept {
    return kind() == Kind::Unsigned || kind() == Kind::Negative || kind() == Kind::Float;
  }

  // Accessors: the caller checks kind() first; a wrong kind is a programming error.
  bool as_bool() const { return std::get<bool>(m_data); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(m_data); }
  std::int64_t as_negative() const { return std::get<std::int64_t>(m_data); }
  double as_float() const { return std::get<double>(m_data); }
  const std::string& as_string() const& { return std::get<std::string>(m_data); }
  std::string& as_string() & { return std::get<std::string>(m_data); }
  const Array& as_array() const& { return std::get<Array>(m_data); }
  Array& as_array() & { return std::get<Array>(m_data); }
  const Object& as_object() const& { return std::get<Object>(m_data); }
  Object& as_object() & { return std::get<Object>(m_data); }

  // Structural equality; numbers of different kinds are never equal.
  bool operator==(const Value& other) const;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array,
               Object>
      m_data;
};

// The failure of the parser (syntax, with a position) or of a reader (data, without one).
struct JsonError {
  enum class Kind : std::uint8_t { Syntax, Data };

  Kind kind = Kind::Data;
  std::string message;
  std::uint64_t line = 0;    // 1-based; 0 for a data failure
  std::uint64_t column = 0;  // bytes within the line; 0 for a data failure

  // The message, followed by " at line L column C" when the failure has a position.
  std::string text() const;
  bool operator==(const JsonError&) const = default;
};

template <class T>
using Result = std::expected<T, JsonError>;

// Parses exactly one JSON value (RFC 8259, nesting up to 127 levels, valid UTF-8 only).
Result<Value> parse_value(std::string_view text);

// A document whose list of entries is kept as text: the document as parse_value reads it, except
// that the list stands empty in it, and each entry's text exactly as written, a complete JSON value
// without the white space around it, in order.
struct ListedDocument {
  Value document;
  std::vector<std::string_view> entries;  // views into the parsed text
};
// Parses like parse_value (the same failures at the same places). The list is the document itself
// when it is an array, else the member `member` of the top-level object when that is an array
// (of a repeated name, the one written last, as parse_value keeps it); without one, `entries` is
// empty. Each entry is still read through, so a fault inside one fails the whole text.
Result<ListedDocument> parse_listed_document(std::string_view text, std::string_view member);

// ---------------------------------------------------------------------------------------------
// Writing

// Compact canonical writer: no white space, members in the order they are written, strings with
// the standard escapes and every other character copied as UTF-8.
class Writer {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void null();
  void boolean(bool b);
  void unsigned_integer(std::uint64_t n);
  void signed_integer(std::int64_t n);
  void string(std::string_view s);
  // A float member of a record: not finite as null, integral below 2^53 as an integer.
  void record_float(double d);
  // A float that stays a float: shortest round-trip digits, always with a point or an exponent.
  void float_number(double d);
  // A parsed value as it was parsed (object members in name order, float kinds kept).
  void value(const Value& v);

  const std::string& text() const& { return m_out; }
  std::string text() && { return std::move(m_out); }

 private:
  void before_value();

  std::string m_out;
  bool m_need_comma = false;
  bool m_after_key = false;
};

// The compact text of a parsed value.
std::string to_compact_text(const Value& v);
// The text of a parsed value for people to read: each member and element on its own line,
// indented by two spaces per level, ": " after a name, "[]" and "{}" when empty, no final
// newline. Scalars as the compact text writes them.
std::string to_pretty_text(const Value& v);
// Appends the shortest round-trip form of a finite float, always with a point or an exponent:
// plain for decimal exponents -5..15 ("1.0", "0.00001"), else "1e+16", "1.5e-7".
void append_float(std::string& out, double d);
// The value form of a record's float member: null when not finite, an integer when integral
// below 2^53, else a float.
Value record_float_value(double d);

// ---------------------------------------------------------------------------------------------
// Describing values and building data failures

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"a\"", "sequence",
// "map".
std::string describe(const Value& v);

JsonError data_failure(std::string message);
JsonError invalid_type(const Value& found, std::string_view expected);
JsonError invalid_value(const Value& found, std::string_view expected);
JsonError invalid_length(std::size_t length, std::string_view expected);
JsonError missing_field(std::string_view name);
JsonError unknown_variant(std::string_view name, std::span<const std::string_view> names);
// The failure for a non-object where a record that ignores unknown members is read: every
// number is "a number".
JsonError not_an_object(const Value& found);

// ---------------------------------------------------------------------------------------------
// Strict reading

// Element-by-element access to an array, in order.
class Seq {
 public:
  explicit Seq(Array items) : m_items(std::move(items)) {}
  std::size_t remaining() const noexcept { return m_items.size() - m_next; }
  // Moves the next element out; none when the array is exhausted.
  std::optional<Value> next();

 private:
  Array m_items;
  std::size_t m_next = 0;
};

// How a record treats a member that is absent.
enum class Presence : std::uint8_t {
  Required,   // absent fails with "missing field `name`"
  Defaulted,  // absent keeps the record's default
  Optional,   // absent keeps none; the reader maps null to none
};

// Whether a record sets its unknown members aside into `extra` or discards them.
enum class UnknownMembers : std::uint8_t { Keep, Ignore };

// One member of a record: its wire name and how its value is read into the record.
struct Field {
  using ReadFn = std::optional<JsonError> (*)(void* target, Value&& value);

  std::string_view name;
  Presence presence = Presence::Required;
  void* target = nullptr;
  ReadFn read = nullptr;
};

// The result type of a reader function `Result<T> reader(Value&&)`.
template <auto Reader>
using ReaderResult = decltype(Reader(std::declval<Value&&>()));
template <auto Reader>
using ReaderValue = typename ReaderResult<Reader>::value_type;

// A member `name` read with `Reader` into `target`.
template <auto Reader, class T>
Field field(std::string_view name, T& target, Presence presence = Presence::Required) {
  static_assert(std::is_assignable_v<T&, ReaderValue<Reader>>);
  return Field{name, presence, &target, [](void* t, Value&& v) -> std::optional<JsonError> {
                 auto read = Reader(std::move(v));
                 if (!read)
                   return std::move(read.error());
                 *static_cast<T*>(t) = std::move(*read);
                 return std::nullopt;
               }};
}

// The readers. Each takes its value (consumed, whether reading succeeds or fails) and returns what
// it read or a data failure.
struct Strict {
  static Result<std::uint8_t> read_u8(Value&& v);
  static Result<std::uint16_t> read_u16(Value&& v);
  static Result<std::uint32_t> read_u32(Value&& v);
  static Result<std::uint64_t> read_u64(Value&& v);
  static Result<std::int64_t> read_i64(Value&& v);
  static Result<float> read_f32(Value&& v);
  static Result<double> read_f64(Value&& v);
  static Result<std::string> read_string(Value&& v);
  static Result<bool> read_bool(Value&& v);

  // Null reads as none; any other value goes to `Inner`, whose failure is this reader's failure.
  template <auto Inner>
  static Result<std::optional<ReaderValue<Inner>>> read_optional(Value&& v) {
    if (v.is_null())
      return std::optional<ReaderValue<Inner>>{};
    QEL_TRY(inner, Inner(std::move(v)));
    return std::optional<ReaderValue<Inner>>{std::move(inner)};
  }

  // A JSON array, for element-by-element reading; anything else fails expecting "a sequence".
  static Result<Seq> read_seq(Value&& v);

  // A list of elements each read with `Element`; the first bad element fails the whole list.
  template <auto Element>
  static Result<std::vector<ReaderValue<Element>>> read_list(Value&& v) {
    using T = ReaderValue<Element>;
    QEL_TRY(seq, read_seq(std::move(v)));
    std::vector<T> out;
    constexpr std::size_t kReserveCap = (std::size_t{1} << 20) / sizeof(T);
    out.reserve(std::min(seq.remaining(), kReserveCap > 0 ? kReserveCap : 1));
    while (auto element = seq.next()) {
      QEL_TRY(read, Element(std::move(*element)));
      out.push_back(std::move(read));
    }
    return out;
  }

  // A closed enumeration given as its name or as an object with that one member and a null
  // payload; answers the index of the name in `names` (declaration order).
  static Result<std::size_t> read_enum(Value&& v, std::span<const std::string_view> names);
  // The payload of a unit variant must be null.
  static Result<void> unit_variant(Value&& payload);

  // Reads an object into a record: members visited in name order, the first failing member ends
  // the reading, then missing required members in declaration order. `record_name` names the
  // record in "struct <name>" for the records that keep unknown members; those pass `extra`,
  // which receives the compact text of the unknown members or none.
  static Result<void> read_record(Value&& v, std::string_view record_name, UnknownMembers unknown,
                                  std::span<const Field> fields,
                                  std::optional<std::string>* extra = nullptr);
};

// An integer that must fit `T`, read as any signed 64-bit integer first so that a value outside
// `T` is reported with its own number: "<name> <value> out of range<range_text>".
Result<std::int64_t> read_integer_in_range(Value&& v, std::int64_t min, std::int64_t max,
                                           std::string_view name, std::string_view range_text);
template <std::integral T>
Result<T> read_integer_in_range(Value&& v, std::string_view name,
                                std::string_view range_text = {}) {
  QEL_TRY(number, read_integer_in_range(std::move(v), std::numeric_limits<T>::min(),
                                        std::numeric_limits<T>::max(), name, range_text));
  return static_cast<T>(number);
}

// Reads one enumeration whose variants are numbered as `names`.
template <class E, std::size_t N>
Result<E> read_enum(Value&& v, const std::array<std::string_view, N>& names) {
  QEL_TRY(index, Strict::read_enum(std::move(v), names));
  return static_cast<E>(index);
}

// Reads one of the core's named enumerations by its wire names.
template <NamedEnum E>
Result<E> read_enum(Value&& v) {
  return read_enum<E>(std::move(v), EnumNames<E>::names);
}

// The compact text of the members set aside from a record, or none when there are none.
std::optional<std::string> collect_extra_members(Object&& set_aside);
// Writes a record's kept unknown members after its known ones, in name order. An absent `extra`,
// or one that does not parse as an object, writes nothing.
void write_extra_members(Writer& writer, const std::optional<std::string>& extra);
// The same for the value form: inserts the members of `extra` into `object`.
void extra_members_to_value(Object& object, const std::optional<std::string>& extra);

// Shared readers.
Result<std::vector<std::string>> read_string_list(Value&& v);
Result<std::vector<double>> read_number_list(Value&& v);
Result<std::vector<Value>> read_any_value_list(Value&& v);
// Exactly four floats from an array of at least four numbers; later elements are not read.
Result<std::array<double, 4>> read_four_numbers(Value&& v);
// Any value, copied unchanged.
Result<Value> read_any_value(Value&& v);

// A list of texts read outside the strict rules: none unless every element is a string.
std::optional<std::vector<std::string>> string_list_from_value(const Value& v);

// Parses `text` and reads the whole value with `Reader`. Parser failures come back as syntax
// failures with a position, reader failures as data failures.
template <auto Reader>
ReaderResult<Reader> decode_strict(std::string_view text) {
  QEL_TRY(parsed, parse_value(text));
  return Reader(std::move(parsed));
}

}  // namespace qel::json
