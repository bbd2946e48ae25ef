#include "method_table.hpp"

#include <algorithm>
#include <iterator>

#include "internal/unicode.hpp"
#include "method_families.inc"
#include "qel/detail/try.hpp"

namespace qel::json_api {

namespace families {
#define QEL_DECLARE_FAMILY(family) extern const std::span<const MethodRow> family##_rows;
QEL_JSON_METHOD_FAMILIES(QEL_DECLARE_FAMILY)
#undef QEL_DECLARE_FAMILY
}  // namespace families

namespace {

constexpr MethodFamily kFamilies[] = {
#define QEL_FAMILY_ROW(family) {#family, &families::family##_rows},
    QEL_JSON_METHOD_FAMILIES(QEL_FAMILY_ROW)
#undef QEL_FAMILY_ROW
};
static_assert(families_sorted(kFamilies), "families must be sorted by name, each name once");

}  // namespace

std::span<const MethodFamily> method_families() {
  return kFamilies;
}

MethodIndex::MethodIndex(std::span<const MethodFamily> families) {
  for (const MethodFamily& family : families) {
    for (const MethodRow& row : *family.rows)
      m_rows.emplace(row.name, &row);
  }
}

const MethodRow* MethodIndex::find(std::string_view name) const {
  auto found = m_rows.find(name);
  return found == m_rows.end() ? nullptr : found->second;
}

const MethodIndex& method_index() {
  static const MethodIndex index(kFamilies);
  return index;
}

Expected<std::string> call_method(const MethodIndex& index, HandleTable& handles,
                                  std::string_view method, std::string_view args) {
  json::Object members;
  const std::string_view trimmed = unicode::trim_white_space(args);
  if (!trimmed.empty()) {
    auto parsed = json::parse_value(trimmed);
    if (!parsed)
      return std::unexpected(StreamInputError::from_json_error(parsed.error()));
    if (parsed->kind() != json::Value::Kind::Object) {
      return std::unexpected(
          StreamInputError::invalid_arguments("arguments must be a JSON object"));
    }
    members = std::move(parsed->as_object());
  }
  const MethodRow* row = index.find(method);
  if (row == nullptr)
    return std::unexpected(StreamInputError::unknown_method(std::string(method)));
  Arguments arguments(std::move(members));
  QEL_TRY(result, row->run(arguments, handles));
  return json::to_compact_text(result);
}

}  // namespace qel::json_api
