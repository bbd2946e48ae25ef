#include "qel/presets.hpp"

#include "internal/app_keys.hpp"
#include "internal/preset_texts.hpp"

namespace qel::presets {
namespace {

std::vector<json::Value> entries_of(json::Value&& document) {
  switch (document.kind()) {
    case json::Value::Kind::Array:
      return std::move(document.as_array());
    case json::Value::Kind::Object: {
      json::Object& members = document.as_object();
      const auto list = members.find("profiles");
      if (list != members.end() && list->second.kind() == json::Value::Kind::Array &&
          !members.contains("appKey")) {
        return std::move(list->second.as_array());
      }
      std::vector<json::Value> single;
      single.push_back(std::move(document));
      return single;
    }
    default:
      return {};
  }
}

}  // namespace

std::shared_ptr<const PresetLibrary> library_from_texts(std::span<const BuiltinText> texts) {
  std::vector<profile::Profile> presets;
  std::vector<std::string> failures;
  for (const BuiltinText& builtin : texts) {
    auto file = parse_preset_file(builtin.id, builtin.text);
    if (!file) {
      failures.push_back(std::string(builtin.id) + ": " + file.error().text());
      continue;
    }
    for (profile::Profile& preset : file->profiles)
      presets.push_back(std::move(preset));
    for (std::string& line : file->skipped)
      failures.push_back(std::move(line));
  }
  return PresetLibrary::from_profiles_with_failures(std::move(presets), std::move(failures));
}

std::shared_ptr<const PresetLibrary> PresetLibrary::builtin() {
  // A function-local static is initialised exactly once, and concurrent first callers wait.
  static const std::shared_ptr<const PresetLibrary> library = library_from_texts(kBuiltinTexts);
  return library;
}

std::shared_ptr<const PresetLibrary> PresetLibrary::from_profiles(
    std::vector<profile::Profile> presets) {
  return from_profiles_with_failures(std::move(presets), {});
}

std::shared_ptr<const PresetLibrary> PresetLibrary::from_profiles_with_failures(
    std::vector<profile::Profile> presets, std::vector<std::string> failures) {
  return std::shared_ptr<const PresetLibrary>(
      new PresetLibrary(std::move(presets), std::move(failures)));
}

const profile::Profile* PresetLibrary::for_app(std::string_view app_key) const {
  const std::string normalized = profile::normalize_app_key(app_key);
  for (const profile::Profile& preset : m_presets) {
    if (!profile::is_every_other_app(preset) && profile::applies_to_normalized(preset, normalized))
      return &preset;
  }
  return nullptr;
}

const profile::Profile* PresetLibrary::every_other() const {
  for (const profile::Profile& preset : m_presets) {
    if (profile::is_every_other_app(preset))
      return &preset;
  }
  return nullptr;
}

const profile::Profile* PresetLibrary::with_id(std::string_view id) const {
  for (const profile::Profile& preset : m_presets) {
    if (preset.preset && *preset.preset == id)
      return &preset;
  }
  return nullptr;
}

namespace {
std::optional<profile::Profile> copy_of(const profile::Profile* preset) {
  if (preset == nullptr)
    return std::nullopt;
  return *preset;
}
}  // namespace

std::optional<profile::Profile> PresetLibrary::preset_for(std::string_view app_key) const {
  return copy_of(for_app(app_key));
}

std::optional<profile::Profile> PresetLibrary::preset_with_id(std::string_view id) const {
  return copy_of(with_id(id));
}

std::optional<profile::Profile> PresetLibrary::every_other_app() const {
  return copy_of(every_other());
}

std::vector<profile::Profile> builtin_presets() {
  return PresetLibrary::builtin()->presets();
}

Expected<profile::PresetFile> parse_preset_file(std::string_view id, std::string_view json) {
  auto document = json::parse_value(json);
  if (!document)
    return std::unexpected(StreamInputError::from_json_error(std::move(document.error())));
  profile::PresetFile file;
  std::vector<json::Value> entries = entries_of(std::move(*document));
  file.profiles.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string where = std::string(id) + "[" + std::to_string(i) + "]: ";
    auto read = profile::read_profile(std::move(entries[i]));
    if (!read) {
      file.skipped.push_back(where + read.error().message);
      continue;
    }
    if (auto valid = profile::validate_profile(*read, false); !valid) {
      file.skipped.push_back(where + valid.error().text());
      continue;
    }
    if (!read->preset)
      read->preset = std::string(id);
    file.profiles.push_back(std::move(*read));
  }
  return file;
}

}  // namespace qel::presets
