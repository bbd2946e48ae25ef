// Presets: read-only profiles that apply to an application until the user saves one of their own.
// The built-in library is made once per process from texts compiled into the core; other
// libraries are made from given profiles. Libraries never change once made, so any thread may
// read them without a lock.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qel/error.hpp"
#include "qel/profile.hpp"

namespace qel::presets {

struct BuiltinText;  // core/src/internal/preset_texts.hpp

class PresetLibrary {
 public:
  // The process-wide built-in library: the same object on every call. The first call, from any
  // thread or from several at once, makes it exactly once; the others wait for it.
  static std::shared_ptr<const PresetLibrary> builtin();
  // A library over exactly these profiles in this order: no validation, no ids filled in.
  static std::shared_ptr<const PresetLibrary> from_profiles(std::vector<profile::Profile> presets);

  // Copies. The first preset in library order whose own app key is not "*" and which applies to
  // `app_key` (app key or alias); never a "*" preset.
  std::optional<profile::Profile> preset_for(std::string_view app_key) const;
  // The first preset whose "preset" id equals `id` byte for byte.
  std::optional<profile::Profile> preset_with_id(std::string_view id) const;
  // The first preset whose app key, trimmed, is "*".
  std::optional<profile::Profile> every_other_app() const;
  std::vector<profile::Profile> presets() const { return m_presets; }
  // One line per preset text or entry that was left out.
  std::vector<std::string> failures() const { return m_failures; }

  // The same lookups answering the library's own profile (valid as long as the library), for
  // the store's scans.
  const profile::Profile* for_app(std::string_view app_key) const;
  const profile::Profile* every_other() const;
  const profile::Profile* with_id(std::string_view id) const;
  const std::vector<profile::Profile>& entries() const noexcept { return m_presets; }

 private:
  friend std::shared_ptr<const PresetLibrary> library_from_texts(
      std::span<const BuiltinText> texts);
  static std::shared_ptr<const PresetLibrary> from_profiles_with_failures(
      std::vector<profile::Profile> presets, std::vector<std::string> failures);
  PresetLibrary(std::vector<profile::Profile> presets, std::vector<std::string> failures)
      : m_presets(std::move(presets)), m_failures(std::move(failures)) {}

  std::vector<profile::Profile> m_presets;
  std::vector<std::string> m_failures;
};

// Copies of the built-in library's presets.
std::vector<profile::Profile> builtin_presets();

// Reads a preset text: one profile, an array of them, or an object whose "profiles" array holds
// them (when it has no "appKey"). Entries that do not read or fail lenient validation are skipped
// with "<id>[<index>]: <reason>"; the others are kept in order, a missing "preset" id set to `id`.
// Other JSON values hold no entries. Fails only, with InvalidJson, when the text is not JSON.
Expected<profile::PresetFile> parse_preset_file(std::string_view id, std::string_view json);

}  // namespace qel::presets
