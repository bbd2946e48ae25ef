// Server notices, source info, front app, app list, layout info and host stats.
#include <string>

#include "messages_common.hpp"
#include "qel/wire_messages.hpp"

namespace qel::json {
namespace {

constexpr auto kOptionalText = &Strict::read_optional<&Strict::read_string>;

Result<std::map<std::string, std::string, std::less<>>> read_params(Value&& value) {
  return wire::read_notice_params(std::move(value));
}

Result<std::map<std::string, std::vector<std::string>, std::less<>>> read_labels(Value&& value) {
  return wire::read_layout_labels(std::move(value));
}

}  // namespace

Result<wire::ServerNotice> read_server_notice_strict(Value&& value) {
  wire::ServerNotice record;
  const Field fields[] = {
      field<&Strict::read_string>("code", record.code),
      field<&read_params>("params", record.params, Presence::Defaulted),
  };
  auto read = Strict::read_record(std::move(value), "ServerNotice", UnknownMembers::Ignore, fields);
  return wire::detail::finish(std::move(read), std::move(record));
}

Result<wire::SourceInfo> read_source_info_strict(Value&& value) {
  wire::SourceInfo record;
  const Field fields[] = {
      field<&Strict::read_string>("kind", record.kind),
      field<kOptionalText>("name", record.name, Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "SourceInfo", UnknownMembers::Ignore, fields);
  return wire::detail::finish(std::move(read), std::move(record));
}

Result<wire::AppListEntry> read_app_entry_strict(Value&& value) {
  wire::AppListEntry record;
  const Field fields[] = {
      field<&Strict::read_string>("bundleID", record.bundle_id, Presence::Defaulted),
      field<&Strict::read_string>("name", record.name, Presence::Defaulted),
      field<kOptionalText>("iconPNG", record.icon_png, Presence::Optional),
      field<kOptionalText>("appKey", record.app_key, Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "AppListEntry", UnknownMembers::Ignore, fields);
  return wire::detail::finish(std::move(read), std::move(record));
}

Result<std::vector<wire::AppListEntry>> read_app_entry_list_strict(Value&& value) {
  return Strict::read_list<&read_app_entry_strict>(std::move(value));
}

Result<wire::AppListMessage> read_app_list_message_strict(Value&& value) {
  wire::AppListMessage record;
  const Field fields[] = {
      field<&read_app_entry_list_strict>("apps", record.apps, Presence::Defaulted),
  };
  auto read =
      Strict::read_record(std::move(value), "AppListMessage", UnknownMembers::Ignore, fields);
  return wire::detail::finish(std::move(read), std::move(record));
}

Result<wire::LayoutInfoMessage> read_layout_info_message_strict(Value&& value) {
  wire::LayoutInfoMessage record;
  const Field fields[] = {
      field<&Strict::read_string>("id", record.id),
      field<&Strict::read_string>("name", record.name, Presence::Defaulted),
      field<kOptionalText>("short", record.short_name, Presence::Optional),
      field<kOptionalText>("locale", record.locale, Presence::Optional),
      field<&read_labels>("labels", record.labels, Presence::Defaulted),
  };
  auto read =
      Strict::read_record(std::move(value), "LayoutInfoMessage", UnknownMembers::Ignore, fields);
  return wire::detail::finish(std::move(read), std::move(record));
}

Result<wire::HostStatsMessage> read_host_stats_message_strict(Value&& value) {
  wire::HostStatsMessage record;
  const Field fields[] = {
      field<&Strict::read_string>("encoder", record.encoder, Presence::Defaulted),
      field<kOptionalText>("encoderName", record.encoder_name, Presence::Optional),
      field<&Strict::read_optional<&Strict::read_f64>>("captureToSendMs", record.capture_to_send_ms,
                                                       Presence::Optional),
      field<&Strict::read_f64>("fps", record.fps, Presence::Defaulted),
      field<kOptionalText>("link", record.link, Presence::Optional),
      field<&Strict::read_u64>("dropped", record.dropped, Presence::Defaulted),
  };
  auto read =
      Strict::read_record(std::move(value), "HostStatsMessage", UnknownMembers::Ignore, fields);
  return wire::detail::finish(std::move(read), std::move(record));
}

}  // namespace qel::json

namespace qel::wire {
namespace {

void write_text(json::Writer& w, std::string_view name, std::string_view text) {
  w.key(name);
  w.string(text);
}

void write_optional_text(json::Writer& w, std::string_view name,
                         const std::optional<std::string>& text) {
  if (text)
    write_text(w, name, *text);
}

void write_notice(json::Writer& w, const ServerNotice& notice) {
  w.begin_object();
  write_text(w, "code", notice.code);
  w.key("params");
  w.begin_object();
  for (const auto& [name, value] : notice.params)
    write_text(w, name, value);
  w.end_object();
  w.end_object();
}

void write_app_entry(json::Writer& w, const AppListEntry& entry) {
  w.begin_object();
  write_text(w, "bundleID", entry.bundle_id);
  write_text(w, "name", entry.name);
  write_optional_text(w, "iconPNG", entry.icon_png);
  write_optional_text(w, "appKey", entry.app_key);
  w.end_object();
}

void add_text(json::Object& object, std::string_view name, const std::optional<std::string>& text) {
  if (text)
    object.emplace(std::string(name), *text);
}

}  // namespace

ServerNotice ServerNotice::make(std::string code,
                                std::vector<std::pair<std::string, std::string>> params) {
  ServerNotice notice{std::move(code), {}};
  for (auto& [name, value] : params)
    notice.params.insert_or_assign(std::move(name), std::move(value));
  return notice;
}

std::map<std::string, std::string, std::less<>> read_notice_params(json::Value&& value) {
  std::map<std::string, std::string, std::less<>> params;
  if (value.kind() != json::Value::Kind::Object)
    return params;
  for (auto& [name, member] : value.as_object()) {
    if (member.kind() == json::Value::Kind::String) {
      params.emplace(name, std::move(member.as_string()));
    } else {
      params.emplace(name, json::to_compact_text(member));
    }
  }
  return params;
}

std::map<std::string, std::vector<std::string>, std::less<>> read_layout_labels(
    json::Value&& value) {
  std::map<std::string, std::vector<std::string>, std::less<>> labels;
  if (value.kind() != json::Value::Kind::Object)
    return labels;
  for (auto& [name, member] : value.as_object()) {
    if (auto characters = json::string_list_from_value(member)) {
      labels.emplace(name, std::move(*characters));
    }
  }
  return labels;
}

Expected<ServerNotice> decode_notice(std::string_view json) {
  return detail::decode_message<&json::read_server_notice_strict>(json);
}

std::string encode_notice(const ServerNotice& notice) {
  json::Writer w;
  write_notice(w, notice);
  return std::move(w).text();
}

Expected<std::vector<ServerNotice>> decode_server_notices(std::string_view json) {
  auto parsed = json::parse_value(json);
  if (!parsed)
    return std::unexpected(StreamInputError::from_json_error(parsed.error()));
  std::vector<ServerNotice> notices;
  if (parsed->kind() != json::Value::Kind::Array)
    return notices;
  for (json::Value& element : parsed->as_array()) {
    if (auto notice = json::read_server_notice_strict(std::move(element))) {
      notices.push_back(std::move(*notice));
    }
  }
  return notices;
}

std::string encode_server_notices(std::vector<ServerNotice> notices) {
  json::Writer w;
  w.begin_array();
  for (const ServerNotice& notice : notices)
    write_notice(w, notice);
  w.end_array();
  return std::move(w).text();
}

Expected<SourceInfo> decode_source(std::string_view json) {
  return detail::decode_message<&json::read_source_info_strict>(json);
}

std::string encode_source(const SourceInfo& source) {
  json::Writer w;
  w.begin_object();
  write_text(w, "kind", source.kind);
  write_optional_text(w, "name", source.name);
  w.end_object();
  return std::move(w).text();
}

Expected<FrontAppMessage> decode_front_app(std::string_view json) {
  return detail::decode_message<&json::read_app_entry_strict>(json);
}

std::string encode_front_app(const FrontAppMessage& message) {
  json::Writer w;
  write_app_entry(w, message);
  return std::move(w).text();
}

Expected<AppListMessage> decode_app_list(std::string_view json) {
  return detail::decode_message<&json::read_app_list_message_strict>(json);
}

std::string encode_app_list(const AppListMessage& message) {
  json::Writer w;
  w.begin_object();
  w.key("apps");
  w.begin_array();
  for (const AppListEntry& entry : message.apps)
    write_app_entry(w, entry);
  w.end_array();
  w.end_object();
  return std::move(w).text();
}

Expected<LayoutInfoMessage> decode_layout_info(std::string_view json) {
  auto message = detail::decode_message<&json::read_layout_info_message_strict>(json);
  if (message && message->name.empty())
    message->name = message->id;
  return message;
}

std::string encode_layout_info(const LayoutInfoMessage& message) {
  json::Writer w;
  w.begin_object();
  write_text(w, "id", message.id);
  write_text(w, "name", message.name);
  write_optional_text(w, "short", message.short_name);
  write_optional_text(w, "locale", message.locale);
  w.key("labels");
  w.begin_object();
  for (const auto& [usage, characters] : message.labels) {
    w.key(usage);
    w.begin_array();
    for (const std::string& character : characters)
      w.string(character);
    w.end_array();
  }
  w.end_object();
  w.end_object();
  return std::move(w).text();
}

Expected<HostStatsMessage> decode_host_stats(std::string_view json) {
  return detail::decode_message<&json::read_host_stats_message_strict>(json);
}

std::string encode_host_stats(const HostStatsMessage& message) {
  json::Writer w;
  w.begin_object();
  write_text(w, "encoder", message.encoder);
  write_optional_text(w, "encoderName", message.encoder_name);
  if (message.capture_to_send_ms) {
    w.key("captureToSendMs");
    w.record_float(*message.capture_to_send_ms);
  }
  w.key("fps");
  w.record_float(message.fps);
  write_optional_text(w, "link", message.link);
  w.key("dropped");
  w.unsigned_integer(message.dropped);
  w.end_object();
  return std::move(w).text();
}

json::Value to_value(const ServerNotice& notice) {
  json::Object params;
  for (const auto& [name, value] : notice.params)
    params.emplace(name, value);
  json::Object object;
  object.emplace("code", notice.code);
  object.emplace("params", std::move(params));
  return object;
}

json::Value to_value(const std::vector<ServerNotice>& notices) {
  json::Array array;
  array.reserve(notices.size());
  for (const ServerNotice& notice : notices)
    array.push_back(to_value(notice));
  return array;
}

json::Value to_value(const SourceInfo& source) {
  json::Object object;
  object.emplace("kind", source.kind);
  add_text(object, "name", source.name);
  return object;
}

json::Value to_value(const FrontAppMessage& message) {
  json::Object object;
  object.emplace("bundleID", message.bundle_id);
  object.emplace("name", message.name);
  add_text(object, "iconPNG", message.icon_png);
  add_text(object, "appKey", message.app_key);
  return object;
}

json::Value to_value(const AppListMessage& message) {
  json::Array apps;
  apps.reserve(message.apps.size());
  for (const AppListEntry& entry : message.apps)
    apps.push_back(to_value(entry));
  json::Object object;
  object.emplace("apps", std::move(apps));
  return object;
}

json::Value to_value(const LayoutInfoMessage& message) {
  json::Object labels;
  for (const auto& [usage, characters] : message.labels) {
    json::Array array(characters.begin(), characters.end());
    labels.emplace(usage, std::move(array));
  }
  json::Object object;
  object.emplace("id", message.id);
  object.emplace("name", message.name);
  add_text(object, "short", message.short_name);
  add_text(object, "locale", message.locale);
  object.emplace("labels", std::move(labels));
  return object;
}

json::Value to_value(const HostStatsMessage& message) {
  json::Object object;
  object.emplace("encoder", message.encoder);
  add_text(object, "encoderName", message.encoder_name);
  if (message.capture_to_send_ms) {
    object.emplace("captureToSendMs", json::record_float_value(*message.capture_to_send_ms));
  }
  object.emplace("fps", json::record_float_value(message.fps));
  add_text(object, "link", message.link);
  object.emplace("dropped", json::Value::unsigned_integer(message.dropped));
  return object;
}

}  // namespace qel::wire
