// Which applications a profile claims, and which of two versions of a profile was saved last.
#include <algorithm>

#include "internal/app_keys.hpp"
#include "internal/unicode.hpp"
#include "qel/constants.hpp"
#include "qel/profile.hpp"

#include "stamp.hpp"

namespace qel::profile {
namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool ends_with_exe(std::string_view text) {
  constexpr std::string_view kExe = ".exe";
  if (text.size() < kExe.size())
    return false;
  const std::string_view tail = text.substr(text.size() - kExe.size());
  return std::equal(tail.begin(), tail.end(), kExe.begin(),
                    [](char c, char e) { return ascii_lower(c) == e; });
}

// The part of a key that normalisation keeps, before lowercasing.
std::string_view reduce_app_key(std::string_view app_key) {
  std::string_view key = unicode::trim_white_space(app_key);
  // Windows hosts may report a whole executable path; a bundle identifier or a Unix path that
  // merely holds a slash stays whole.
  const bool windows_path = key.find('\\') != std::string_view::npos ||
                            (key.find('/') != std::string_view::npos && ends_with_exe(key));
  if (windows_path)
    key = unicode::trim_white_space(key.substr(key.find_last_of("\\/") + 1));
  return key;
}

// Whether `app_key` normalises to `normalized`, without building the normalised text for the
// ASCII keys that nearly every application has.
bool normalizes_to(std::string_view app_key, std::string_view normalized) {
  const std::string_view key = reduce_app_key(app_key);
  if (!is_ascii(key))
    return unicode::to_lower(key) == normalized;
  return std::equal(key.begin(), key.end(), normalized.begin(), normalized.end(),
                    [](char c, char n) { return ascii_lower(c) == n; });
}

}  // namespace

std::string normalize_app_key(std::string_view app_key) {
  const std::string_view key = reduce_app_key(app_key);
  // The default lowercase mapping of ASCII is A-Z alone; the full mapping looks every character
  // up in the Unicode tables.
  if (!is_ascii(key))
    return unicode::to_lower(key);
  std::string lowered(key);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
  return lowered;
}

bool applies_to_normalized(const Profile& profile, std::string_view normalized) {
  if (normalized.empty())
    return false;
  if (normalizes_to(profile.app_key, normalized))
    return true;
  return profile.aliases &&
         std::any_of(profile.aliases->begin(), profile.aliases->end(),
                     [&](const std::string& alias) { return normalizes_to(alias, normalized); });
}

std::vector<std::string_view> profile_keys(const Profile& profile) {
  std::vector<std::string_view> keys;
  keys.reserve(1 + (profile.aliases ? profile.aliases->size() : 0));
  keys.emplace_back(profile.app_key);
  if (profile.aliases) {
    for (const std::string& alias : *profile.aliases)
      keys.emplace_back(alias);
  }
  return keys;
}

std::vector<std::string> normalized_keys(const Profile& profile) {
  std::vector<std::string> normalized;
  for (std::string_view key : profile_keys(profile)) {
    std::string form = normalize_app_key(key);
    if (!form.empty() && std::find(normalized.begin(), normalized.end(), form) == normalized.end())
      normalized.push_back(std::move(form));
  }
  return normalized;
}

bool is_every_other_app_key(std::string_view app_key) {
  return unicode::trim_white_space(app_key) == constants::every_other_app_key();
}

bool is_every_other_app(const Profile& profile) {
  return is_every_other_app_key(profile.app_key);
}

bool profile_applies_to(const Profile& profile, std::string_view app_key) {
  return applies_to_normalized(profile, normalize_app_key(app_key));
}

std::optional<time::Instant> updated_instant(const Profile& profile) {
  return time::parse_rfc3339(profile.updated_at);
}

bool profile_is_newer(const Profile& a, const Profile& b) {
  const auto a_instant = updated_instant(a);
  if (!a_instant)
    return false;
  const auto b_instant = updated_instant(b);
  return !b_instant || *a_instant > *b_instant;
}

bool profiles_overlap(const Profile& a, const Profile& b) {
  const bool a_every_other = is_every_other_app(a);
  const bool b_every_other = is_every_other_app(b);
  if (a_every_other || b_every_other)
    return a_every_other && b_every_other;
  const std::vector<std::string> a_keys = normalized_keys(a);
  const std::vector<std::string> b_keys = normalized_keys(b);
  return std::any_of(a_keys.begin(), a_keys.end(), [&](const std::string& key) {
    return std::find(b_keys.begin(), b_keys.end(), key) != b_keys.end();
  });
}

}  // namespace qel::profile
