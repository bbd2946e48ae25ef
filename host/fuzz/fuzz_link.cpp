// One fuzz target for the control link's receiving side: the input is cut into reads by its own
// first byte and fed to the frame receiver exactly as the link feeds it; every delivered frame
// goes to the decoder of its type, and the whole input is also read as each JSON record. The
// receiver and the decoders must never crash, read out of bounds, or hold more memory than the
// bytes that arrived.
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/ControlRecords.hpp"
#include "protocol/Framing.hpp"
#include "protocol/LinkPayloads.hpp"
#include "protocol/SessionRecords.hpp"

namespace {

using namespace qel::host::protocol;

// What reads is written and read again. Whether it comes back equal is checked by the unit
// tests, not here: libc++ 16's std::expected can overwrite its has-value flag with the tail
// padding of a trivially copyable record (llvm-project issue 68552, fixed in LLVM 18), which
// makes the second reading of such a record look like a failure in this build only.
template <class R>
void roundTrip(std::span<const std::uint8_t> payload) {
  auto record = decodeRecord<R>(payload);
  if (!record)
    return;
  if (auto written = encodeRecord(*record))
    (void)decodeRecord<R>(*written);
}

void decodeAsEveryRecord(std::span<const std::uint8_t> payload) {
  roundTrip<Hello>(payload);
  roundTrip<HelloAck>(payload);
  roundTrip<ServerState>(payload);
  roundTrip<DisplayInfo>(payload);
  roundTrip<VideoConfig>(payload);
  roundTrip<ClientSettings>(payload);
  roundTrip<ShortcutMessage>(payload);
  roundTrip<ScreenInfoMessage>(payload);
  roundTrip<FitToScreenMessage>(payload);
  roundTrip<ActivateAppMessage>(payload);
  roundTrip<SelectDisplayMessage>(payload);
  roundTrip<SelectSourceMessage>(payload);
  roundTrip<SourceCatalogMessage>(payload);
  if (auto settings = decodeRecord<ClientSettings>(payload)) {
    for (double p : {-1.0, 0.0, 0.25, 0.5, 0.999, 1.0, 2.0}) {
      const double v = settings->pressureCurve.apply(p);
      if (!(v >= 0 && v <= 1))
        __builtin_trap();
    }
  }
}

void handleFrame(const Frame& frame) {
  switch (frame.type) {
    case MessageType::nack:
      if (auto request = readNack(frame.payload); request && request->indexes.size() > 255)
        __builtin_trap();
      break;
    case MessageType::ltrAck:
      (void)readLtrAck(frame.payload);
      break;
    case MessageType::videoFrame:
      (void)VideoFramePacket::decode(frame.payload);
      break;
    default:
      decodeAsEveryRecord(frame.payload);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  decodeAsEveryRecord(input);
  if (input.empty())
    return 0;
  const std::size_t readSize = 1 + input[0] % 16;
  input = input.subspan(1);

  FrameReceiver receiver;
  std::size_t arrived = 0;
  while (!input.empty()) {
    auto read = input.first(std::min(readSize, input.size()));
    input = input.subspan(read.size());
    arrived += read.size();
    while (!read.empty()) {
      const auto step = receiver.consume(read);
      if (step.consumed > read.size())
        __builtin_trap();
      read = read.subspan(step.consumed);
      if (step.status == FrameReceiver::Status::Delivered) {
        const Frame frame = receiver.takeFrame();
        if (frame.payload.size() > arrived)
          __builtin_trap();
        handleFrame(frame);
      } else if (step.status == FrameReceiver::Status::BadLength) {
        if (receiver.consume(read).consumed != 0)
          __builtin_trap();
        return 0;
      }
    }
  }
  return 0;
}
