// A part's share of the published state: it sets only the fields it owns (a set of another's does
// not compile) and reads the rest. Main thread, like the model it writes.
#pragma once

#include <type_traits>
#include <utility>

#include "server/ServerModel.hpp"

namespace qel::host::server {

namespace detail {
template <auto A, auto B>
constexpr bool sameField() {
  if constexpr (std::is_same_v<decltype(A), decltype(B)>)
    return A == B;
  else
    return false;
}
}  // namespace detail

template <auto... Owned>
class PublishedFields {
  template <auto Field>
  static constexpr bool kOwns = (detail::sameField<Field, Owned>() || ...);

 public:
  explicit PublishedFields(PublishedModel& model) : m_model(model) {}

  template <auto Field, class Value>
  void set(Value&& value) {
    static_assert(kOwns<Field>, "a field another part publishes");
    m_model.set<Field>(std::forward<Value>(value));
  }
  const PublishedState& state() const { return m_model.state(); }
  // A share of these fields, for a part this one owns.
  template <auto... Some>
  PublishedFields<Some...> share() const {
    static_assert((kOwns<Some> && ...), "a field another part publishes");
    return PublishedFields<Some...>(m_model);
  }

 private:
  PublishedModel& m_model;
};

}  // namespace qel::host::server
