/*
 * Builds and parses the video port's datagrams. fragmentFrame cuts a frame into fragmentCount
 * pieces. Each piece is a 19-byte header written in this order: magic 1, kind 1, frame id 4, index
 * 2, count 2, keyframe flag 1, pts 8. Up to 1100 payload bytes follow the header.
 * readFragmentHeader reads those fields back in the same order. helloDatagram and
 * readHelloDatagram build and check the tablet's magic-and-kind prefix followed by its device id.
 */
#include "protocol/VideoDatagrams.hpp"

#include <algorithm>
#include <cstring>

#include "qel/binary_fields.hpp"
#include "qel/utf8.hpp"

namespace qel::host::protocol {

// Ceiling division by 1100: 2200 bytes gives 2 fragments and 2201 gives 3. An empty frame still
// takes one fragment, so it is sent as a bare header.
std::size_t fragmentCount(std::size_t frameBytes) noexcept {
  if (frameBytes == 0)
    return 1;
  return frameBytes / kFragmentPayloadBytes + (frameBytes % kFragmentPayloadBytes != 0 ? 1 : 0);
}

std::optional<std::vector<base::Bytes>> fragmentFrame(std::uint32_t frameID,
                                                      std::span<const std::uint8_t> frame,
                                                      double pts, bool isKeyframe) {
  const std::size_t count = fragmentCount(frame.size());
  // 65535 is the most the 16-bit count can carry, so a frame over 65535 × 1100 bytes is refused
  // rather than letting the count wrap.
  if (count > kMaxFragmentCount)
    return std::nullopt;
  std::vector<base::Bytes> datagrams(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = i * kFragmentPayloadBytes;
    const std::size_t end = std::min(begin + kFragmentPayloadBytes, frame.size());
    // Only an empty frame makes end equal begin; its single datagram is then just the header.
    const std::size_t payload = end > begin ? end - begin : 0;
    auto& datagram = datagrams[i];
    datagram.resize(kFragmentHeaderBytes + payload);
    binary::Writer writer(datagram);
    writer.u8(kVideoDatagramMagic);
    writer.u8(kVideoDatagramFragment);
    writer.u32(frameID);
    // i stays below count, which is at most 65535, so the cast keeps its value.
    writer.u16(static_cast<std::uint16_t>(i));
    writer.u16(static_cast<std::uint16_t>(count));
    writer.u8(isKeyframe ? 1 : 0);
    writer.f64(pts);
    if (payload > 0)
      std::memcpy(datagram.data() + kFragmentHeaderBytes, frame.data() + begin, payload);
  }
  return datagrams;
}

std::optional<FragmentHeader> readFragmentHeader(std::span<const std::uint8_t> datagram) noexcept {
  binary::Reader reader(datagram);
  // The size check runs first, so every later read stays within the 19 header bytes and the
  // dereferences below have data to read.
  if (datagram.size() < kFragmentHeaderBytes || reader.u8() != kVideoDatagramMagic ||
      reader.u8() != kVideoDatagramFragment)
    return std::nullopt;
  FragmentHeader header;
  header.frameID = *reader.u32();
  header.index = *reader.u16();
  header.count = *reader.u16();
  // Only the low bit is the keyframe flag; the other bits of that byte are ignored.
  header.isKeyframe = (*reader.u8() & 1) != 0;
  header.pts = *reader.f64();
  return header;
}

base::Bytes helloDatagram(std::string_view deviceID) {
  base::Bytes datagram(2 + deviceID.size());
  datagram[0] = kVideoDatagramMagic;
  datagram[1] = kVideoDatagramHello;
  // The guard keeps memcpy from being handed an empty view's data pointer.
  if (!deviceID.empty())
    std::memcpy(datagram.data() + 2, deviceID.data(), deviceID.size());
  return datagram;
}

std::optional<HelloDatagram> readHelloDatagram(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < 2 || datagram[0] != kVideoDatagramMagic ||
      datagram[1] != kVideoDatagramHello)
    return std::nullopt;
  std::string id(datagram.begin() + 2, datagram.end());
  // A datagram with the hello prefix but a malformed id still counts as a hello. It yields a
  // HelloDatagram with no id rather than none.
  if (!unicode::is_valid_utf8(id))
    return HelloDatagram{};
  return HelloDatagram{std::move(id)};
}

}  // namespace qel::host::protocol
