// The text of the profiles file. Reading does its parsing and checking before the store's lock is
// taken, and holds it only to swap in the result.
#include <limits>
#include <unordered_set>

#include "qel/store.hpp"

#include "store/limit_texts.hpp"

namespace qel::store {
namespace {

// The overlap rule of profiles_overlap, kept as the keys already claimed, so that checking a
// file's entries against those kept before them stays linear.
class ClaimedKeys {
 public:
  bool overlaps(const profile::Profile& profile, const std::vector<std::string>& keys) const {
    if (profile::is_every_other_app(profile))
      return m_every_other;
    for (const std::string& key : keys) {
      if (m_keys.contains(key))
        return true;
    }
    return false;
  }

  void claim(const profile::Profile& profile, std::vector<std::string>&& keys) {
    if (profile::is_every_other_app(profile)) {
      m_every_other = true;
      return;
    }
    for (std::string& key : keys)
      m_keys.insert(std::move(key));
  }

 private:
  bool m_every_other = false;
  std::unordered_set<std::string> m_keys;
};

}  // namespace

std::string ProfileStore::save_json() const {
  json::Object file;
  {
    const std::lock_guard lock(m_lock);
    json::Array profiles;
    profiles.reserve(m_profiles.size() + m_kept.size());
    for (const profile::Profile& stored : m_profiles)
      profiles.push_back(profile::to_value(stored));
    for (const KeptEntry& kept : m_kept)
      profiles.push_back(kept.value);
    file.emplace("profiles", json::Value(std::move(profiles)));
    file.emplace("revision", json::Value::unsigned_integer(m_revision));
  }
  file.emplace("schema", json::Value::unsigned_integer(1));
  return json::to_pretty_text(json::Value(std::move(file)));
}

Expected<LoadReport> ProfileStore::load_json(std::string_view text) {
  auto document = json::parse_value(text);
  if (!document)
    return std::unexpected(StreamInputError::from_json_error(std::move(document.error())));

  StoreFile file;
  if (document->kind() == json::Value::Kind::Array) {
    file.profiles = std::move(document->as_array());
  } else {
    auto read = document->kind() == json::Value::Kind::Object
                    ? json::read_described<StoreFile>(std::move(*document))
                    : json::Result<StoreFile>(
                          std::unexpected(json::invalid_type(*document, "struct StoreFile")));
    if (!read) {
      return std::unexpected(
          StreamInputError::invalid_json("profiles file: " + read.error().text()));
    }
    file = std::move(*read);
  }

  LoadReport report;
  report.revision = file.revision;
  std::vector<profile::Profile> loaded;
  std::vector<KeptEntry> kept;
  ClaimedKeys claimed;
  const bool bounded_size = m_limits.max_profile_bytes != StoreLimits{}.max_profile_bytes;
  for (std::size_t i = 0; i < file.profiles.size(); ++i) {
    const std::string where = "profiles[" + std::to_string(i) + "]: ";
    json::Value& entry = file.profiles[i];
    json::Value original = entry;
    auto skip = [&](std::string reason, std::optional<profile::Profile> duplicate = {}) {
      report.skipped.push_back(where + reason);
      kept.push_back({std::move(original), std::move(duplicate)});
    };
    auto read = profile::read_profile(std::move(entry));
    if (!read) {
      skip(read.error().text());
      continue;
    }
    if (auto valid = profile::validate_profile(*read, false); !valid) {
      skip(valid.error().text());
      continue;
    }
    std::vector<std::string> keys = profile::normalized_keys(*read);
    if (claimed.overlaps(*read, keys)) {
      std::string reason = read->app_key + " duplicates an earlier profile";
      skip(std::move(reason), std::move(*read));
      continue;
    }
    if (bounded_size) {
      const std::size_t bytes = profile_file_bytes(*read);
      if (bytes > m_limits.max_profile_bytes) {
        skip(profile_too_large(bytes, m_limits.max_profile_bytes));
        continue;
      }
    }
    if (loaded.size() >= m_limits.max_profiles) {
      skip("more than the " + std::to_string(m_limits.max_profiles) + " profiles the store keeps");
      continue;
    }
    claimed.claim(*read, std::move(keys));
    loaded.push_back(std::move(*read));
  }
  report.loaded = loaded.size() > std::numeric_limits<std::uint32_t>::max()
                      ? std::numeric_limits<std::uint32_t>::max()
                      : static_cast<std::uint32_t>(loaded.size());

  const std::lock_guard lock(m_lock);
  m_profiles = std::move(loaded);
  m_kept = std::move(kept);
  m_revision = file.revision;
  return report;
}

}  // namespace qel::store
