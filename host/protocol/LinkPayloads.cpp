/*
 * Packs and unpacks the binary video payloads through the little-endian binary Reader and Writer.
 * Each reader function fails only when the fixed fields it needs are missing.
 */
#include "protocol/LinkPayloads.hpp"

#include <algorithm>

#include "qel/binary_fields.hpp"

namespace qel::host::protocol {

Bytes VideoFramePacket::encode(double pts, bool isKeyframe, std::span<const std::uint8_t> data) {
  Bytes payload(kHeaderBytes + data.size());
  binary::Writer writer(payload);
  writer.f64(pts);
  writer.u8(isKeyframe ? 1 : 0);
  // The frame bytes go straight after the 9-byte header that the Writer filled with pts and the
  // flag.
  std::ranges::copy(data, payload.begin() + kHeaderBytes);
  return payload;
}

std::optional<VideoFramePacket> VideoFramePacket::decode(std::span<const std::uint8_t> payload) {
  binary::Reader reader(payload);
  const auto pts = reader.f64();
  const auto flag = reader.u8();
  if (!pts || !flag)
    return std::nullopt;
  // Both header reads succeeded, so the payload holds at least kHeaderBytes and this subspan is in
  // range.
  const auto rest = payload.subspan(kHeaderBytes);
  return VideoFramePacket{*pts, *flag != 0, Bytes(rest.begin(), rest.end())};
}

std::optional<NackRequest> readNack(std::span<const std::uint8_t> payload) {
  binary::Reader reader(payload);
  const auto frameID = reader.u32();
  const auto count = reader.u8();
  if (!frameID || !count)
    return std::nullopt;
  NackRequest request{*frameID, {}};
  // The reservation is bounded by the bytes present. For example, a count of 200 with a 9-byte
  // payload reserves only 2 slots.
  request.indexes.reserve(std::min<std::size_t>(*count, reader.remaining() / 2));
  for (unsigned i = 0; i < *count; ++i) {
    const auto index = reader.u16();
    // A missing index ends the list; the indexes read so far are still returned.
    if (!index)
      break;
    request.indexes.push_back(*index);
  }
  return request;
}

std::optional<std::uint32_t> readLtrAck(std::span<const std::uint8_t> payload) {
  return binary::Reader(payload).u32();
}

}  // namespace qel::host::protocol
