// The records' readers, writers and value forms, as their descriptions in profile.hpp say.
#include "qel/profile.hpp"

namespace qel::profile {

json::Result<HostShortcut> read_host_shortcut(json::Value&& value) {
  return json::read_described<HostShortcut>(std::move(value));
}
void write_json(json::Writer& writer, const HostShortcut& record) {
  json::write_described(writer, record);
}
json::Value to_value(const HostShortcut& record) {
  return json::value_of_described(record);
}

json::Result<HostShortcuts> read_host_shortcuts(json::Value&& value) {
  return json::read_described<HostShortcuts>(std::move(value));
}
void write_json(json::Writer& writer, const HostShortcuts& record) {
  json::write_described(writer, record);
}
json::Value to_value(const HostShortcuts& record) {
  return json::value_of_described(record);
}

json::Result<Shortcut> read_shortcut(json::Value&& value) {
  return json::read_described<Shortcut>(std::move(value));
}
void write_json(json::Writer& writer, const Shortcut& record) {
  json::write_described(writer, record);
}
json::Value to_value(const Shortcut& record) {
  return json::value_of_described(record);
}

json::Result<ProfileAction> read_profile_action(json::Value&& value) {
  return json::read_described<ProfileAction>(std::move(value));
}
void write_json(json::Writer& writer, const ProfileAction& record) {
  json::write_described(writer, record);
}
json::Value to_value(const ProfileAction& record) {
  return json::value_of_described(record);
}

json::Result<QuickKey> read_quick_key(json::Value&& value) {
  return json::read_described<QuickKey>(std::move(value));
}
void write_json(json::Writer& writer, const QuickKey& record) {
  json::write_described(writer, record);
}
json::Value to_value(const QuickKey& record) {
  return json::value_of_described(record);
}

json::Result<ProfileGroup> read_profile_group(json::Value&& value) {
  return json::read_described<ProfileGroup>(std::move(value));
}
void write_json(json::Writer& writer, const ProfileGroup& record) {
  json::write_described(writer, record);
}
json::Value to_value(const ProfileGroup& record) {
  return json::value_of_described(record);
}

json::Result<ProfileGestures> read_profile_gestures(json::Value&& value) {
  return json::read_described<ProfileGestures>(std::move(value));
}
void write_json(json::Writer& writer, const ProfileGestures& record) {
  json::write_described(writer, record);
}
json::Value to_value(const ProfileGestures& record) {
  return json::value_of_described(record);
}

json::Result<ProfilePen> read_profile_pen(json::Value&& value) {
  return json::read_described<ProfilePen>(std::move(value));
}
void write_json(json::Writer& writer, const ProfilePen& record) {
  json::write_described(writer, record);
}
json::Value to_value(const ProfilePen& record) {
  return json::value_of_described(record);
}

json::Result<Fallbacks> read_fallbacks(json::Value&& value) {
  return json::read_described<Fallbacks>(std::move(value));
}
void write_json(json::Writer& writer, const Fallbacks& record) {
  json::write_described(writer, record);
}
json::Value to_value(const Fallbacks& record) {
  return json::value_of_described(record);
}

json::Result<Profile> read_profile(json::Value&& value) {
  return json::read_described<Profile>(std::move(value));
}
void write_json(json::Writer& writer, const Profile& record) {
  json::write_described(writer, record);
}
json::Value to_value(const Profile& record) {
  return json::value_of_described(record);
}

json::Result<std::vector<Profile>> read_profile_list(json::Value&& value) {
  return json::Strict::read_list<&read_profile>(std::move(value));
}

json::Value to_value(const PresetFile& record) {
  return json::value_of_described(record);
}

json::Value to_value(const ProfileIssue& issue) {
  return json::value_of_described(issue);
}

}  // namespace qel::profile
