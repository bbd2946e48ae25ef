// The built-in preset texts, in library order (ascending id). Internal to the core.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qel::presets {

struct BuiltinText {
  std::string_view id;
  std::string_view text;
};

inline constexpr std::size_t kBuiltinCount = 11;
extern const std::array<BuiltinText, kBuiltinCount> kBuiltinTexts;

}  // namespace qel::presets
