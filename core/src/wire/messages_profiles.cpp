// The profile sync messages and openSetup.
#include <string>

#include "messages_common.hpp"
#include "qel/internal/unicode.hpp"
#include "qel/wire_messages.hpp"

namespace qel::json {

Result<wire::SnapshotRepr> read_snapshot_repr_strict(Value&& value) {
  wire::SnapshotRepr record;
  const Field fields[] = {
      field<&Strict::read_u32>("schema", record.schema, Presence::Defaulted),
      field<&Strict::read_u64>("revision", record.revision, Presence::Defaulted),
      field<&read_any_value_list_strict>("profiles", record.profiles, Presence::Defaulted),
  };
  auto read = Strict::read_record(std::move(value), "SnapshotRepr", UnknownMembers::Ignore, fields);
  return wire::detail::finish(std::move(read), std::move(record));
}

Result<wire::ProfileUpsertMessage> read_profile_upsert_message_strict(Value&& value) {
  wire::ProfileUpsertMessage record;
  const Field fields[] = {
      field<&read_profile_strict>("profile", record.profile),
  };
  auto read =
      Strict::read_record(std::move(value), "ProfileUpsertMessage", UnknownMembers::Ignore, fields);
  return wire::detail::finish(std::move(read), std::move(record));
}

Result<wire::ProfileDeleteMessage> read_profile_delete_message_strict(Value&& value) {
  wire::ProfileDeleteMessage record;
  const Field fields[] = {
      field<&Strict::read_string>("appKey", record.app_key),
  };
  auto read =
      Strict::read_record(std::move(value), "ProfileDeleteMessage", UnknownMembers::Ignore, fields);
  return wire::detail::finish(std::move(read), std::move(record));
}

Result<wire::ProfileChangedMessage> read_profile_changed_message_strict(Value&& value) {
  wire::ProfileChangedMessage record;
  const Field fields[] = {
      field<&Strict::read_u64>("revision", record.revision),
      field<&Strict::read_optional<&read_profile_strict>>("profile", record.profile,
                                                          Presence::Optional),
      field<&Strict::read_optional<&Strict::read_string>>("deleted", record.deleted,
                                                          Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "ProfileChangedMessage", UnknownMembers::Ignore,
                                  fields);
  return wire::detail::finish(std::move(read), std::move(record));
}

Result<wire::OpenSetupMessage> read_open_setup_message_strict(Value&& value) {
  auto read = Strict::read_record(std::move(value), "OpenSetupMessage", UnknownMembers::Ignore,
                                  std::span<const Field>{});
  return wire::detail::finish(std::move(read), wire::OpenSetupMessage{});
}

Result<wire::ProfilesSnapshotMessage> decode_strict_snapshot(std::string_view text) {
  auto repr = decode_strict<&read_snapshot_repr_strict>(text);
  if (!repr)
    return std::unexpected(std::move(repr.error()));
  return wire::ProfilesSnapshotMessage::from(std::move(*repr));
}

}  // namespace qel::json

namespace qel::wire {

ProfilesSnapshotMessage ProfilesSnapshotMessage::from(SnapshotRepr repr) {
  ProfilesSnapshotMessage message{repr.schema, repr.revision, {}};
  message.profiles.reserve(repr.profiles.size());
  // One unreadable profile must not cost the tablet all the others.
  for (json::Value& raw : repr.profiles) {
    if (auto profile = json::read_profile_strict(std::move(raw))) {
      message.profiles.push_back(std::move(*profile));
    }
  }
  return message;
}

Expected<ProfilesSnapshotMessage> decode_profiles_snapshot(std::string_view json) {
  // A tablet asks for the snapshot with an empty body.
  if (unicode::trim_white_space(json).empty())
    return ProfilesSnapshotMessage{};
  auto message = json::decode_strict_snapshot(json);
  if (!message)
    return std::unexpected(StreamInputError::from_message_json_error(message.error()));
  return std::move(*message);
}

std::string encode_profiles_snapshot(const ProfilesSnapshotMessage& message) {
  json::Writer w;
  w.begin_object();
  w.key("schema");
  w.unsigned_integer(message.schema);
  w.key("revision");
  w.unsigned_integer(message.revision);
  w.key("profiles");
  w.begin_array();
  for (const profile::Profile& profile : message.profiles)
    json::write_profile_json(w, profile);
  w.end_array();
  w.end_object();
  return std::move(w).text();
}

bool is_profiles_snapshot_request(std::string_view body) {
  auto message = decode_profiles_snapshot(body);
  return message && message->profiles.empty();
}

Expected<ProfileUpsertMessage> decode_profile_upsert(std::string_view json) {
  return detail::decode_message<&json::read_profile_upsert_message_strict>(json);
}

std::string encode_profile_upsert(const ProfileUpsertMessage& message) {
  json::Writer w;
  w.begin_object();
  w.key("profile");
  json::write_profile_json(w, message.profile);
  w.end_object();
  return std::move(w).text();
}

Expected<ProfileDeleteMessage> decode_profile_delete(std::string_view json) {
  return detail::decode_message<&json::read_profile_delete_message_strict>(json);
}

std::string encode_profile_delete(const ProfileDeleteMessage& message) {
  json::Writer w;
  w.begin_object();
  w.key("appKey");
  w.string(message.app_key);
  w.end_object();
  return std::move(w).text();
}

Expected<ProfileChangedMessage> decode_profile_changed(std::string_view json) {
  auto message = detail::decode_message<&json::read_profile_changed_message_strict>(json);
  if (message && message->profile.has_value() == message->deleted.has_value()) {
    return std::unexpected(StreamInputError::invalid_message(
        "profileChanged needs exactly one of profile or deleted"));
  }
  return message;
}

std::string encode_profile_changed(const ProfileChangedMessage& message) {
  json::Writer w;
  w.begin_object();
  w.key("revision");
  w.unsigned_integer(message.revision);
  if (message.profile) {
    w.key("profile");
    json::write_profile_json(w, *message.profile);
  }
  if (message.deleted) {
    w.key("deleted");
    w.string(*message.deleted);
  }
  w.end_object();
  return std::move(w).text();
}

Expected<OpenSetupMessage> decode_open_setup(std::string_view json) {
  return detail::decode_message<&json::read_open_setup_message_strict>(json);
}

std::string encode_open_setup(const OpenSetupMessage&) {
  return "{}";
}

json::Value to_value(const ProfilesSnapshotMessage& message) {
  json::Array profiles;
  profiles.reserve(message.profiles.size());
  for (const profile::Profile& profile : message.profiles) {
    profiles.push_back(profile::to_value(profile));
  }
  json::Object object;
  object.emplace("schema", json::Value::unsigned_integer(message.schema));
  object.emplace("revision", json::Value::unsigned_integer(message.revision));
  object.emplace("profiles", std::move(profiles));
  return object;
}

json::Value to_value(const ProfileUpsertMessage& message) {
  json::Object object;
  object.emplace("profile", profile::to_value(message.profile));
  return object;
}

json::Value to_value(const ProfileDeleteMessage& message) {
  json::Object object;
  object.emplace("appKey", message.app_key);
  return object;
}

json::Value to_value(const ProfileChangedMessage& message) {
  json::Object object;
  object.emplace("revision", json::Value::unsigned_integer(message.revision));
  if (message.profile)
    object.emplace("profile", profile::to_value(*message.profile));
  if (message.deleted)
    object.emplace("deleted", *message.deleted);
  return object;
}

json::Value to_value(const OpenSetupMessage&) {
  return json::Object{};
}

}  // namespace qel::wire
