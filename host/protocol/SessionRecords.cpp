/*
 * Reads each session record by passing it to json::read_described with its record description. The
 * core's notices and source arrive as nested JSON values, so they are turned back into compact
 * text for the core's own decoders. A null value, or any text those decoders refuse, becomes no
 * notices or no source rather than an error. A DisplayInfo hashes over all eight members, the same
 * ones its defaulted == compares, so equal displays hash equal.
 */
#include "protocol/SessionRecords.hpp"

#include "protocol/HashCombine.hpp"

namespace qel::host::protocol {

std::vector<wire::ServerNotice> readNoticesLeniently(json::Value&& value) {
  if (value.is_null())
    return {};
  // Re-serialising lets the core's decoder see the member exactly as it would arrive on its own,
  // with no second reader to keep in step.
  auto notices = wire::decode_server_notices(json::to_compact_text(value));
  return notices ? std::move(*notices) : std::vector<wire::ServerNotice>{};
}

std::optional<wire::SourceInfo> readSourceLeniently(json::Value&& value) {
  if (value.is_null())
    return std::nullopt;
  auto source = wire::decode_source(json::to_compact_text(value));
  return source ? std::optional(std::move(*source)) : std::nullopt;
}

json::Result<Hello> Hello::read(json::Value&& value) {
  return json::read_described<Hello>(std::move(value));
}
json::Result<DisplayInfo> DisplayInfo::read(json::Value&& value) {
  return json::read_described<DisplayInfo>(std::move(value));
}
json::Result<ServerState> ServerState::read(json::Value&& value) {
  return json::read_described<ServerState>(std::move(value));
}
json::Result<HelloAck> HelloAck::read(json::Value&& value) {
  return json::read_described<HelloAck>(std::move(value));
}
json::Result<VideoConfig> VideoConfig::read(json::Value&& value) {
  return json::read_described<VideoConfig>(std::move(value));
}

}  // namespace qel::host::protocol

// Every member goes into the hash, so two displays differing only in isVirtual still hash apart.
std::size_t std::hash<qel::host::protocol::DisplayInfo>::operator()(
    const qel::host::protocol::DisplayInfo& display) const noexcept {
  return qel::host::protocol::hashAll(display.id, display.name, display.pointsWidth,
                                      display.pointsHeight, display.pixelsWidth,
                                      display.pixelsHeight, display.isMain, display.isVirtual);
}
