// The method table behind `JsonApi::call`: families sorted by name, each with its rows sorted by
// name, so that the whole table is sorted (both checked at compile time).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "handle_table.hpp"
#include "method.hpp"
#include "method_row.hpp"
#include "qel/error.hpp"

namespace qel::json_api {

struct MethodFamily {
  std::string_view name;
  const std::span<const MethodRow>* rows;  // the family file's own rows
};

// Sorted by name, each a family name once.
constexpr bool families_sorted(std::span<const MethodFamily> families) {
  for (std::size_t i = 0; i < families.size(); ++i) {
    if (!is_family_name(families[i].name))
      return false;
    if (i > 0 && !(families[i - 1].name < families[i].name))
      return false;
  }
  return true;
}

// The interface's families, sorted by name.
std::span<const MethodFamily> method_families();

// The rows of some families by name, so that a lookup costs one hash and about one comparison
// however many methods there are.
class MethodIndex {
 public:
  explicit MethodIndex(std::span<const MethodFamily> families);

  // The row of exactly this name (bytes, case-sensitive), or nullptr.
  const MethodRow* find(std::string_view name) const;

 private:
  std::unordered_map<std::string_view, const MethodRow*> m_rows;
};

// The index of the interface's own families, built on first use.
const MethodIndex& method_index();

// Judges the args text (empty or white space is an empty object, anything else must be one JSON
// object), then looks `method` up in `index` and runs it. The answer is compact JSON text.
Expected<std::string> call_method(const MethodIndex& index, HandleTable& handles,
                                  std::string_view method, std::string_view args);

}  // namespace qel::json_api
