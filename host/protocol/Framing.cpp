/*
 * Writes whole frames in one buffer and reads them back byte by byte. The reader keeps what it has
 * seen in its state between calls, so a header or body may arrive split across any number of
 * calls. Each `consume` step stops at the end of one frame so the caller can act on it. A
 * delivered frame is taken with `takeFrame`, or dropped when the next `consume` begins.
 */
#include "protocol/Framing.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace qel::host::protocol {

std::optional<Bytes> encodeFrame(MessageType type, std::span<const std::uint8_t> payload) {
  return encodeFrame(wireByte(type), payload);
}

std::optional<Bytes> encodeFrame(std::uint8_t typeByte, std::span<const std::uint8_t> payload) {
  // L is the payload size plus the type byte, so a payload of 0xFFFFFFFF bytes or more would give
  // an L that overflows 32 bits.
  if (payload.size() >= std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  const auto length = static_cast<std::uint32_t>(payload.size() + 1);
  Bytes frame(kFrameHeaderBytes + payload.size());
  // Big-endian L, for example a 300-byte payload gives L = 301 = 0x0000012D, written as 00 00 01
  // 2D.
  frame[0] = static_cast<std::uint8_t>(length >> 24);
  frame[1] = static_cast<std::uint8_t>(length >> 16);
  frame[2] = static_cast<std::uint8_t>(length >> 8);
  frame[3] = static_cast<std::uint8_t>(length);
  frame[4] = typeByte;
  if (!payload.empty())
    std::memcpy(frame.data() + kFrameHeaderBytes, payload.data(), payload.size());
  return frame;
}

FrameReceiver::Step FrameReceiver::consume(std::span<const std::uint8_t> bytes) {
  std::size_t used = 0;
  auto take = [&](std::size_t wanted) {
    // Never more than the caller's span still holds, so a short feed yields a short piece and the
    // state keeps the count of what is missing.
    const std::size_t n = std::min(wanted, bytes.size() - used);
    auto piece = bytes.subspan(used, n);
    used += n;
    return piece;
  };
  for (;;) {
    switch (m_state) {
      case State::Broken:
        return {0, m_broken};
      case State::Complete:
        // A delivered frame that was never taken: drop it rather than mix two frames.
        m_frame = {};
        m_state = State::Header;
        break;
      case State::Header: {
        auto piece = take(4 - m_headerFill);
        std::memcpy(m_header + m_headerFill, piece.data(), piece.size());
        m_headerFill += piece.size();
        if (m_headerFill < 4)
          return {used, Status::NeedMore};
        m_headerFill = 0;
        m_length = static_cast<std::uint32_t>(m_header[0]) << 24 |
                   static_cast<std::uint32_t>(m_header[1]) << 16 |
                   static_cast<std::uint32_t>(m_header[2]) << 8 | m_header[3];
        // L counts the type byte, so 0 cannot be a frame; rejecting it also keeps the `m_length -
        // 1` below from wrapping.
        if (m_length == 0 || m_length > kMaxFrameLength) {
          m_state = State::Broken;
          m_broken = Status::BadLength;
          return {used, Status::BadLength};
        }
        m_state = State::Type;
        break;
      }
      case State::Type: {
        if (used == bytes.size())
          return {used, Status::NeedMore};
        const std::uint8_t byte = bytes[used++];
        m_bodyLeft = m_length - 1;
        const auto type = messageTypeFromWire(byte);
        // Unknown types are skipped without asking; the admission sees only known types, along
        // with L including the type byte.
        const auto admission = !type     ? Admission::skip
                               : m_admit ? m_admit(*type, m_length)
                                         : Admission::keep;
        if (admission == Admission::refuse) {
          m_state = State::Broken;
          m_broken = Status::Refused;
          return {used, Status::Refused};
        }
        if (admission == Admission::keep) {
          m_frame.type = *type;
          m_frame.payload = {};
          m_state = State::Body;
        } else {
          m_state = State::Skip;
        }
        break;
      }
      case State::Body: {
        auto piece = take(m_bodyLeft);
        m_frame.payload.insert(m_frame.payload.end(), piece.begin(), piece.end());
        m_bodyLeft -= piece.size();
        if (m_bodyLeft > 0)
          return {used, Status::NeedMore};
        // Returns right at the frame's end, before any byte of the next frame is read, so the
        // payload cannot be mixed with the next frame.
        m_state = State::Complete;
        return {used, Status::Delivered};
      }
      case State::Skip: {
        m_bodyLeft -= take(m_bodyLeft).size();
        if (m_bodyLeft > 0)
          return {used, Status::NeedMore};
        m_state = State::Header;
        return {used, Status::Skipped};
      }
    }
  }
}

Frame FrameReceiver::takeFrame() {
  // Outside Complete there is nothing to hand over, so an empty Frame comes back and the state is
  // left as it is.
  if (m_state != State::Complete)
    return {};
  m_state = State::Header;
  return std::exchange(m_frame, Frame{});
}

}  // namespace qel::host::protocol
