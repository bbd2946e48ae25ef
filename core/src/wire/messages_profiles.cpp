// The profile sync messages and openSetup.
#include <string>

#include "internal/unicode.hpp"
#include "qel/detail/try.hpp"
#include "qel/wire_messages.hpp"
#include "wire/messages_common.hpp"

namespace qel::wire {

ProfilesSnapshotMessage ProfilesSnapshotMessage::from(SnapshotRepr repr) {
  ProfilesSnapshotMessage message{repr.schema, repr.revision, {}};
  message.profiles.reserve(repr.profiles.size());
  // One unreadable profile must not cost the tablet all the others.
  for (json::Value& raw : repr.profiles) {
    if (auto profile = profile::read_profile(std::move(raw))) {
      message.profiles.push_back(std::move(*profile));
    }
  }
  return message;
}

Expected<ProfilesSnapshotMessage> decode_profiles_snapshot(std::string_view json) {
  // A tablet asks for the snapshot with an empty body.
  if (unicode::trim_white_space(json).empty())
    return ProfilesSnapshotMessage{};
  QEL_TRY(repr, detail::decode_message<SnapshotRepr>(json));
  return ProfilesSnapshotMessage::from(std::move(repr));
}

std::string encode_profiles_snapshot(const ProfilesSnapshotMessage& message) {
  return json::text_of_described(message);
}

bool is_profiles_snapshot_request(std::string_view body) {
  auto message = decode_profiles_snapshot(body);
  return message && message->profiles.empty();
}

Expected<ProfileUpsertMessage> decode_profile_upsert(std::string_view json) {
  return detail::decode_message<ProfileUpsertMessage>(json);
}

std::string encode_profile_upsert(const ProfileUpsertMessage& message) {
  return json::text_of_described(message);
}

Expected<ProfileDeleteMessage> decode_profile_delete(std::string_view json) {
  return detail::decode_message<ProfileDeleteMessage>(json);
}

std::string encode_profile_delete(const ProfileDeleteMessage& message) {
  return json::text_of_described(message);
}

Expected<ProfileChangedMessage> decode_profile_changed(std::string_view json) {
  auto message = detail::decode_message<ProfileChangedMessage>(json);
  if (message && message->profile.has_value() == message->deleted.has_value()) {
    return std::unexpected(StreamInputError::invalid_message(
        "profileChanged needs exactly one of profile or deleted"));
  }
  return message;
}

std::string encode_profile_changed(const ProfileChangedMessage& message) {
  return json::text_of_described(message);
}

Expected<OpenSetupMessage> decode_open_setup(std::string_view json) {
  return detail::decode_message<OpenSetupMessage>(json);
}

std::string encode_open_setup(const OpenSetupMessage& message) {
  return json::text_of_described(message);
}

json::Value to_value(const ProfilesSnapshotMessage& message) {
  return json::value_of_described(message);
}

json::Value to_value(const ProfileUpsertMessage& message) {
  return json::value_of_described(message);
}

json::Value to_value(const ProfileDeleteMessage& message) {
  return json::value_of_described(message);
}

json::Value to_value(const ProfileChangedMessage& message) {
  return json::value_of_described(message);
}

json::Value to_value(const OpenSetupMessage& message) {
  return json::value_of_described(message);
}

}  // namespace qel::wire
