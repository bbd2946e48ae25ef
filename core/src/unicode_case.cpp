#include "qel/internal/unicode_case.hpp"

#include <algorithm>

#include "qel/internal/unicode.hpp"

namespace qel::unicode {

void append_upper(std::string& out, char32_t c) {
  const UpperMapping* begin = tables::kUpperMappings;
  const UpperMapping* end = begin + tables::kUpperMappingCount;
  const UpperMapping* it =
      std::lower_bound(begin, end, c, [](const UpperMapping& m, char32_t v) { return m.from < v; });
  if (it == end || it->from != c) {
    append_utf8(out, c);
    return;
  }
  for (char32_t u : it->to) {
    if (u == 0)
      break;
    append_utf8(out, u);
  }
}

}  // namespace qel::unicode
