// How values cross the C interface: the serialised form of compound values, the handle registry
// and the three outcomes of a call. The generated entry points are written in these terms.
// Internal to the C interface.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel/binary_fields.hpp"
#include "qel/detail/aggregate.hpp"
#include "qel/detail/try.hpp"
#include "qel/error.hpp"
#include "qel/json_record.hpp"
#include "qelcore.h"

namespace qel::capi {

// ---------------------------------------------------------------------------------------------
// Serialised form: big-endian fixed-width numbers, bool as one byte, text and bytes as int32
// length + bytes, optional as a 0/1 tag + value, list and map as int32 count + items, record as
// its fields in declaration order, enumeration as int32 index (+ the variant's fields).

class SerialWriter {
 public:
  void u8(std::uint8_t v) { m_out.push_back(v); }
  template <std::unsigned_integral U>
  void big_endian(U v) {
    binary::append<std::endian::big>(m_out, v);
  }
  void length(std::size_t n) { big_endian(static_cast<std::uint32_t>(n)); }
  void raw(std::span<const std::uint8_t> bytes) {
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
  }

  std::vector<std::uint8_t>& bytes() { return m_out; }

 private:
  std::vector<std::uint8_t> m_out;
};

// Bounds-checked reading; the first failure is kept and every later read fails.
class SerialReader {
 public:
  explicit SerialReader(std::span<const std::uint8_t> data) : m_in(data) {}

  bool u8(std::uint8_t& v) { return big_endian(v); }
  template <std::unsigned_integral U>
  bool big_endian(U& v) {
    if (!need(sizeof(U)))
      return false;
    v = *m_in.read<U>();
    return true;
  }
  // An int32 length or count; a negative one fails.
  bool length(std::size_t& n) {
    std::uint32_t raw_length = 0;
    if (!big_endian(raw_length))
      return false;
    const auto value = static_cast<std::int32_t>(raw_length);
    if (value < 0)
      return fail("has a negative length (" + std::to_string(value) + ")");
    n = static_cast<std::size_t>(value);
    return true;
  }
  bool raw(std::size_t n, std::span<const std::uint8_t>& out) {
    if (!need(n))
      return false;
    out = *m_in.bytes(n);
    return true;
  }

  std::size_t remaining() const { return m_in.remaining(); }
  bool fail(std::string why) {
    if (m_failure.empty())
      m_failure = std::move(why) + " at byte " + std::to_string(m_in.offset());
    return false;
  }
  const std::string& failure() const { return m_failure; }

 private:
  bool need(std::size_t n) {
    if (!m_failure.empty())
      return false;
    if (remaining() < n)
      return fail("ends early");
    return true;
  }

  binary::BasicReader<std::endian::big> m_in;
  std::string m_failure;
};

// Whether text handed in is well-formed UTF-8; text arguments must be.
bool is_valid_utf8(std::string_view text);

// A data-less enumeration crosses as its variant index; `count` bounds what can be read. The
// generated entry points specialise it for every enumeration of the table.
template <class E>
struct EnumInfo;

// A record crosses as its fields in declaration order: `fields()` answers a tuple of member
// pointers. The generated entry points specialise it for every record of the table; a record
// with a JSON description that the table does not list crosses as its description says.
template <class T>
struct RecordFields;

template <json::Described T>
struct RecordFields<T> {
  static constexpr auto fields() {
    return std::apply([](const auto&... entry) { return std::make_tuple(entry.pointer...); },
                      json::description_of<T>.entries);
  }
};

template <class T>
concept Record = requires {
  RecordFields<T>::fields();
};
template <class T>
concept SerialEnum = std::is_enum_v<T> && requires {
  EnumInfo<T>::count;
};

template <class T>
struct Codec;

template <class T>
bool read_value(SerialReader& in, T& out) {
  return Codec<T>::read(in, out);
}
template <class T>
void write_value(SerialWriter& out, const T& value) {
  Codec<T>::write(out, value);
}

template <>
struct Codec<bool> {
  static bool read(SerialReader& in, bool& out) {
    std::uint8_t b = 0;
    if (!in.u8(b))
      return false;
    if (b > 1)
      return in.fail("holds a boolean that is neither false nor true (" + std::to_string(b) + ")");
    out = b == 1;
    return true;
  }
  static void write(SerialWriter& out, bool v) { out.u8(v ? 1 : 0); }
};

template <std::integral I>
requires(!std::same_as<I, bool>) struct Codec<I> {
  using U = std::make_unsigned_t<I>;
  static bool read(SerialReader& in, I& out) {
    U raw = 0;
    if (!in.big_endian(raw))
      return false;
    out = static_cast<I>(raw);
    return true;
  }
  static void write(SerialWriter& out, I v) { out.big_endian(static_cast<U>(v)); }
};

template <std::floating_point F>
struct Codec<F> {
  using U = binary::BitsOf<F>;
  static bool read(SerialReader& in, F& out) {
    U raw = 0;
    if (!in.big_endian(raw))
      return false;
    out = std::bit_cast<F>(raw);
    return true;
  }
  static void write(SerialWriter& out, F v) { out.big_endian(std::bit_cast<U>(v)); }
};

template <>
struct Codec<std::string> {
  static bool read(SerialReader& in, std::string& out) {
    std::size_t n = 0;
    std::span<const std::uint8_t> bytes;
    if (!in.length(n) || !in.raw(n, bytes))
      return false;
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!is_valid_utf8(out))
      return in.fail("holds text that is not valid UTF-8");
    return true;
  }
  static void write(SerialWriter& out, const std::string& v) {
    out.length(v.size());
    out.raw({reinterpret_cast<const std::uint8_t*>(v.data()), v.size()});
  }
};

// Results only: views the core hands out cross as text and lists.
template <>
struct Codec<std::string_view> {
  static void write(SerialWriter& out, std::string_view v) {
    out.length(v.size());
    out.raw({reinterpret_cast<const std::uint8_t*>(v.data()), v.size()});
  }
};
template <class T, std::size_t N>
struct Codec<std::span<T, N>> {
  static void write(SerialWriter& out, std::span<T, N> v) {
    out.length(v.size());
    for (const auto& item : v)
      write_value(out, item);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool read(SerialReader& in, std::vector<T>& out) {
    std::size_t n = 0;
    if (!in.length(n))
      return false;
    out.clear();
    out.reserve(std::min(n, in.remaining()));  // a count is no promise of that many bytes
    for (std::size_t i = 0; i < n; ++i) {
      T item{};
      if (!read_value(in, item))
        return false;
      out.push_back(std::move(item));
    }
    return true;
  }
  static void write(SerialWriter& out, const std::vector<T>& v) {
    out.length(v.size());
    for (const T& item : v)
      write_value(out, item);
  }
};

// A fixed number of items, without a count.
template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static bool read(SerialReader& in, std::array<T, N>& out) {
    for (T& item : out) {
      if (!read_value(in, item))
        return false;
    }
    return true;
  }
  static void write(SerialWriter& out, const std::array<T, N>& v) {
    for (const T& item : v)
      write_value(out, item);
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static bool read(SerialReader& in, std::optional<T>& out) {
    std::uint8_t tag = 0;
    if (!in.u8(tag))
      return false;
    if (tag == 0) {
      out.reset();
      return true;
    }
    if (tag != 1) {
      return in.fail("holds an optional that is neither absent nor present (" +
                     std::to_string(tag) + ")");
    }
    T value{};
    if (!read_value(in, value))
      return false;
    out = std::move(value);
    return true;
  }
  static void write(SerialWriter& out, const std::optional<T>& v) {
    out.u8(v ? 1 : 0);
    if (v)
      write_value(out, *v);
  }
};

template <class K, class V, class C>
struct Codec<std::map<K, V, C>> {
  static bool read(SerialReader& in, std::map<K, V, C>& out) {
    std::size_t n = 0;
    if (!in.length(n))
      return false;
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
      K key{};
      V value{};
      if (!read_value(in, key) || !read_value(in, value))
        return false;
      // A map written by a correct front end never repeats a key; taking either copy would drop
      // data silently.
      if (!out.emplace(std::move(key), std::move(value)).second) {
        return in.fail("holds a map key twice");
      }
    }
    return true;
  }
  static void write(SerialWriter& out, const std::map<K, V, C>& v) {
    out.length(v.size());
    for (const auto& [key, value] : v) {
      write_value(out, key);
      write_value(out, value);
    }
  }
};

template <SerialEnum E>
struct Codec<E> {
  static bool read(SerialReader& in, E& out) {
    std::uint32_t raw = 0;
    if (!in.big_endian(raw))
      return false;
    const auto index = static_cast<std::int32_t>(raw);
    if (index < 0 || static_cast<std::size_t>(index) >= EnumInfo<E>::count) {
      return in.fail("holds an enumeration index that names no variant (" + std::to_string(index) +
                     ")");
    }
    out = static_cast<E>(index);
    return true;
  }
  static void write(SerialWriter& out, E v) {
    out.big_endian(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
  }
};

// An enumeration with data: the variant index, then the variant's own fields.
template <class... Alternatives>
struct Codec<std::variant<Alternatives...>> {
  using Variant = std::variant<Alternatives...>;

  template <std::size_t I>
  static bool read_alternative(SerialReader& in, Variant& out) {
    std::variant_alternative_t<I, Variant> value{};
    if (!read_value(in, value))
      return false;
    out.template emplace<I>(std::move(value));
    return true;
  }

  static bool read(SerialReader& in, Variant& out) {
    std::uint32_t raw = 0;
    if (!in.big_endian(raw))
      return false;
    const auto index = static_cast<std::int32_t>(raw);
    if (index < 0 || static_cast<std::size_t>(index) >= sizeof...(Alternatives)) {
      return in.fail("holds an enumeration index that names no variant (" + std::to_string(index) +
                     ")");
    }
    constexpr auto kReaders = []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<bool (*)(SerialReader&, Variant&), sizeof...(I)>{&read_alternative<I>...};
    }
    (std::index_sequence_for<Alternatives...>{});
    return kReaders[static_cast<std::size_t>(index)](in, out);
  }
  static void write(SerialWriter& out, const Variant& v) {
    out.big_endian(static_cast<std::uint32_t>(v.index()));
    std::visit([&](const auto& alternative) { write_value(out, alternative); }, v);
  }
};

template <Record T>
struct Codec<T> {
  static bool read(SerialReader& in, T& out) {
    return std::apply([&](auto... member) { return (read_value(in, out.*member) && ...); },
                      RecordFields<T>::fields());
  }
  static void write(SerialWriter& out, const T& v) {
    std::apply([&](auto... member) { (write_value(out, v.*member), ...); },
               RecordFields<T>::fields());
  }
};

// Whether the listed fields of a record stand in the order the record declares them, told by
// their addresses in one instance.
template <Record T>
bool fields_in_declaration_order() {
  const T record{};
  const void* previous = nullptr;
  bool ordered = true;
  std::apply(
      [&](auto... member) {
        ((ordered = ordered &&
                    (previous == nullptr || std::less<const void*>()(previous, &(record.*member))),
          previous = &(record.*member)),
         ...);
      },
      RecordFields<T>::fields());
  return ordered;
}

template <class T>
inline constexpr auto record_fields = RecordFields<T>::fields();

namespace detail {

// Whether field `I` of the serialised record is member `I` of its description.
template <class T, std::size_t I>
consteval bool field_is_described() {
  constexpr auto field = std::get<I>(record_fields<T>);
  constexpr auto described =
      std::tuple_element_t<I,
                           std::remove_cvref_t<decltype(json::description_of<T>.entries)>>::pointer;
  if constexpr (std::is_same_v<decltype(field), decltype(described)>) {
    return field == described;
  } else {
    return false;
  }
}

template <class T, std::size_t... I>
consteval bool serialises_every_member(std::index_sequence<I...>) {
  if (sizeof...(I) != aggregate::member_count<T> ||
      !aggregate::in_declaration_order<T, std::get<I>(record_fields<T>)...>()) {
    return false;
  }
  if constexpr (json::Described<T>) {
    return std::remove_cvref_t<decltype(json::description_of<T>)>::size == sizeof...(I) &&
           (field_is_described<T, I>() && ...);
  } else {
    return true;
  }
}

}  // namespace detail

// Whether the serialised fields of a record are all its members in declaration order and, for a
// record with a JSON description, the members of its description: a member added to a record and
// forgotten in the table or in the description fails the build.
template <Record T>
consteval bool serialises_every_member() {
  return detail::serialises_every_member<T>(
      std::make_index_sequence<
          std::tuple_size_v<std::remove_cvref_t<decltype(record_fields<T>)>>>{});
}

// The records of the generated table whose fields are not listed in declaration order.
std::vector<std::string> misordered_records();

// The error value: its variant index, then its one field (text, or the handle for UnknownHandle).
void write_error(SerialWriter& out, const StreamInputError& error);

// ---------------------------------------------------------------------------------------------
// Handles

namespace detail {
template <class T>
const void* type_tag() {
  static constexpr char kTag = 0;
  return &kTag;
}

std::uint64_t add_object(const void* type, std::shared_ptr<void> object);
std::shared_ptr<void> hold_object(std::uint64_t handle, const void* type);
bool retain_object(std::uint64_t handle, const void* type);
bool release_object(std::uint64_t handle, const void* type);
}  // namespace detail

// A handle with one reference for `object`; an object that already has a live handle gets a
// new reference under that same handle.
template <class T>
std::uint64_t add_object(std::shared_ptr<T> object) {
  return detail::add_object(detail::type_tag<T>(), std::move(object));
}
template <class T>
bool retain_object(std::uint64_t handle) {
  return detail::retain_object(handle, detail::type_tag<T>());
}
template <class T>
bool release_object(std::uint64_t handle) {
  return detail::release_object(handle, detail::type_tag<T>());
}

// ---------------------------------------------------------------------------------------------
// Reading arguments. A failure is the text of an internal failure naming the argument.

template <class T>
using In = std::expected<T, std::string>;

std::string argument_failure(std::string_view name, std::string_view why);

std::expected<std::span<const std::uint8_t>, std::string> in_span(QelIn in, std::string_view name);
In<std::string> in_text(QelIn in, std::string_view name);
In<std::vector<std::uint8_t>> in_bytes(QelIn in, std::string_view name);
In<bool> in_bool(std::int8_t value, std::string_view name);

template <class T>
In<std::shared_ptr<T>> in_object(std::uint64_t handle, std::string_view name,
                                 std::string_view kind) {
  auto object = detail::hold_object(handle, detail::type_tag<T>());
  if (!object) {
    return std::unexpected(argument_failure(
        name, "handle " + std::to_string(handle) + " names no live " + std::string(kind)));
  }
  return std::static_pointer_cast<T>(std::move(object));
}

template <SerialEnum E>
In<E> in_enum(std::int32_t index, std::string_view name) {
  if (index < 0 || static_cast<std::size_t>(index) >= EnumInfo<E>::count) {
    return std::unexpected(argument_failure(name, std::to_string(index) + " names no variant"));
  }
  return static_cast<E>(index);
}

// One serialised value that must fill the buffer exactly.
template <class T>
In<T> in_serial(QelIn in, std::string_view name) {
  QEL_TRY(bytes, in_span(in, name));
  SerialReader reader(bytes);
  T value{};
  if (read_value(reader, value) && reader.remaining() != 0) {
    reader.fail("has " + std::to_string(reader.remaining()) + " bytes left over");
  }
  if (!reader.failure().empty())
    return std::unexpected(argument_failure(name, reader.failure()));
  return value;
}

// ---------------------------------------------------------------------------------------------
// Answers

// A buffer the caller owns and frees with qel_buf_free; no bytes give {0, NULL}.
QelBuf make_buf(std::span<const std::uint8_t> bytes);

inline QelBuf out_text(std::string_view text) {
  return make_buf({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}
inline QelBuf out_bytes(std::span<const std::uint8_t> bytes) {
  return make_buf(bytes);
}
inline std::int8_t out_bool(bool value) {
  return value ? 1 : 0;
}
template <class C>
struct OutScalar {
  template <class T>
  C operator()(T value) const {
    return static_cast<C>(value);
  }
};
struct OutEnum {
  template <class E>
  std::int32_t operator()(E value) const {
    return static_cast<std::int32_t>(value);
  }
};
struct OutSerial {
  template <class T>
  QelBuf operator()(const T& value) const {
    SerialWriter writer;
    write_value(writer, value);
    return make_buf(writer.bytes());
  }
};
template <class T>
QelBuf out_serial(const T& value) {
  return OutSerial{}(value);
}
// Objects the core shares read-only (a preset library) cross like the others: the registry
// holds every kind without const, and the entry points only ever call the kind's own methods,
// which for such a kind are all const.
template <class T>
std::uint64_t out_object(std::shared_ptr<const T> object) {
  return add_object(std::const_pointer_cast<T>(std::move(object)));
}

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

// The code of QelStatus; the header's QEL_OK, QEL_OPERATION_FAILED and QEL_INTERNAL_FAILURE are
// checked against it when the entry points are compiled.
enum class StatusCode : std::int8_t { Ok, OperationFailed, InternalFailure };

// The outcome of one call, written into the caller's status (which may be NULL).
class Call {
 public:
  explicit Call(QelStatus* status) noexcept : m_status(status) {
    if (m_status != nullptr)
      *m_status = QelStatus{static_cast<std::int8_t>(StatusCode::Ok), QelBuf{0, nullptr}};
  }

  // Runs the operation and hands back its result, or records its StreamInputError.
  template <class R, class F, class Out>
  R answer(F&& operation, Out&& out) {
    using V = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<V>) {
      std::forward<F>(operation)();
      return R();
    } else if constexpr (IsExpected<V>::value) {
      auto result = std::forward<F>(operation)();
      if (!result)
        return failed<R>(result.error());
      if constexpr (std::is_void_v<typename V::value_type>) {
        return R();
      } else {
        return out(std::move(*result));
      }
    } else {
      return out(std::forward<F>(operation)());
    }
  }

  template <class R>
  R internal(std::string_view text) noexcept {
    set(StatusCode::InternalFailure, text);
    return R();
  }

  // For the catch-all of an entry point: the failure's own text, or a fixed one.
  template <class R>
  R unexpected() noexcept {
    set(StatusCode::InternalFailure, unexpected_text());
    return R();
  }

 private:
  template <class R>
  R failed(const StreamInputError& error) {
    SerialWriter writer;
    write_error(writer, error);
    set_bytes(StatusCode::OperationFailed, writer.bytes());
    return R();
  }

  static std::string_view unexpected_text() noexcept;
  void set(StatusCode code, std::string_view text) noexcept;
  void set_bytes(StatusCode code, std::span<const std::uint8_t> bytes) noexcept;

  QelStatus* m_status;
};

}  // namespace qel::capi
