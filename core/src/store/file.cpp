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

// The file's text around its entries, without white space.
constexpr std::string_view kCompactOpening = R"({"profiles":[)";
constexpr std::string_view kCompactRevision = R"(],"revision":)";
constexpr std::string_view kCompactClosing = R"(,"schema":1})";

std::size_t compact_profile_bytes(const profile::Profile& stored) {
  return json::to_compact_text(profile::to_value(stored)).size();
}

std::size_t decimal_digits(std::uint64_t n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10)
    ++digits;
  return digits;
}

// A profile's pretty text at the depth of an entry of "profiles".
void append_pretty_entry(std::string& out, const profile::Profile& stored) {
  for (const char c : json::to_pretty_text(profile::to_value(stored))) {
    out += c;
    if (c == '\n')
      out += "    ";
  }
}

}  // namespace

std::size_t ProfileStore::profile_bytes_locked() const {
  std::size_t bytes = 0;
  for (const profile::Profile& stored : m_profiles)
    bytes += compact_profile_bytes(stored);
  return bytes;
}

std::size_t ProfileStore::compact_file_bytes_locked(std::size_t profile_bytes, std::size_t profiles,
                                                    std::uint64_t revision) const {
  std::size_t bytes = kCompactOpening.size() + profile_bytes + kCompactRevision.size() +
                      decimal_digits(revision) + kCompactClosing.size();
  for (const KeptEntry& kept : m_kept)
    bytes += kept.text.size();
  const std::size_t all = profiles + m_kept.size();
  return bytes + (all > 0 ? all - 1 : 0);  // the commas between entries
}

std::string ProfileStore::save_json() const {
  const std::lock_guard lock(m_lock);
  const std::size_t entries = m_profiles.size() + m_kept.size();
  std::string text = "{\n  \"profiles\": [";
  for (std::size_t i = 0; i < entries; ++i) {
    text += i == 0 ? "\n    " : ",\n    ";
    if (i < m_profiles.size())
      append_pretty_entry(text, m_profiles[i]);
    else
      text += m_kept[i - m_profiles.size()].text;
  }
  text += entries == 0 ? "]" : "\n  ]";
  text += ",\n  \"revision\": " + std::to_string(m_revision) + ",\n  \"schema\": 1\n}";
  if (text.size() <= m_limits.max_file_bytes)
    return text;

  // The white space would take the file past what is read back: the same content without it.
  text.assign(kCompactOpening);
  for (std::size_t i = 0; i < entries; ++i) {
    if (i > 0)
      text += ',';
    if (i < m_profiles.size())
      text += json::to_compact_text(profile::to_value(m_profiles[i]));
    else
      text += m_kept[i - m_profiles.size()].text;
  }
  text += kCompactRevision;
  text += std::to_string(m_revision);
  text += kCompactClosing;
  return text;
}

Expected<LoadReport> ProfileStore::load_json(std::string_view text) {
  // The entries are kept as text, so that those the store cannot use are written back as they
  // were read, whatever their numbers or repeated members.
  auto listed = json::parse_listed_document(text, "profiles");
  if (!listed)
    return std::unexpected(StreamInputError::from_json_error(std::move(listed.error())));

  StoreFile file;
  json::Value& document = listed->document;
  if (document.kind() != json::Value::Kind::Array) {
    auto read = document.kind() == json::Value::Kind::Object
                    ? json::read_described<StoreFile>(std::move(document))
                    : json::Result<StoreFile>(
                          std::unexpected(json::invalid_type(document, "struct StoreFile")));
    if (!read) {
      return std::unexpected(
          StreamInputError::invalid_json("profiles file: " + read.error().text()));
    }
    file = std::move(*read);
  }
  const std::vector<std::string_view>& entries = listed->entries;

  LoadReport report;
  report.revision = file.revision;
  std::vector<profile::Profile> loaded;
  std::vector<KeptEntry> kept;
  ClaimedKeys claimed;
  const bool bounded_size = m_limits.max_profile_bytes != StoreLimits{}.max_profile_bytes;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string where = "profiles[" + std::to_string(i) + "]: ";
    auto skip = [&](std::string reason, KeptEntry kept_entry = {}) {
      report.skipped.push_back(where + reason);
      kept_entry.text = std::string(entries[i]);
      kept.push_back(std::move(kept_entry));
    };
    auto value = json::parse_value(entries[i]);
    if (!value) {
      skip(value.error().text());
      continue;
    }
    auto read = profile::read_profile(std::move(*value));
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
      const bool every_other = profile::is_every_other_app(*read);
      skip(read->app_key + " duplicates an earlier profile",
           {.text = {}, .duplicate = true, .every_other = every_other, .keys = std::move(keys)});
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

  if (m_limits.max_file_bytes != StoreLimits{}.max_file_bytes) {
    std::size_t bytes = kCompactOpening.size() + kCompactRevision.size() +
                        decimal_digits(file.revision) + kCompactClosing.size();
    for (const profile::Profile& stored : loaded)
      bytes += compact_profile_bytes(stored) + 1;
    for (const KeptEntry& entry : kept)
      bytes += entry.text.size() + 1;
    if (!loaded.empty() || !kept.empty())
      --bytes;  // one comma fewer than entries
    if (bytes > m_limits.max_file_bytes) {
      return std::unexpected(StreamInputError::invalid_json(
          "profiles file: written back it would take " + std::to_string(bytes) +
          " bytes, more than the " + std::to_string(m_limits.max_file_bytes) +
          " the file may take"));
    }
  }

  const std::lock_guard lock(m_lock);
  m_profiles = std::move(loaded);
  m_kept = std::move(kept);
  m_revision = file.revision;
  return report;
}

}  // namespace qel::store
