// Preset libraries, and the built-in presets every front end shares.
#include "qel/presets.hpp"
#include "method.hpp"
#include "preset_library_kind.hpp"

namespace qel::json_api {
namespace {

using Profiles = Read<&profile::read_profile_list, "array of profile objects">;

NewObject<PresetLibraryKind> new_library(std::optional<std::vector<profile::Profile>> profiles) {
  return {presets::PresetLibrary::from_profiles(profiles ? std::move(*profiles)
                                                         : std::vector<profile::Profile>{})};
}

// The id, not the preset: the whole preset is in presets.builtin.
std::optional<std::string> lookup(std::string_view app_key) {
  const profile::Profile* preset = presets::PresetLibrary::builtin()->for_app(app_key);
  if (preset == nullptr)
    return std::nullopt;
  return preset->preset;
}

constexpr MethodRow kRows[] = {
    method<"presets.builtin", presets::builtin_presets>("Every built-in preset, in library order."),
    method<"presets.lookup", lookup, Required<"appKey", Text>>(
        "The id of the built-in preset made for an app, or null; never the \"*\" preset."),
    method<"presets.new", new_library, Optional<"profiles", Profiles>>(
        "`{\"handle\"}`: a preset library over exactly these profiles (default none), in this "
        "order, for profileStore.new."),
    method<"presets.parseFile", presets::parse_preset_file, Required<"id", Text>, JsonText<"json">>(
        "`{\"profiles\", \"skipped\"}`: the valid profiles of a preset file (one profile, a list, "
        "or an object with a \"profiles\" list), each given the file's id when it has none, and "
        "one line per entry left out."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(presets, kRows)

}  // namespace qel::json_api
