/*
 * Builds the preview's sample profile library in a folder of its own: sampleKey makes one shortcut
 * Quick Key, sampleGroups puts those keys into two groups, and makeSampleLibrary opens a store
 * there, puts the groups on the profile it resolves for the sample app key, and registers one
 * sample tablet.
 */
#include "app/PreviewSamples.hpp"

#include <QUuid>

#include <qel/keys.hpp>
#include <qel/presets.hpp>

#include "app/UIPreview.hpp"

namespace qel::host::app {

namespace {

// A Quick Key that presses one character key: the character and, where the US layout has it,
// its usage; modifiers in the stored convention.
profile::QuickKey sampleKey(std::string id, std::string name, std::string character,
                            std::uint8_t modifiers, std::optional<std::string> colour) {
  // Without a US-layout match the key keeps its default usage and carries the character alone.
  profile::Shortcut shortcut;
  if (const auto us = keys::us_key_for_char(character))
    shortcut.key.hid = us->hid;
  shortcut.key.character = std::move(character);
  shortcut.modifiers = modifiers;
  profile::QuickKey key;
  key.id = std::move(id);
  key.name = std::move(name);
  key.color = std::move(colour);
  key.action.action_type = "shortcut";
  key.action.shortcut = std::move(shortcut);
  return key;
}

}  // namespace

std::vector<profile::ProfileGroup> sampleGroups() {
  // Option and command in the stored convention.
  constexpr std::uint8_t kOptionCommand = 12;
  // The keys are assigned after the group is made, so the designated initializer can leave them
  // empty.
  profile::ProfileGroup paint{.id = "paint", .name = "Paint", .keys = {}, .extra = {}};
  paint.keys = {
      sampleKey("water", "Water", "w", 0, "blue"), sampleKey("blow", "Blow", "o", 0, std::nullopt),
      sampleKey("dry", "Dry", "y", 0, "amber"), sampleKey("wet", "Show wet", "h", 0, std::nullopt)};
  profile::ProfileGroup canvas{.id = "canvas", .name = "Canvas", .keys = {}, .extra = {}};
  canvas.keys = {sampleKey("fit", "Fit", ".", 0, std::nullopt),
                 sampleKey("straighten", "Straighten", "0", kOptionCommand, std::nullopt)};
  return {std::move(paint), std::move(canvas)};
}

std::unique_ptr<profiles::ProfileLibrary> makeSampleLibrary(
    const std::filesystem::path& temporaryFolder, runtime::LogSink& logs,
    runtime::Executor& saves) {
  // A fresh upper-case UUID without braces per run, so two previews never share a profiles file.
  const auto folder = temporaryFolder /
                      ("qelhost-ui-preview-" +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
  auto library =
      std::make_unique<profiles::ProfileLibrary>(std::make_unique<profiles::HostProfileStore>(
          folder / "profiles.json", presets::PresetLibrary::builtin(), logs, saves));
  // If the key does not resolve, or no entry exists under the normalized key, the library keeps
  // the preset's groups unchanged.
  if (const auto resolved = library->store().resolve(kSampleAppKey)) {
    if (const auto entry = library->entry(profile::normalize_app_key(resolved->app_key))) {
      auto edited = entry->profile;
      edited.groups = sampleGroups();
      // Saves only when the groups differ, passing the entry's updated_at along with the edited
      // profile.
      if (edited != entry->profile)
        library->save(std::move(edited), entry->profile.updated_at);
    }
  }
  // Exactly one tablet, which uses profiles.
  library->setTablets({{.name = kSampleTabletName, .usesProfiles = true}});
  return library;
}

}  // namespace qel::host::app
