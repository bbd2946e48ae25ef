// What a method family file builds its rows with.
//
// A family is one file: its rows, sorted by name, each named "<family>.<method>" (or the family
// name alone), their bodies, and the object kinds its methods keep in the handle table. A method
// whose work is one core operation is a row alone:
//
//   method<"keys.isModifierHid", keys::is_modifier_hid, Required<"hid", U16>>("...")
//
// reads "hid" with the U16 reader, calls keys::is_modifier_hid with it and answers the result as
// answers.hpp describes. A method with more to do names a function of its own in the same file;
// that function still takes its arguments already read, so the reference lists exactly what the
// method reads. The file is methods/<family>.cpp and ends with QEL_JSON_METHOD_FAMILY(<family>,
// rows); the build finds it there and adds the family to the table (a file whose macro names
// another family fails to link).
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "answers.hpp"
#include "argument_types.hpp"
#include "internal/json_api_method_names.hpp"
#include "literal_name.hpp"
#include "method_row.hpp"
#include "qel/detail/try.hpp"

namespace qel::json_api {

namespace method_detail {

// Reads `Pending` one by one, then calls `Function` with everything read.
template <auto Function, class... Pending>
struct Call;

template <auto Function>
struct Call<Function> {
  template <class... Values>
  static Expected<json::Value> with(Arguments&, HandleTable& handles, Values&&... values) {
    using Result = std::invoke_result_t<decltype(Function), Values&&...>;
    if constexpr (std::is_void_v<Result>) {
      std::invoke(Function, std::forward<Values>(values)...);
      return json::Value();
    } else {
      return answer(handles, std::invoke(Function, std::forward<Values>(values)...));
    }
  }
};

template <auto Function, class Next, class... Rest>
struct Call<Function, Next, Rest...> {
  template <class... Values>
  static Expected<json::Value> with(Arguments& args, HandleTable& handles, Values&&... values) {
    QEL_TRY(value, Next::read(args, handles));
    return Call<Function, Rest...>::with(args, handles, std::forward<Values>(values)...,
                                         std::move(value));
  }
};

template <auto Function, class... Args>
Expected<json::Value> run(Arguments& args, HandleTable& handles) {
  return Call<Function, Args...>::with(args, handles);
}

// The documented arguments (those with a name) of a row, in reading order.
template <class... Args>
inline constexpr auto kArgumentDocs = [] {
  constexpr std::size_t count = ((Args::doc.name.empty() ? 0 : 1) + ... + 0);
  std::array<ArgumentDoc, count> docs{};
  std::size_t i = 0;
  ((Args::doc.name.empty() ? void() : void(docs[i++] = Args::doc)), ...);
  return docs;
}();

}  // namespace method_detail

// The row of method `Name`: reads `Args` in order and answers what `Function` returns for them.
template <LiteralName Name, auto Function, class... Args>
constexpr MethodRow method(std::string_view summary) {
  return {Name.view(), &method_detail::run<Function, Args...>,
          method_detail::kArgumentDocs<Args...>, summary};
}

// Family names are identifiers, which sort after '.': so a list of families sorted by name,
// each with its rows sorted, is the whole table sorted.
constexpr bool is_family_name(std::string_view name) {
  const auto identifier_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  return !name.empty() && std::ranges::all_of(name, identifier_char);
}

// `method` is the family's own name or "<family>.<something>".
constexpr bool belongs_to(std::string_view family, std::string_view method) {
  if (method == family)
    return true;
  return method.size() > family.size() + 1 && method.starts_with(family) &&
         method[family.size()] == '.';
}

// The rows are sorted by name, each name once, and each belongs to `family`.
constexpr bool rows_form_family(std::string_view family, std::span<const MethodRow> rows) {
  if (!is_family_name(family) || rows.empty())
    return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!belongs_to(family, rows[i].name) || rows[i].run == nullptr)
      return false;
    if (i > 0 && !(rows[i - 1].name < rows[i].name))
      return false;
  }
  return true;
}

// Every row is a method of the interface's list of names.
constexpr bool rows_are_known(std::span<const MethodRow> rows) {
  return std::ranges::all_of(rows, [](const MethodRow& row) {
    return std::ranges::find(kKnownMethodNames, row.name) != std::end(kKnownMethodNames);
  });
}

}  // namespace qel::json_api

// Checks a family's rows at compile time and hands them to the method table. Used once per
// family file, inside namespace qel::json_api, after the rows.
#define QEL_JSON_METHOD_FAMILY(family, rows)                                                     \
  static_assert(::qel::json_api::rows_form_family(#family, rows),                                \
                "rows of " #family " must be sorted by name, each name once, and named " #family \
                " or " #family ".<method>");                                                     \
  static_assert(::qel::json_api::rows_are_known(rows),                                           \
                "every row of " #family " must be in kKnownMethodNames");                        \
  namespace families {                                                                           \
  extern const std::span<const MethodRow> family##_rows;                                         \
  constinit const std::span<const MethodRow> family##_rows = rows;                               \
  }
