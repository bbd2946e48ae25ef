// Which applications a profile claims, and which of two versions of a profile was saved last.
#include <algorithm>

#include "qel/constants.hpp"
#include "qel/internal/unicode.hpp"
#include "qel/profile.hpp"

namespace qel::profile {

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
  const std::string wanted = normalize_app_key(app_key);
  if (wanted.empty())
    return false;
  if (normalize_app_key(profile.app_key) == wanted)
    return true;
  if (profile.aliases) {
    for (const std::string& alias : *profile.aliases) {
      if (normalize_app_key(alias) == wanted)
        return true;
    }
  }
  return false;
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
