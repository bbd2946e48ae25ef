// The built-in preset texts and the making of a library from such texts. Internal to the core and
// its tests.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "qel/presets.hpp"

namespace qel::presets {

struct BuiltinText {
  std::string_view id;
  std::string_view text;
};

// In library order (ascending id).
inline constexpr std::size_t kBuiltinCount = 11;
extern const std::array<BuiltinText, kBuiltinCount> kBuiltinTexts;

// A library from preset texts, in order: each text's profiles are appended and its skipped lines
// go to the failures; a text that is not JSON costs only itself, as the line "<id>: <error>".
std::shared_ptr<const PresetLibrary> library_from_texts(std::span<const BuiltinText> texts);

}  // namespace qel::presets
