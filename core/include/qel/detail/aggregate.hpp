// Compile-time facts about a record (an aggregate): how many members it has and whether a list of
// member pointers names them in declaration order. They let a description of a record's members
// fail the build when a member is added to the record and forgotten in the description. A helper of
// the core's public templates (the record descriptions); not meant for code outside the core.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace qel::aggregate {

namespace detail {

// Converts to any member type; only ever named in unevaluated operands.
struct AnyMember {
  template <class U>
  operator U&() const&& noexcept;
};

template <class T, std::size_t... I>
constexpr bool brace_initializable(std::index_sequence<I...>) {
  return requires {
    T{(void(I), AnyMember{})...};
  };
}

template <class T, std::size_t N>
constexpr std::size_t count_members() {
  if constexpr (brace_initializable<T>(std::make_index_sequence<N + 1>{})) {
    return count_members<T, N + 1>();
  } else {
    return N;
  }
}

}  // namespace detail

// The number of members of the aggregate `T` (no base classes, no arrays of members: the core's
// records are plain structs).
template <class T>
requires std::is_aggregate_v<T>
inline constexpr std::size_t member_count = detail::count_members<T, 0>();

// Whether `Members` (pointers to members of `T`) stand in the order `T` declares them: told by
// the addresses of the members in one unconstructed object, which needs GCC's constant evaluator.
// Elsewhere the order is checked at run time only (see capi::misordered_records).
template <class T, auto... Members>
consteval bool in_declaration_order() {
#if defined(__GNUC__) && !defined(__clang__)
  if constexpr (sizeof...(Members) < 2) {
    return true;
  } else {
    union Storage {
      T record;
      char none;
      constexpr Storage() : none() {}
      constexpr ~Storage() {}
    } storage;
    const void* const addresses[] = {static_cast<const void*>(&(storage.record.*Members))...};
    for (std::size_t i = 1; i < sizeof...(Members); ++i) {
      if (!(addresses[i - 1] < addresses[i]))
        return false;
    }
    return true;
  }
#else
  return true;
#endif
}

}  // namespace qel::aggregate
