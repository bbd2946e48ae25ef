// The control link's framing, both directions: a 4-byte big-endian length L, then the type
// byte, then L - 1 payload bytes; L counts the type byte but not itself. Frames follow one
// another with nothing between them.
//
// The receiver is a byte-feeding state machine with no I/O of its own, so that the link, the
// tablet simulator and the fuzzer all run the same code. One receiver belongs to one stream and
// one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "protocol/LinkPayloads.hpp"
#include "protocol/MessageType.hpp"

namespace qel::host::protocol {

inline constexpr std::size_t kFrameHeaderBytes = 5;  // length and type
// The largest L a reader accepts (32 MiB, the type byte included). L = 0 and larger values end
// the link.
inline constexpr std::uint32_t kMaxFrameLength = 0x2000000;

// One complete frame in one buffer, ready to be written with one send. None when the payload is
// too long to frame at all (L would not fit 32 bits).
std::optional<Bytes> encodeFrame(MessageType type, std::span<const std::uint8_t> payload);
// The same for any type byte, known or not: the simulator writes frames of unknown types.
std::optional<Bytes> encodeFrame(std::uint8_t typeByte, std::span<const std::uint8_t> payload);

// A frame of a known type, as the receiver hands it over. The payload is the receiver's to keep.
struct Frame {
  MessageType type{};
  Bytes payload;
};

class FrameReceiver {
 public:
  enum class Status : std::uint8_t {
    NeedMore,   // every byte given was consumed; the frame is not complete yet
    Delivered,  // a frame of a known type is complete: take it with takeFrame()
    Skipped,    // a frame of an unknown type has ended; nothing to take
    BadLength,  // the header announced L = 0 or L > kMaxFrameLength; the stream is unusable
    Refused,    // the admission refused a frame; the stream is unusable
  };
  // What becomes of a frame of a known type, decided from its type and L before any byte of its
  // body is kept: kept and delivered, read past unkept like a frame of an unknown type, or the
  // end of the stream.
  enum class Admission : std::uint8_t { keep, skip, refuse };
  using Admit = std::function<Admission(MessageType type, std::uint32_t length)>;
  struct Step {
    std::size_t consumed = 0;
    Status status = Status::NeedMore;
  };

  // Consumes bytes up to the end of at most one frame and says what happened; the caller feeds
  // the rest of its bytes after acting on the step. Nothing is reserved for an announced length:
  // a payload buffer grows only with the bytes that have arrived, and the body of a frame of an
  // unknown type is counted off without being kept. After BadLength every call answers
  // BadLength (or Refused) and consumes nothing.
  Step consume(std::span<const std::uint8_t> bytes);

  // Asked at the type byte of every frame of a known type from then on; without one every such
  // frame is kept.
  void setAdmission(Admit admit) { m_admit = std::move(admit); }

  // Bytes kept of the frame being received or delivered and not taken yet.
  std::size_t heldBytes() const noexcept { return m_frame.payload.capacity(); }

  // The frame of the last Delivered step; leaves the receiver ready for the next frame.
  Frame takeFrame();

  // The L of the rejected header after BadLength.
  std::uint32_t rejectedLength() const noexcept { return m_length; }
  // True between frames: nothing of a next frame has arrived. A stream that ends here ended
  // cleanly.
  bool atFrameBoundary() const noexcept { return m_state == State::Header && m_headerFill == 0; }

 private:
  enum class State : std::uint8_t { Header, Type, Body, Skip, Complete, Broken };

  State m_state = State::Header;
  std::uint8_t m_header[4] = {};
  std::size_t m_headerFill = 0;
  std::uint32_t m_length = 0;
  std::size_t m_bodyLeft = 0;  // payload bytes still to come (or to skip)
  Status m_broken = Status::BadLength;
  Admit m_admit;
  Frame m_frame;
};

}  // namespace qel::host::protocol
