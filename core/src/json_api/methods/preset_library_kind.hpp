// Preset libraries in the handle table: made by the presets family, used by the profileStore
// family's constructor. A library never changes, so the table holds it as const.
#pragma once

#include "handle_table.hpp"
#include "qel/presets.hpp"

namespace qel::json_api {

using PresetLibraryKind = ObjectKind<const presets::PresetLibrary, "presetLibrary">;

}  // namespace qel::json_api
