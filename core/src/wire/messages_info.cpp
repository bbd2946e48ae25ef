// Server notices, source info, front app, app list, layout info and host stats.
#include <string>

#include "qel/wire_messages.hpp"
#include "wire/messages_common.hpp"

namespace qel::wire {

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
  return detail::decode_message<ServerNotice>(json);
}

std::string encode_notice(const ServerNotice& notice) {
  return json::text_of_described(notice);
}

Expected<std::vector<ServerNotice>> decode_server_notices(std::string_view json) {
  auto parsed = json::parse_value(json);
  if (!parsed)
    return std::unexpected(StreamInputError::from_json_error(parsed.error()));
  std::vector<ServerNotice> notices;
  if (parsed->kind() != json::Value::Kind::Array)
    return notices;
  for (json::Value& element : parsed->as_array()) {
    if (auto notice = json::read_described<ServerNotice>(std::move(element))) {
      notices.push_back(std::move(*notice));
    }
  }
  return notices;
}

std::string encode_server_notices(std::vector<ServerNotice> notices) {
  json::Writer w;
  w.begin_array();
  for (const ServerNotice& notice : notices)
    json::write_described(w, notice);
  w.end_array();
  return std::move(w).text();
}

Expected<SourceInfo> decode_source(std::string_view json) {
  return detail::decode_message<SourceInfo>(json);
}

std::string encode_source(const SourceInfo& source) {
  return json::text_of_described(source);
}

Expected<FrontAppMessage> decode_front_app(std::string_view json) {
  return detail::decode_message<FrontAppMessage>(json);
}

std::string encode_front_app(const FrontAppMessage& message) {
  return json::text_of_described(message);
}

Expected<AppListMessage> decode_app_list(std::string_view json) {
  return detail::decode_message<AppListMessage>(json);
}

std::string encode_app_list(const AppListMessage& message) {
  return json::text_of_described(message);
}

Expected<LayoutInfoMessage> decode_layout_info(std::string_view json) {
  auto message = detail::decode_message<LayoutInfoMessage>(json);
  if (message && message->name.empty())
    message->name = message->id;
  return message;
}

std::string encode_layout_info(const LayoutInfoMessage& message) {
  return json::text_of_described(message);
}

Expected<HostStatsMessage> decode_host_stats(std::string_view json) {
  return detail::decode_message<HostStatsMessage>(json);
}

std::string encode_host_stats(const HostStatsMessage& message) {
  return json::text_of_described(message);
}

json::Value to_value(const ServerNotice& notice) {
  return json::value_of_described(notice);
}

json::Value to_value(const std::vector<ServerNotice>& notices) {
  json::Array array;
  array.reserve(notices.size());
  for (const ServerNotice& notice : notices)
    array.push_back(to_value(notice));
  return array;
}

json::Value to_value(const SourceInfo& source) {
  return json::value_of_described(source);
}

json::Value to_value(const FrontAppMessage& message) {
  return json::value_of_described(message);
}

json::Value to_value(const AppListMessage& message) {
  return json::value_of_described(message);
}

json::Value to_value(const LayoutInfoMessage& message) {
  return json::value_of_described(message);
}

json::Value to_value(const HostStatsMessage& message) {
  return json::value_of_described(message);
}

}  // namespace qel::wire
