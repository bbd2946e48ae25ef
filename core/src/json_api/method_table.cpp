#include <algorithm>
#include <iterator>

#include "methods.hpp"
#include "qel/internal/json_api_table.hpp"

namespace qel::json_api {
namespace {

namespace m = methods;

// One row per method, sorted by name (checked below).
constexpr MethodRow kMethods[] = {
    // clang-format off
    {"handle.release", m::handle_release},
    // clang-format on
};

constexpr bool strictly_sorted() {
  for (std::size_t i = 1; i < std::size(kMethods); ++i) {
    if (!(kMethods[i - 1].name < kMethods[i].name))
      return false;
  }
  return true;
}
static_assert(strictly_sorted(), "method rows must be sorted by name, each name once");

}  // namespace

std::span<const MethodRow> method_table() {
  return kMethods;
}

Method find_method(std::string_view name) {
  auto found = std::ranges::lower_bound(kMethods, name, {}, &MethodRow::name);
  if (found == std::end(kMethods) || found->name != name)
    return nullptr;
  return found->run;
}

}  // namespace qel::json_api
