// The one shape of everything a window shows: a plain state struct, changed one member at a time,
// and viewers told which member was just assigned. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::runtime {

// Names one member of a model's state. Equal only for the same member of the same struct; its
// name (the member's) is for people reading a failed test.
class ModelField {
 public:
  template <auto Member>
  static constexpr ModelField of() {
    return ModelField(&kTag<Member>);
  }

  constexpr std::string_view name() const { return m_tag->name; }
  friend constexpr bool operator==(ModelField a, ModelField b) { return a.m_tag == b.m_tag; }
  friend std::ostream& operator<<(std::ostream& out, ModelField field) {
    return out << field.name();
  }

 private:
  struct Tag {
    std::string_view name;
  };

  // The member's name, read from the compiler's spelling of this function's template argument
  // ("... Member = &ns::State::name]" or "...; ...").
  template <auto Member>
  static constexpr std::string_view memberName() {
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "Member = ";
    constexpr auto start = signature.find(marker) + marker.size();
    constexpr auto end = signature.find_first_of(";]", start);
    constexpr auto path = signature.substr(start, end - start);
    return path.substr(path.rfind(':') + 1);
  }

  template <auto Member>
  static constexpr Tag kTag{memberName<Member>()};

  constexpr explicit ModelField(const Tag* tag) : m_tag(tag) {}
  const Tag* m_tag;
};

// `modelField<&State::member>`: the field a viewer hears of when that member is set.
template <auto Member>
inline constexpr ModelField modelField = ModelField::of<Member>();

template <class State>
class ObservableModel {
 public:
  ObservableModel() = default;
  explicit ObservableModel(State initial) : m_state(std::move(initial)) {}
  ObservableModel(const ObservableModel&) = delete;
  ObservableModel& operator=(const ObservableModel&) = delete;

  // Valid until the next `set`; copy it to keep it.
  const State& state() const { return m_state; }

  // Assigns the member and tells every viewer, changed or not: a viewer may count the
  // assignments, and a refresh that finds the same value still says so.
  template <auto Member, class Value>
  void set(Value&& value) {
    static_assert(std::is_member_object_pointer_v<decltype(Member)>);
    m_state.*Member = std::forward<Value>(value);
    notify(modelField<Member>);
  }

  // A viewer may subscribe or unsubscribe while it is told; the ones present when the
  // assignment began hear of it. The subscription ends with its handle, even after the model.
  base::Subscription subscribe(std::function<void(ModelField)> onChange) const {
    const auto token = m_viewers->next++;
    m_viewers->byToken.emplace(token, std::move(onChange));
    std::weak_ptr<Viewers> weak = m_viewers;
    return base::Subscription([weak, token] {
      if (auto viewers = weak.lock())
        viewers->byToken.erase(token);
    });
  }

 private:
  struct Viewers {
    std::map<std::uint64_t, std::function<void(ModelField)>> byToken;
    std::uint64_t next = 1;
  };

  void notify(ModelField changed) {
    std::vector<std::function<void(ModelField)>> present;
    present.reserve(m_viewers->byToken.size());
    for (const auto& [token, onChange] : m_viewers->byToken)
      present.push_back(onChange);
    for (auto& onChange : present)
      onChange(changed);
  }

  State m_state;
  std::shared_ptr<Viewers> m_viewers = std::make_shared<Viewers>();
};

}  // namespace qel::host::runtime
