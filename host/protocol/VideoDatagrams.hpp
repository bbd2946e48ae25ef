// The datagrams of the video port: the fragments that carry an encoded frame to the tablet (a
// 19-byte header, then at most 1100 bytes of the frame) and the hello with which a tablet opens
// its flow. Multi-byte fields are little-endian. Pure values and functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::protocol {

inline constexpr std::uint8_t kVideoDatagramMagic = 0xBD;
inline constexpr std::uint8_t kVideoDatagramHello = 0x00;
inline constexpr std::uint8_t kVideoDatagramFragment = 0x01;

inline constexpr std::size_t kFragmentHeaderBytes = 19;
inline constexpr std::size_t kFragmentPayloadBytes = 1100;
inline constexpr std::size_t kMaxDatagramBytes = kFragmentHeaderBytes + kFragmentPayloadBytes;
// The count field has 16 bits.
inline constexpr std::size_t kMaxFragmentCount = 65535;

// What the sender promises a tablet that asks for lost fragments: it keeps the datagrams of this
// many of its newest frames to send again, so a gap in an older frame is lost for good; and it
// sends a frame of up to kUnpacedDatagrams datagrams at once, a larger one paced.
inline constexpr std::size_t kResendableFrames = 8;
inline constexpr std::size_t kUnpacedDatagrams = 8;

struct FragmentHeader {
  std::uint32_t frameID = 0;
  std::uint16_t index = 0;
  std::uint16_t count = 1;
  bool isKeyframe = false;
  double pts = 0;  // seconds on the host clock

  bool operator==(const FragmentHeader&) const = default;
};

// Fragments of a frame of `frameBytes` bytes: one for an empty frame, else one per started 1100.
std::size_t fragmentCount(std::size_t frameBytes) noexcept;

// The datagrams of one frame in index order, every one carrying the same id, count, flags and
// pts. None when the frame needs more fragments than the count field can say.
std::optional<std::vector<base::Bytes>> fragmentFrame(std::uint32_t frameID,
                                                      std::span<const std::uint8_t> frame,
                                                      double pts, bool isKeyframe);

// The header of a fragment datagram, or none for anything else (too short, another magic or
// kind). The payload is the datagram after kFragmentHeaderBytes.
std::optional<FragmentHeader> readFragmentHeader(std::span<const std::uint8_t> datagram) noexcept;

// A tablet's hello: the magic, the hello kind, then the device id's bytes.
base::Bytes helloDatagram(std::string_view deviceID);

struct HelloDatagram {
  // None when the bytes after the kind are not well-formed UTF-8.
  std::optional<std::string> deviceID;
};
// None unless the datagram is a hello (2 bytes or more, the magic, the hello kind).
std::optional<HelloDatagram> readHelloDatagram(std::span<const std::uint8_t> datagram);

}  // namespace qel::host::protocol
