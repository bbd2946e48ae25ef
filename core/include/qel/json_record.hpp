// One description per record: each member's JSON name, whether it may be absent, how it is read,
// and how it is written. The strict reader, the compact text and the value form of a record all
// follow from it, and so does the C interface's check of its serialised fields. A description
// must name every member of its record in declaration order, or the build fails.
//
// A record `R` is described by `constexpr auto record_description(std::type_identity<R>)`
// beside it (found by argument-dependent lookup), built with `describe<R>(name, members...)`.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "qel/detail/aggregate.hpp"
#include "qel/detail/try.hpp"
#include "qel/enum_names.hpp"
#include "qel/json.hpp"

namespace qel::json {

// How a member's numbers are written. A record's float member is written as an integer when it is
// integral (Record); a measurement stays a float whatever its value (Float).
enum class Number : std::uint8_t { Record, Float };

// Whether a member that holds its default value is written.
enum class Default : std::uint8_t { Write, Omit };

// Whether a record's kept unknown members win over its known members of the same name in the
// value form (Over) or lose to them (Under). Known members declared after the kept ones always
// replace a kept member of their name.
enum class Kept : std::uint8_t { Over, Under };

namespace detail {

template <auto Pointer>
struct PointerTraits;
template <class R, class M, M R::*Pointer>
struct PointerTraits<Pointer> {
  using Record = R;
  using Type = M;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

}  // namespace detail

template <class T>
concept Described = requires {
  record_description(std::type_identity<T>{});
};

// The reader a member of type `T` gets unless its description names one.
template <class T>
struct DefaultReader;

// One described member: the member, its JSON name, its presence rule and its reader.
template <auto Pointer, auto Reader>
struct Member {
  using Record = typename detail::PointerTraits<Pointer>::Record;
  using Type = typename detail::PointerTraits<Pointer>::Type;
  static constexpr auto pointer = Pointer;
  static constexpr auto reader = Reader;

  std::string_view name;
  Presence presence = Presence::Required;
  Default when_default = Default::Write;
  Number number = Number::Record;
};

// The member that keeps a record's unknown JSON members (the compact text of one object).
template <auto Pointer>
struct KeptMembers {
  using Record = typename detail::PointerTraits<Pointer>::Record;
  static constexpr auto pointer = Pointer;

  Kept precedence = Kept::Over;
};

template <auto Pointer,
          auto Reader = &DefaultReader<typename detail::PointerTraits<Pointer>::Type>::read>
constexpr Member<Pointer, Reader> member(std::string_view name,
                                         Presence presence = Presence::Required,
                                         Default when_default = Default::Write,
                                         Number number = Number::Record) {
  return {name, presence, when_default, number};
}

template <auto Pointer>
constexpr KeptMembers<Pointer> kept_members(Kept precedence = Kept::Over) {
  return {precedence};
}

template <class T, class... Entries>
struct RecordDescription {
  std::string_view name;
  std::tuple<Entries...> entries;

  static constexpr std::size_t size = sizeof...(Entries);
};

template <class T, class... Entries>
constexpr RecordDescription<T, Entries...> describe(std::string_view name, Entries... entries) {
  static_assert((std::is_same_v<typename Entries::Record, T> && ...),
                "a description names members of its own record only");
  return {name, {entries...}};
}

// Whether a description names every member of its record, in declaration order.
template <class T, class... Entries>
consteval bool describes_every_member(const RecordDescription<T, Entries...>&) {
  return sizeof...(Entries) == aggregate::member_count<T> &&
         aggregate::in_declaration_order<T, Entries::pointer...>();
}

// The checked description of `T`.
template <Described T>
inline constexpr auto description_of = [] {
  constexpr auto description = record_description(std::type_identity<T>{});
  static_assert(describes_every_member(description),
                "the record's description must name every member in declaration order");
  return description;
}();

// ---------------------------------------------------------------------------------------------
// Reading

namespace detail {

template <auto Reader>
using ReadAnswer = decltype(Reader(std::declval<Value&&>()));

// A reader answers Result<T>, or a plain T when it never fails.
template <auto Pointer, auto Reader>
std::optional<JsonError> read_member(void* record, Value&& value) {
  using R = typename PointerTraits<Pointer>::Record;
  auto& target = static_cast<R*>(record)->*Pointer;
  if constexpr (IsExpected<ReadAnswer<Reader>>::value) {
    auto read = Reader(std::move(value));
    if (!read)
      return std::move(read.error());
    target = std::move(*read);
  } else {
    target = Reader(std::move(value));
  }
  return std::nullopt;
}

template <class Entry>
inline constexpr bool is_kept = false;
template <auto Pointer>
inline constexpr bool is_kept<KeptMembers<Pointer>> = true;

}  // namespace detail

namespace detail {

// The positions of a description's members, its kept members left out.
template <class T>
consteval auto member_positions() {
  constexpr auto& entries = description_of<T>.entries;
  constexpr std::size_t kSize = std::tuple_size_v<std::remove_cvref_t<decltype(entries)>>;
  constexpr std::size_t kKept = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (std::size_t{0} + ... +
            (is_kept<std::tuple_element_t<I, std::remove_cvref_t<decltype(entries)>>> ? 1 : 0));
  }
  (std::make_index_sequence<kSize>{});
  std::array<std::size_t, kSize - kKept> positions{};
  std::size_t next = 0;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((is_kept<std::tuple_element_t<I, std::remove_cvref_t<decltype(entries)>>>
          ? void()
          : void(positions[next++] = I)),
     ...);
  }
  (std::make_index_sequence<kSize>{});
  return positions;
}

template <class T, std::size_t Position>
Field field_of(T& record) {
  constexpr const auto& entry = std::get<Position>(description_of<T>.entries);
  using E = std::remove_cvref_t<decltype(entry)>;
  return Field{entry.name, entry.presence, &record, &read_member<E::pointer, E::reader>};
}

template <class T>
std::optional<std::string>* kept_members_of(T& record) {
  std::optional<std::string>* kept = nullptr;
  std::apply(
      [&](const auto&... entry) {
        (
            [&](const auto& e) {
              if constexpr (is_kept<std::remove_cvref_t<decltype(e)>>)
                kept = &(record.*std::remove_cvref_t<decltype(e)>::pointer);
            }(entry),
            ...);
      },
      description_of<T>.entries);
  return kept;
}

}  // namespace detail

// Reads an object into a `T` as its description says: members visited in name order, the first
// failing member ends the reading, then missing required members in declaration order; unknown
// members are kept when the record keeps them and ignored otherwise.
template <Described T>
Result<T> read_described(Value&& value) {
  static constexpr auto kPositions = detail::member_positions<T>();
  T record{};
  const auto fields = [&]<std::size_t... J>(std::index_sequence<J...>) {
    return std::array<Field, sizeof...(J)>{detail::field_of<T, kPositions[J]>(record)...};
  }
  (std::make_index_sequence<kPositions.size()>{});
  std::optional<std::string>* kept = detail::kept_members_of(record);
  QEL_CHECK(Strict::read_record(std::move(value), description_of<T>.name,
                                kept != nullptr ? UnknownMembers::Keep : UnknownMembers::Ignore,
                                fields, kept));
  return record;
}

template <>
struct DefaultReader<std::string> {
  static Result<std::string> read(Value&& v) { return Strict::read_string(std::move(v)); }
};
template <>
struct DefaultReader<bool> {
  static Result<bool> read(Value&& v) { return Strict::read_bool(std::move(v)); }
};
template <>
struct DefaultReader<std::uint8_t> {
  static Result<std::uint8_t> read(Value&& v) { return Strict::read_u8(std::move(v)); }
};
template <>
struct DefaultReader<std::uint16_t> {
  static Result<std::uint16_t> read(Value&& v) { return Strict::read_u16(std::move(v)); }
};
template <>
struct DefaultReader<std::uint32_t> {
  static Result<std::uint32_t> read(Value&& v) { return Strict::read_u32(std::move(v)); }
};
template <>
struct DefaultReader<std::uint64_t> {
  static Result<std::uint64_t> read(Value&& v) { return Strict::read_u64(std::move(v)); }
};
template <>
struct DefaultReader<std::int32_t> {
  static Result<std::int32_t> read(Value&& v) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    if (v.kind() == Value::Kind::Unsigned && v.as_unsigned() <= kMax)
      return static_cast<std::int32_t>(v.as_unsigned());
    if (v.kind() == Value::Kind::Negative && v.as_negative() >= kMin)
      return static_cast<std::int32_t>(v.as_negative());
    if (v.kind() == Value::Kind::Unsigned || v.kind() == Value::Kind::Negative)
      return std::unexpected(invalid_value(v, "i32"));
    return std::unexpected(invalid_type(v, "i32"));
  }
};
template <>
struct DefaultReader<float> {
  static Result<float> read(Value&& v) { return Strict::read_f32(std::move(v)); }
};
template <>
struct DefaultReader<double> {
  static Result<double> read(Value&& v) { return Strict::read_f64(std::move(v)); }
};
template <>
struct DefaultReader<Value> {
  static Result<Value> read(Value&& v) { return std::move(v); }
};
template <NamedEnum E>
struct DefaultReader<E> {
  static Result<E> read(Value&& v) { return read_enum<E>(std::move(v)); }
};
template <Described R>
struct DefaultReader<R> {
  static Result<R> read(Value&& v) { return read_described<R>(std::move(v)); }
};
template <class T>
struct DefaultReader<std::optional<T>> {
  static Result<std::optional<T>> read(Value&& v) {
    return Strict::read_optional<&DefaultReader<T>::read>(std::move(v));
  }
};
template <class T>
struct DefaultReader<std::vector<T>> {
  static Result<std::vector<T>> read(Value&& v) {
    return Strict::read_list<&DefaultReader<T>::read>(std::move(v));
  }
};

// ---------------------------------------------------------------------------------------------
// Writing: the compact text and the value form

template <Described T>
void write_described(Writer& writer, const T& record);
template <Described T>
Value value_of_described(const T& record);

namespace detail {

template <class T>
void write_member_value(Writer& w, const T& v, Number number) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.string(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_unsigned_v<T>) {
    w.unsigned_integer(v);
  } else if constexpr (std::is_signed_v<T> && std::is_integral_v<T>) {
    w.signed_integer(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    const auto d = static_cast<double>(v);
    if (number == Number::Record) {
      w.record_float(d);
    } else if (std::isfinite(d)) {
      w.float_number(d);
    } else {
      w.null();
    }
  } else if constexpr (NamedEnum<T>) {
    w.string(enum_name(v));
  } else if constexpr (std::is_same_v<T, Value>) {
    w.value(v);
  } else if constexpr (IsOptional<T>::value) {
    if (v)
      write_member_value(w, *v, number);
    else
      w.null();
  } else if constexpr (requires { v.begin()->second; }) {
    w.begin_object();
    for (const auto& [name, item] : v) {
      w.key(name);
      write_member_value(w, item, number);
    }
    w.end_object();
  } else if constexpr (requires { v.begin(); }) {
    w.begin_array();
    for (const auto& item : v)
      write_member_value(w, item, number);
    w.end_array();
  } else if constexpr (requires { write_json(w, v); }) {
    write_json(w, v);
  } else {
    write_described(w, v);
  }
}

template <class T>
Value member_value(const T& v, Number number) {
  if constexpr (std::is_same_v<T, std::string>) {
    return Value(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return Value(v);
  } else if constexpr (std::is_unsigned_v<T>) {
    return Value::unsigned_integer(v);
  } else if constexpr (std::is_signed_v<T> && std::is_integral_v<T>) {
    return Value::integer(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    const auto d = static_cast<double>(v);
    if (number == Number::Record)
      return record_float_value(d);
    return std::isfinite(d) ? Value::floating(d) : Value();
  } else if constexpr (NamedEnum<T>) {
    return Value(enum_name(v));
  } else if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (IsOptional<T>::value) {
    return v ? member_value(*v, number) : Value();
  } else if constexpr (requires { v.begin()->second; }) {
    Object object;
    for (const auto& [name, item] : v)
      object.emplace(name, member_value(item, number));
    return Value(std::move(object));
  } else if constexpr (requires { v.begin(); }) {
    Array array;
    array.reserve(v.size());
    for (const auto& item : v)
      array.push_back(member_value(item, number));
    return Value(std::move(array));
  } else if constexpr (requires { to_value(v); }) {
    return to_value(v);
  } else {
    return value_of_described(v);
  }
}

// Whether a member is left out: an absent optional, or a default the description omits.
template <class M, class T>
bool left_out(const M& entry, const T& v) {
  if constexpr (IsOptional<T>::value) {
    return !v.has_value();
  } else if constexpr (std::equality_comparable<T>) {
    return entry.when_default == Default::Omit && v == T{};
  } else {
    return false;
  }
}

}  // namespace detail

// The compact text of a record: members in declaration order, absent optional members left out,
// kept unknown members at their place.
template <Described T>
void write_described(Writer& writer, const T& record) {
  writer.begin_object();
  std::apply(
      [&](const auto&... entry) {
        (
            [&](const auto& e) {
              using E = std::remove_cvref_t<decltype(e)>;
              const auto& v = record.*E::pointer;
              if constexpr (detail::is_kept<E>) {
                write_extra_members(writer, v);
              } else if (!detail::left_out(e, v)) {
                writer.key(e.name);
                detail::write_member_value(writer, v, e.number);
              }
            }(entry),
            ...);
      },
      description_of<T>.entries);
  writer.end_object();
}

namespace detail {

// The kept-members entry of a description whose kept members win, or none.
template <class T>
consteval auto winning_kept_members() {
  return std::apply(
      [](const auto&... entry) {
        std::optional<std::optional<std::string> T::*> pointer;
        (
            [&](const auto& e) {
              if constexpr (is_kept<std::remove_cvref_t<decltype(e)>>) {
                if (e.precedence == Kept::Over)
                  pointer = std::remove_cvref_t<decltype(e)>::pointer;
              }
            }(entry),
            ...);
        return pointer;
      },
      description_of<T>.entries);
}

}  // namespace detail

// The value form: the same members and omissions as the text, in an object ordered by name.
template <Described T>
Value value_of_described(const T& record) {
  Object object;
  // Kept members that win go in first and the known members declared before them are merged
  // without replacing; kept members that lose are merged after the members before them.
  constexpr auto kWinning = detail::winning_kept_members<T>();
  if constexpr (kWinning.has_value())
    extra_members_to_value(object, record.*(*kWinning));
  bool after_kept = false;
  std::apply(
      [&](const auto&... entry) {
        (
            [&](const auto& e) {
              using E = std::remove_cvref_t<decltype(e)>;
              const auto& v = record.*E::pointer;
              if constexpr (detail::is_kept<E>) {
                after_kept = true;
                if constexpr (!kWinning.has_value())
                  extra_members_to_value(object, v);
              } else if (!detail::left_out(e, v)) {
                Value item = detail::member_value(v, e.number);
                if (after_kept)
                  object.insert_or_assign(std::string(e.name), std::move(item));
                else
                  object.try_emplace(std::string(e.name), std::move(item));
              }
            }(entry),
            ...);
      },
      description_of<T>.entries);
  return Value(std::move(object));
}

// The compact text of a record as one string.
template <Described T>
std::string text_of_described(const T& record) {
  Writer writer;
  write_described(writer, record);
  return std::move(writer).text();
}

}  // namespace qel::json
