// The objects that methods make, each stored under a number by which later calls name it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "literal_name.hpp"
#include "qel/error.hpp"

namespace qel::json_api {

// A kind of object the table holds: the core type and the name the method reference gives it.
// Declared by the method family that makes and uses such objects, beside its rows:
//   using LatchStateKind = ObjectKind<latch::LatchState, "latchState">;
template <class T, LiteralName KindName>
struct ObjectKind {
  using type = T;
  static constexpr std::string_view name = KindName.view();
};

// Thread-safe: the lock is held only to store, find or remove an entry, so a method runs on its
// object outside it (and must guard the object itself where that matters).
class HandleTable {
 public:
  HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Stores `object` under the next number and answers it. Numbers start at 1 and are never
  // given out twice by one table.
  // A kind of const objects (shared read-only) is stored without const and only ever given
  // back as const.
  template <class Kind>
  std::uint64_t add(std::shared_ptr<typename Kind::type> object) {
    using Mutable = std::remove_const_t<typename Kind::type>;
    return add_entry(tag<Kind>(), std::const_pointer_cast<Mutable>(std::move(object)));
  }

  // A new reference to the object stored under `handle`; UnknownHandle when no entry has that
  // number or the entry is of another kind.
  template <class Kind>
  Expected<std::shared_ptr<typename Kind::type>> find(std::uint64_t handle) const {
    auto object = find_entry(handle, tag<Kind>());
    if (!object)
      return std::unexpected(StreamInputError::unknown_handle(handle));
    return std::static_pointer_cast<typename Kind::type>(std::move(object));
  }

  // Removes the entry under `handle`, of any kind, dropping the table's reference; false when
  // there was none.
  bool release(std::uint64_t handle);

  // How many entries the table holds now.
  std::uint64_t size() const;

 private:
  // A kind is told apart by the address of its own tag object.
  using Tag = const void*;
  template <class Kind>
  static constexpr char kTag = 0;
  template <class Kind>
  static Tag tag() {
    return &kTag<Kind>;
  }

  struct Entry {
    Tag kind;
    std::shared_ptr<void> object;
  };

  std::uint64_t add_entry(Tag kind, std::shared_ptr<void> object);
  std::shared_ptr<void> find_entry(std::uint64_t handle, Tag kind) const;

  mutable std::mutex m_mutex;
  std::unordered_map<std::uint64_t, Entry> m_objects;  // guarded by m_mutex
  std::atomic<std::uint64_t> m_next_handle{1};
};

}  // namespace qel::json_api
