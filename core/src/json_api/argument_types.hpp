// The arguments a method row declares: each knows its name, how it is read and what the
// reference says of it. A row's arguments are read in the order it lists them; the first that
// fails is the method's failure.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "arguments.hpp"
#include "handle_table.hpp"
#include "joined_text.hpp"
#include "literal_name.hpp"
#include "method_row.hpp"
#include "qel/detail/try.hpp"
#include "qel/enum_names.hpp"
#include "qel/error.hpp"
#include "qel/json.hpp"
#include "qel/modifiers.hpp"
#include "qel/typing.hpp"

namespace qel::json_api {

// What an argument's value must be: its reader and the reference's word for it.
template <auto Reader, LiteralName Doc>
struct Read {
  static constexpr auto reader = Reader;
  static constexpr std::string_view doc = Doc.view();
};

using Text = Read<&json::Strict::read_string, "string">;
using Bool = Read<&json::Strict::read_bool, "boolean">;
using U8 = Read<&json::Strict::read_u8, "integer 0 to 255">;
using U16 = Read<&json::Strict::read_u16, "integer 0 to 65535">;
using U32 = Read<&json::Strict::read_u32, "integer 0 to 4294967295">;
using U64 = Read<&json::Strict::read_u64, "integer 0 to 18446744073709551615">;
// The host a key or label is for; several families take it.
using HostOs = Read<&modifiers::read_host_os, "`\"mac\"` or `\"windows\"`">;
using F64 = Read<&json::Strict::read_f64, "number">;

// One of the core's named enumerations by its wire name.
template <NamedEnum E>
json::Result<E> read_named(json::Value&& value) {
  return json::read_enum<E>(std::move(value));
}

// Absent fails; null is read like any value.
template <LiteralName Name, class Type>
struct Required {
  static constexpr ArgumentDoc doc{Name.view(), Type::doc, "required"};
  static auto read(Arguments& args, HandleTable&) {
    return args.required<Type::reader>(Name.view());
  }
};

// Absent or null is an empty std::optional.
template <LiteralName Name, class Type>
struct Optional {
  static constexpr ArgumentDoc doc{Name.view(), Type::doc, "optional"};
  static auto read(Arguments& args, HandleTable&) {
    return args.optional<Type::reader>(Name.view());
  }
};

namespace argument_detail {
inline constexpr std::string_view kDefaultPrefix = "optional, default ";
inline constexpr std::string_view kHandleOf = "handle of a ";
}  // namespace argument_detail

// Absent or null is `Default`, a bool or an integer.
template <LiteralName Name, class Type, auto Default>
struct OptionalOr {
  static constexpr ArgumentDoc doc{
      Name.view(), Type::doc,
      JoinedText<argument_detail::kDefaultPrefix, ValueText<Default>::view>::view};
  static auto read(Arguments& args, HandleTable&) {
    return args.optional_or<Type::reader>(Name.view(), Default);
  }
};

// A text argument whose absence or null is the text `Default`.
template <LiteralName Name, LiteralName Default>
struct OptionalText {
  static constexpr auto presence = [] {
    constexpr std::string_view prefix = argument_detail::kDefaultPrefix;
    std::array<char, prefix.size() + Default.view().size() + 2> out{};
    std::size_t n = prefix.copy(out.data(), prefix.size());
    out[n++] = '"';
    n += Default.view().copy(out.data() + n, Default.view().size());
    out[n++] = '"';
    return out;
  }();
  static constexpr ArgumentDoc doc{Name.view(), Text::doc, {presence.data(), presence.size()}};
  static auto read(Arguments& args, HandleTable&) {
    return args.optional_or<Text::reader>(Name.view(), std::string(Default.view()));
  }
};

// JSON text: a string's content, or any other value (null included) as its compact text.
template <LiteralName Name>
struct JsonText {
  static constexpr ArgumentDoc doc{
      Name.view(), "JSON text: a string as it is, any other value as its compact JSON", "required"};
  static Expected<std::string> read(Arguments& args, HandleTable&) {
    return args.json_text(Name.view());
  }
};

// A byte payload as a hex string.
template <LiteralName Name>
struct Hex {
  static constexpr ArgumentDoc doc{
      Name.view(), "hex string: two digits per byte, either case, white space ignored", "required"};
  static Expected<std::vector<std::uint8_t>> read(Arguments& args, HandleTable&) {
    return args.hex(Name.view());
  }
};

// An object of `Kind` named by its handle number; UnknownHandle when the table holds none of
// that kind under it.
template <class Kind, LiteralName Name = "handle">
struct Handle {
  static constexpr ArgumentDoc doc{
      Name.view(), JoinedText<argument_detail::kHandleOf, Kind::name>::view, "required"};
  static Expected<std::shared_ptr<typename Kind::type>> read(Arguments& args,
                                                             HandleTable& handles) {
    QEL_TRY(number, args.required<U64::reader>(Name.view()));
    return handles.find<Kind>(number);
  }
};

// "capabilities": the capability names a host announced; absent or null stands for a host of
// this version, which announces every one.
struct Capabilities {
  static constexpr ArgumentDoc doc{"capabilities", "array of capability names",
                                   "optional, default every capability"};
  static Expected<typing::HostCapabilities> read(Arguments& args, HandleTable&) {
    QEL_TRY(names, args.optional<&json::read_string_list>("capabilities"));
    if (!names)
      return typing::HostCapabilities::all();
    return typing::host_capabilities(*names);
  }
};

// The handle table itself, for the methods that work on it; no argument of the call.
struct TheHandleTable {
  static constexpr ArgumentDoc doc{};
  static Expected<std::reference_wrapper<HandleTable>> read(Arguments&, HandleTable& handles) {
    return std::ref(handles);
  }
};

}  // namespace qel::json_api
