#include "qel/profile.hpp"

namespace qel::profile {
Expected<Profile> decode_profile(std::string_view text) {
  auto read = json::decode_strict<&read_profile>(text);
  if (!read)
    return std::unexpected(StreamInputError::from_profile_json_error(read.error()));
  return std::move(*read);
}

std::string encode_profile(const Profile& profile) {
  return json::text_of_described(profile);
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
