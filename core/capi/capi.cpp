/*
 * Keeps a process-wide registry that maps 64-bit handles to shared objects, each tagged with its
 * kind, and forwards the detail functions to it. It also turns raw C arguments into spans, text,
 * bytes and booleans, with failure texts that name the argument. Answers leave in buffers from
 * std::malloc, which qel_buf_free releases with std::free. Call writes each outcome into the
 * caller's status and frees any earlier error buffer first.
 */
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <unordered_map>

#include "marshal.hpp"
#include "qel/detail/try.hpp"
#include "qel/utf8.hpp"

namespace qel::capi {
namespace {

// Every object handed out through the C interface, under handles that are never 0 and never
// given out twice. Process-wide, because a handle is all a front end holds.
class Registry {
 public:
  // Looks the object up by its kind tag and address together. An object already registered under
  // the same kind keeps its handle and gains a reference; otherwise it gets the next handle with
  // one reference. For example, adding A gives 1, adding A again gives 1 with two references, and
  // adding B then gives 2.
  std::uint64_t add(const void* type, std::shared_ptr<void> object) {
    std::lock_guard lock(m_mutex);
    const Key key{type, object.get()};
    // Because the key holds the kind as well, the same address registered under two kind tags gets
    // two separate handles.
    if (auto known = m_by_object.find(key); known != m_by_object.end()) {
      ++m_entries.at(known->second).references;
      return known->second;
    }
    // m_next starts at 1 and only ever increases, so 0 is never handed out and a released handle
    // is not given again.
    const std::uint64_t handle = m_next++;
    m_entries.emplace(handle, Entry{type, std::move(object), 1});
    m_by_object.emplace(key, handle);
    return handle;
  }

  // Hands back a shared copy, so the object stays alive for the caller even if its last reference
  // is released meanwhile. An unknown handle, or one of another kind, gives null.
  std::shared_ptr<void> hold(std::uint64_t handle, const void* type) {
    std::lock_guard lock(m_mutex);
    Entry* entry = find(handle, type);
    return entry != nullptr ? entry->object : nullptr;
  }

  bool retain(std::uint64_t handle, const void* type) {
    std::lock_guard lock(m_mutex);
    Entry* entry = find(handle, type);
    if (entry == nullptr)
      return false;
    ++entry->references;
    return true;
  }

  // Drops one reference. At zero, the entry leaves both maps. Returns false for an unknown handle
  // or a kind mismatch, so releasing too often is reported instead of touching other entries.
  bool release(std::uint64_t handle, const void* type) {
    // The object's destructor then runs after the non-recursive mutex is unlocked, so a destructor
    // that calls back into the registry does not deadlock.
    std::shared_ptr<void> last;  // destroyed after the lock is let go
    {
      std::lock_guard lock(m_mutex);
      Entry* entry = find(handle, type);
      if (entry == nullptr)
        return false;
      if (--entry->references > 0)
        return true;
      last = std::move(entry->object);
      // The key is built from `last` because entry->object has just been moved out and is empty.
      m_by_object.erase(Key{type, last.get()});
      m_entries.erase(handle);
    }
    return true;
  }

 private:
  struct Entry {
    const void* type;
    std::shared_ptr<void> object;
    std::uint64_t references;
  };
  struct Key {
    const void* type;
    const void* object;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      // Shifting the kind's hash keeps a pair whose two pointers are equal from hashing to zero.
      return std::hash<const void*>()(key.object) ^ (std::hash<const void*>()(key.type) << 1);
    }
  };

  // A kind mismatch counts as absence, so a handle of one kind can never be used as another.
  Entry* find(std::uint64_t handle, const void* type) {
    auto found = m_entries.find(handle);
    if (found == m_entries.end() || found->second.type != type)
      return nullptr;
    return &found->second;
  }

  std::mutex m_mutex;
  std::unordered_map<std::uint64_t, Entry> m_entries;
  // Reverse index from kind and address to handle, which lets add find an object that already has
  // a handle.
  std::unordered_map<Key, std::uint64_t, KeyHash> m_by_object;
  std::uint64_t m_next = 1;
};

Registry& registry() {
  // Never destroyed: a front end may still hold handles while the process exits.
  static Registry* const instance = new Registry;
  return *instance;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  return unicode::is_valid_utf8(text);
}

// The kind goes first as a 4-byte index. UnknownHandle is followed by the handle (12 bytes in
// all); every other kind is followed by its detail text.
void write_error(SerialWriter& out, const StreamInputError& error) {
  out.big_endian(static_cast<std::uint32_t>(error.kind()));
  if (error.kind() == StreamInputError::Kind::UnknownHandle) {
    out.big_endian(error.handle());
  } else {
    write_value(out, error.detail());
  }
}

namespace detail {

std::uint64_t add_object(const void* type, std::shared_ptr<void> object) {
  return registry().add(type, std::move(object));
}
std::shared_ptr<void> hold_object(std::uint64_t handle, const void* type) {
  return registry().hold(handle, type);
}
bool retain_object(std::uint64_t handle, const void* type) {
  return registry().retain(handle, type);
}
bool release_object(std::uint64_t handle, const void* type) {
  return registry().release(handle, type);
}

}  // namespace detail

// For example, name "text" and why "has a length but no data" give "argument text: has a length
// but no data".
std::string argument_failure(std::string_view name, std::string_view why) {
  std::string text = "argument ";
  text += name;
  text += ": ";
  text += why;
  return text;
}

// Checks run in this order: a negative length fails, a zero length succeeds whatever the data
// pointer is, and a positive length with null data fails.
std::expected<std::span<const std::uint8_t>, std::string> in_span(QelIn in, std::string_view name) {
  if (in.len < 0) {
    return std::unexpected(
        argument_failure(name, "has a negative length (" + std::to_string(in.len) + ")"));
  }
  // {0, NULL} is accepted as empty here, matching the form make_buf produces for an empty answer.
  if (in.len == 0)
    return std::span<const std::uint8_t>();
  if (in.data == nullptr)
    return std::unexpected(argument_failure(name, "has a length but no data"));
  return std::span<const std::uint8_t>(in.data, static_cast<std::size_t>(in.len));
}

// Copies the bytes before checking them. A failure reports the offset that find_invalid_utf8
// returns.
In<std::string> in_text(QelIn in, std::string_view name) {
  QEL_TRY(bytes, in_span(in, name));
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!is_valid_utf8(text)) {
    return std::unexpected(argument_failure(
        name, "is not valid UTF-8 at byte " + std::to_string(unicode::find_invalid_utf8(text))));
  }
  return text;
}

In<std::vector<std::uint8_t>> in_bytes(QelIn in, std::string_view name) {
  QEL_TRY(bytes, in_span(in, name));
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Only 0 and 1 are accepted; 2, for example, gives "argument x: 2 is neither false (0) nor true
// (1)".
In<bool> in_bool(std::int8_t value, std::string_view name) {
  if (value == 0 || value == 1)
    return value == 1;
  return std::unexpected(
      argument_failure(name, std::to_string(value) + " is neither false (0) nor true (1)"));
}

// Uses std::malloc so that qel_buf_free's std::free matches it. Empty input allocates nothing, and
// a failed allocation throws std::bad_alloc rather than returning a length without data.
QelBuf make_buf(std::span<const std::uint8_t> bytes) {
  if (bytes.empty())
    return QelBuf{0, nullptr};
  auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (data == nullptr)
    throw std::bad_alloc();
  std::memcpy(data, bytes.data(), bytes.size());
  return QelBuf{static_cast<std::int64_t>(bytes.size()), data};
}

std::string_view Call::unexpected_text() noexcept {
  // Only called from an entry point's catch-all, so the failure is still being handled and its
  // text stays alive until the entry point returns.
  try {
    // Rethrows the failure currently being handled so its type can be inspected. A what() that is
    // null or empty falls through to the fixed text.
    throw;
  } catch (const std::exception& failure) {
    const char* text = failure.what();
    if (text != nullptr && *text != '\0')
      return text;
  } catch (...) {
  }
  return "unexpected failure without a text";
}

void Call::set(StatusCode code, std::string_view text) noexcept {
  set_bytes(code, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// A null status means the caller wants no outcome, so nothing is written.
void Call::set_bytes(StatusCode code, std::span<const std::uint8_t> bytes) noexcept {
  if (m_status == nullptr)
    return;
  // Frees any earlier error buffer so that a second set does not leak. The constructor left {0,
  // NULL} there, which std::free ignores.
  qel_buf_free(m_status->error);
  m_status->code = static_cast<std::int8_t>(code);
  m_status->error = QelBuf{0, nullptr};
  if (bytes.empty())
    return;
  auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (data == nullptr)
    return;  // the code still tells what happened
  std::memcpy(data, bytes.data(), bytes.size());
  m_status->error = QelBuf{static_cast<std::int64_t>(bytes.size()), data};
}

}  // namespace qel::capi

// std::free does nothing with null, so freeing {0, NULL} or a zero status buffer is harmless.
extern "C" QEL_API void qel_buf_free(QelBuf buf) {
  std::free(buf.data);
}
