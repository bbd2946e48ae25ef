#include "qel/profile.hpp"

#include <algorithm>

#include "qel/internal/unicode.hpp"

namespace qel::profile {
namespace {

bool ends_with_exe(std::string_view text) {
  constexpr std::string_view kExe = ".exe";
  if (text.size() < kExe.size())
    return false;
  const std::string_view tail = text.substr(text.size() - kExe.size());
  for (std::size_t i = 0; i < kExe.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != kExe[i])
      return false;
  }
  return true;
}

}  // namespace

Expected<Profile> decode_profile(std::string_view text) {
  auto read = json::decode_strict<&read_profile>(text);
  if (!read)
    return std::unexpected(StreamInputError::from_profile_json_error(read.error()));
  return std::move(*read);
}

std::string encode_profile(const Profile& profile) {
  return json::text_of_described(profile);
}

std::string normalize_app_key(std::string_view app_key) {
  std::string_view key = unicode::trim_white_space(app_key);
  // Windows hosts may report a whole executable path; a bundle identifier or a Unix path that
  // merely holds a slash stays whole.
  const bool windows_path = key.find('\\') != std::string_view::npos ||
                            (key.find('/') != std::string_view::npos && ends_with_exe(key));
  if (windows_path) {
    const std::size_t separator = key.find_last_of("\\/");
    key = unicode::trim_white_space(key.substr(separator + 1));
  }
  // Keys are nearly always ASCII, whose default lowercase mapping is A-Z alone; the full mapping
  // looks every character up in the Unicode tables.
  const bool ascii = std::all_of(key.begin(), key.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii)
    return unicode::to_lower(key);
  std::string lowered(key);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

wire::KeySpec key_spec_with_char(std::string character) {
  wire::KeySpec spec;
  spec.character = std::move(character);
  return spec;
}

wire::KeySpec key_spec_with_char_and_hid(std::string character, std::uint16_t hid) {
  wire::KeySpec spec = key_spec_with_char(std::move(character));
  spec.hid = hid;
  return spec;
}

}  // namespace qel::profile
