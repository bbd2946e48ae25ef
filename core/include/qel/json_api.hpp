// The JSON method interface: the core's operations by method name, with the arguments as the text
// of one JSON object and the answer as compact JSON text. Core objects made through it live in the
// interface's own table and are named by integer handles.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qel/error.hpp"
#include "qel/json.hpp"

namespace qel::json_api {

// The kinds of object the handle table holds.
enum class ObjectKind : std::uint8_t {
  PresetLibrary,
  ProfileStore,
  LatchState,
  TwoFingerTracker,
  FallbackAccumulator,
  TwoFingerRouter,
};

// Which kind a core object type is stored as; specialised next to each object type that the
// table can hold.
template <class T>
struct ObjectKindOf;

// The arguments of one call: the members of the parsed args object, each read by name with one
// reader. Reading an argument takes it out, so every argument is read once. A reader's failure is
// InvalidArguments, "missing argument <name>" or "argument <name>: <the reader's message>".
class Arguments {
 public:
  explicit Arguments(json::Object members) : m_members(std::move(members)) {}

  // A required argument read with `Reader`; absent fails, null is read like any value.
  template <auto Reader>
  Expected<json::ReaderValue<Reader>> required(std::string_view name) {
    auto value = take(name);
    if (!value)
      return std::unexpected(missing(name));
    return read<Reader>(name, std::move(*value));
  }

  // An optional argument read with `Reader`; absent or null is none.
  template <auto Reader>
  Expected<std::optional<json::ReaderValue<Reader>>> optional(std::string_view name) {
    using T = json::ReaderValue<Reader>;
    auto value = take(name);
    if (!value || value->is_null())
      return std::optional<T>{};
    auto read_value = read<Reader>(name, std::move(*value));
    if (!read_value)
      return std::unexpected(std::move(read_value.error()));
    return std::optional<T>{std::move(*read_value)};
  }

  // An optional argument with the method's default for absent or null.
  template <auto Reader, class D>
  Expected<json::ReaderValue<Reader>> optional_or(std::string_view name, D&& fallback) {
    auto value = take(name);
    if (!value || value->is_null())
      return json::ReaderValue<Reader>(std::forward<D>(fallback));
    return read<Reader>(name, std::move(*value));
  }

  // A JSON text argument: a string's content, or any other value (null included) as its compact
  // text. Required.
  Expected<std::string> json_text(std::string_view name);

  // A required text argument holding a byte payload in hex.
  Expected<std::vector<std::uint8_t>> hex(std::string_view name);

 private:
  std::optional<json::Value> take(std::string_view name);
  static StreamInputError missing(std::string_view name);
  static StreamInputError unreadable(std::string_view name, const json::JsonError& error);

  template <auto Reader>
  static Expected<json::ReaderValue<Reader>> read(std::string_view name, json::Value&& value) {
    auto read_value = Reader(std::move(value));
    if (!read_value)
      return std::unexpected(unreadable(name, read_value.error()));
    return std::move(*read_value);
  }

  json::Object m_members;
};

// One JSON method interface with its own handle table. Thread-safe: any thread may call any
// member at any time; the table lock is held only to store, find or remove an entry.
class JsonApi {
 public:
  JsonApi() = default;
  JsonApi(const JsonApi&) = delete;
  JsonApi& operator=(const JsonApi&) = delete;

  // Runs `method` with the JSON object in `args` and answers the result's compact JSON text.
  // The arguments are judged before the method is looked up.
  Expected<std::string> call(std::string_view method, std::string_view args);

  // How many objects the handle table holds now.
  std::uint64_t live_objects() const;

  // Stores `object` under the next handle number and answers {"handle": n}. Numbers start at 1
  // and are never given out twice by one JsonApi.
  template <class T>
  json::Value register_object(std::shared_ptr<T> object) {
    return register_entry(ObjectKindOf<T>::value, std::move(object));
  }

  // Reads the required argument "handle" and answers a new reference to the object stored under
  // it; UnknownHandle when no entry has that number or the entry is of another kind.
  template <class T>
  Expected<std::shared_ptr<T>> object_for_handle(Arguments& args) {
    auto handle = args.required<json::Strict::read_u64>("handle");
    if (!handle)
      return std::unexpected(std::move(handle.error()));
    return object_for_number<T>(*handle);
  }

  // The same for a handle number read under another name.
  template <class T>
  Expected<std::shared_ptr<T>> object_for_number(std::uint64_t handle) {
    auto object = find_entry(handle, ObjectKindOf<T>::value);
    if (!object)
      return std::unexpected(StreamInputError::unknown_handle(handle));
    return std::static_pointer_cast<T>(std::move(object));
  }

  // Removes the entry under `handle`, of any kind, dropping its reference; false when there was
  // none.
  bool release_handle(std::uint64_t handle);

 private:
  struct Entry {
    ObjectKind kind;
    std::shared_ptr<void> object;
  };

  json::Value register_entry(ObjectKind kind, std::shared_ptr<void> object);
  std::shared_ptr<void> find_entry(std::uint64_t handle, ObjectKind kind) const;

  mutable std::mutex m_mutex;
  std::unordered_map<std::uint64_t, Entry> m_objects;  // guarded by m_mutex
  std::atomic<std::uint64_t> m_next_handle{1};
};

// A byte payload as text: two lowercase hex digits per byte, no separators.
std::string bytes_to_hex(std::span<const std::uint8_t> bytes);
// The bytes of a hex text; white space anywhere is ignored, either case is accepted.
// InvalidArguments "hex has an odd length" (also for a non-ASCII character) or "hex has a non-hex
// digit".
Expected<std::vector<std::uint8_t>> hex_to_bytes(std::string_view text);

// The canonical text of a wire message named by its type name ("text", "gesture", ...): decoded
// with that type's decoder, whose failure is answered unchanged, then written by its canonical
// encoder. InvalidArguments "unknown message type <name>" for a name without a coder.
Expected<std::string> canonical_message(std::string_view type_name, std::string_view text);

// For a method that reads a text itself: a reader failure as InvalidMessage with its message.
StreamInputError reader_failure(const json::JsonError& error);

}  // namespace qel::json_api
