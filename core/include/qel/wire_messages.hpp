// The JSON information and profile messages between host and tablet: server notices and the
// streamed source, front app, app list, layout info, host stats, the profile sync messages and
// openSetup.
//
// The decoders of the information messages are tolerant (unknown members ignored, every member
// that is not required defaulted) so that peers of different versions understand each other; the
// profile messages read their profiles strictly. Encoders write canonical compact JSON, members in
// declaration order. Everything here is a pure function and may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qel/error.hpp"
#include "qel/json_record.hpp"
#include "qel/profile.hpp"

namespace qel::wire {

// One coded notice of the server state. Any code is carried; `params` holds each name once.
struct ServerNotice {
  std::string code;
  std::map<std::string, std::string, std::less<>> params;

  // A notice holding every pair; of two pairs with the same name the later one wins.
  static ServerNotice make(std::string code,
                           std::vector<std::pair<std::string, std::string>> params);

  bool operator==(const ServerNotice&) const = default;
};

// What the host streams: "display", "window", "app", "area", "region" or any other text.
struct SourceInfo {
  std::string kind;
  std::optional<std::string> name;

  bool operator==(const SourceInfo&) const = default;
};

// The application in front on the host; the same record is one entry of the application list.
struct FrontAppMessage {
  std::string bundle_id;  // JSON "bundleID"
  std::string name;
  std::optional<std::string> icon_png;  // JSON "iconPNG": base64 of a PNG, never looked into
  std::optional<std::string> app_key;   // JSON "appKey"

  bool operator==(const FrontAppMessage&) const = default;
};
using AppListEntry = FrontAppMessage;

struct AppListMessage {
  std::vector<AppListEntry> apps;

  bool operator==(const AppListMessage&) const = default;
};

// The host's keyboard layout. `labels` maps a key's HID usage, in decimal, to what it types
// without and with Shift.
struct LayoutInfoMessage {
  std::string id;
  std::string name;                       // the id when the host gives no name
  std::optional<std::string> short_name;  // JSON "short": "AZERTY", "QWERTZ", ...
  std::optional<std::string> locale;      // a BCP 47 tag
  std::map<std::string, std::vector<std::string>, std::less<>> labels;

  bool operator==(const LayoutInfoMessage&) const = default;
};

struct HostStatsMessage {
  std::string encoder;  // "hardware" or "software"
  std::optional<std::string> encoder_name;
  std::optional<double> capture_to_send_ms;
  double fps = 0;
  std::optional<std::string> link;  // "usb", "wifi" or "other"
  std::uint64_t dropped = 0;

  bool operator==(const HostStatsMessage&) const = default;
};

// A snapshot body before its profiles are read: each profile is still a raw JSON value. The
// profile store reads its own file through the same record.
struct SnapshotRepr {
  std::uint32_t schema = 1;
  std::uint64_t revision = 0;
  std::vector<json::Value> profiles;

  bool operator==(const SnapshotRepr&) const = default;
};

struct ProfilesSnapshotMessage {
  std::uint32_t schema = 1;
  std::uint64_t revision = 0;
  std::vector<profile::Profile> profiles;

  // Reads each raw profile strictly and keeps, in order, those that read; never fails.
  static ProfilesSnapshotMessage from(SnapshotRepr repr);

  bool operator==(const ProfilesSnapshotMessage&) const = default;
};

struct ProfileUpsertMessage {
  profile::Profile profile;

  bool operator==(const ProfileUpsertMessage&) const = default;
};

struct ProfileDeleteMessage {
  std::string app_key;  // JSON "appKey", as the tablet sent it

  bool operator==(const ProfileDeleteMessage&) const = default;
};

// A well-formed message holds exactly one of `profile` and `deleted`; the decoder enforces it,
// the encoder writes what the record holds.
struct ProfileChangedMessage {
  std::uint64_t revision = 0;
  std::optional<profile::Profile> profile;
  std::optional<std::string> deleted;

  bool operator==(const ProfileChangedMessage&) const = default;
};

struct OpenSetupMessage {
  bool operator==(const OpenSetupMessage&) const = default;
};

// The readers of the tolerant members. Never fail: absent, null or any value but an object gives
// no parameters, and a parameter that is not a string is kept as its compact JSON text; anything
// but an object gives no labels, and an entry that is not an array of strings is dropped.
std::map<std::string, std::string, std::less<>> read_notice_params(json::Value&& value);
std::map<std::string, std::vector<std::string>, std::less<>> read_layout_labels(
    json::Value&& value);

// The descriptions the readers, encoders and value forms follow. The message readers ignore
// unknown members, and a value that is not an object fails with "invalid type: ..., expected an
// object".
constexpr auto record_description(std::type_identity<ServerNotice>) {
  return json::describe<ServerNotice>("ServerNotice", json::member<&ServerNotice::code>("code"),
                                      json::member<&ServerNotice::params, &read_notice_params>(
                                          "params", json::Presence::Defaulted));
}

constexpr auto record_description(std::type_identity<SourceInfo>) {
  return json::describe<SourceInfo>(
      "SourceInfo", json::member<&SourceInfo::kind>("kind"),
      json::member<&SourceInfo::name>("name", json::Presence::Optional));
}

constexpr auto record_description(std::type_identity<FrontAppMessage>) {
  using R = FrontAppMessage;
  using json::Presence;
  return json::describe<R>("AppListEntry",
                           json::member<&R::bundle_id>("bundleID", Presence::Defaulted),
                           json::member<&R::name>("name", Presence::Defaulted),
                           json::member<&R::icon_png>("iconPNG", Presence::Optional),
                           json::member<&R::app_key>("appKey", Presence::Optional));
}

constexpr auto record_description(std::type_identity<AppListMessage>) {
  return json::describe<AppListMessage>(
      "AppListMessage", json::member<&AppListMessage::apps>("apps", json::Presence::Defaulted));
}

constexpr auto record_description(std::type_identity<LayoutInfoMessage>) {
  using R = LayoutInfoMessage;
  using json::Presence;
  return json::describe<R>(
      "LayoutInfoMessage", json::member<&R::id>("id"),
      json::member<&R::name>("name", Presence::Defaulted),
      json::member<&R::short_name>("short", Presence::Optional),
      json::member<&R::locale>("locale", Presence::Optional),
      json::member<&R::labels, &read_layout_labels>("labels", Presence::Defaulted));
}

constexpr auto record_description(std::type_identity<HostStatsMessage>) {
  using R = HostStatsMessage;
  using json::Presence;
  return json::describe<R>(
      "HostStatsMessage", json::member<&R::encoder>("encoder", Presence::Defaulted),
      json::member<&R::encoder_name>("encoderName", Presence::Optional),
      json::member<&R::capture_to_send_ms>("captureToSendMs", Presence::Optional),
      json::member<&R::fps>("fps", Presence::Defaulted),
      json::member<&R::link>("link", Presence::Optional),
      json::member<&R::dropped>("dropped", Presence::Defaulted));
}

constexpr auto record_description(std::type_identity<SnapshotRepr>) {
  using R = SnapshotRepr;
  using json::Presence;
  return json::describe<R>("SnapshotRepr", json::member<&R::schema>("schema", Presence::Defaulted),
                           json::member<&R::revision>("revision", Presence::Defaulted),
                           json::member<&R::profiles>("profiles", Presence::Defaulted));
}

// Written only: a snapshot is read through SnapshotRepr.
constexpr auto record_description(std::type_identity<ProfilesSnapshotMessage>) {
  using R = ProfilesSnapshotMessage;
  return json::describe<R>("ProfilesSnapshotMessage", json::member<&R::schema>("schema"),
                           json::member<&R::revision>("revision"),
                           json::member<&R::profiles>("profiles"));
}

constexpr auto record_description(std::type_identity<ProfileUpsertMessage>) {
  return json::describe<ProfileUpsertMessage>(
      "ProfileUpsertMessage", json::member<&ProfileUpsertMessage::profile>("profile"));
}

constexpr auto record_description(std::type_identity<ProfileDeleteMessage>) {
  return json::describe<ProfileDeleteMessage>(
      "ProfileDeleteMessage", json::member<&ProfileDeleteMessage::app_key>("appKey"));
}

constexpr auto record_description(std::type_identity<ProfileChangedMessage>) {
  using R = ProfileChangedMessage;
  return json::describe<R>("ProfileChangedMessage", json::member<&R::revision>("revision"),
                           json::member<&R::profile>("profile", json::Presence::Optional),
                           json::member<&R::deleted>("deleted", json::Presence::Optional));
}

constexpr auto record_description(std::type_identity<OpenSetupMessage>) {
  return json::describe<OpenSetupMessage>("OpenSetupMessage");
}

// Notices and source (server state).
Expected<ServerNotice> decode_notice(std::string_view json);
std::string encode_notice(const ServerNotice& notice);
// Keeps the elements of a JSON array that read as notices; any other JSON value gives no notices.
// Only a text that is not JSON fails.
Expected<std::vector<ServerNotice>> decode_server_notices(std::string_view json);
std::string encode_server_notices(std::vector<ServerNotice> notices);
Expected<SourceInfo> decode_source(std::string_view json);
std::string encode_source(const SourceInfo& source);

// Host information.
Expected<FrontAppMessage> decode_front_app(std::string_view json);
std::string encode_front_app(const FrontAppMessage& message);
Expected<AppListMessage> decode_app_list(std::string_view json);
std::string encode_app_list(const AppListMessage& message);
// An empty name is replaced by the id.
Expected<LayoutInfoMessage> decode_layout_info(std::string_view json);
std::string encode_layout_info(const LayoutInfoMessage& message);
Expected<HostStatsMessage> decode_host_stats(std::string_view json);
std::string encode_host_stats(const HostStatsMessage& message);

// Profile sync. An empty or white-space-only snapshot body is the empty snapshot (schema 1,
// revision 0); a snapshot never fails because of one of its profiles.
Expected<ProfilesSnapshotMessage> decode_profiles_snapshot(std::string_view json);
std::string encode_profiles_snapshot(const ProfilesSnapshotMessage& message);
// A tablet's request for the full list: an empty body, or a snapshot body left with no profile.
bool is_profiles_snapshot_request(std::string_view body);
Expected<ProfileUpsertMessage> decode_profile_upsert(std::string_view json);
std::string encode_profile_upsert(const ProfileUpsertMessage& message);
Expected<ProfileDeleteMessage> decode_profile_delete(std::string_view json);
std::string encode_profile_delete(const ProfileDeleteMessage& message);
Expected<ProfileChangedMessage> decode_profile_changed(std::string_view json);
std::string encode_profile_changed(const ProfileChangedMessage& message);
// Accepts any JSON object.
Expected<OpenSetupMessage> decode_open_setup(std::string_view json);
// Always "{}".
std::string encode_open_setup(const OpenSetupMessage& message);

// Value forms: the same members and omissions as the text, objects ordered by name.
json::Value to_value(const ServerNotice& notice);
json::Value to_value(const std::vector<ServerNotice>& notices);
json::Value to_value(const SourceInfo& source);
json::Value to_value(const FrontAppMessage& message);
json::Value to_value(const AppListMessage& message);
json::Value to_value(const LayoutInfoMessage& message);
json::Value to_value(const HostStatsMessage& message);
json::Value to_value(const ProfilesSnapshotMessage& message);
json::Value to_value(const ProfileUpsertMessage& message);
json::Value to_value(const ProfileDeleteMessage& message);
json::Value to_value(const ProfileChangedMessage& message);
json::Value to_value(const OpenSetupMessage& message);

}  // namespace qel::wire
