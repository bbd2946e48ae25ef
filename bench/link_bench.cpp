// The control link: one pen-sample frame from its bytes to the decoded samples (the receiver's
// framing plus the core's pencil decoder), and frames per second through one loopback link in
// each direction for 1 KB and 100 KB frames (tablet to host through the link's receiver, host to
// tablet through its write queue).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "LoopbackLink.hpp"
#include "link/PeerConnection.hpp"
#include "protocol/Framing.hpp"
#include "qel/pencil.hpp"

namespace {

using namespace qel;
using host::protocol::MessageType;
using qel::host::base::Bytes;

Bytes penSampleFrame() {
  pencil::PencilSample sample;
  sample.phase = pencil::PencilPhase::Moved;
  sample.x = 0.25f;
  sample.y = 0.5f;
  sample.force = 0.4f;
  sample.altitude = 1.1f;
  sample.azimuth = 0.7f;
  sample.timestamp = 1234.5;
  const auto packet = pencil::encode_pencil_packet(std::span(&sample, 1), true);
  return *host::protocol::encodeFrame(MessageType::pencil, *packet);
}

void BM_PenSampleFrameToSamples(benchmark::State& state) {
  const Bytes frame = penSampleFrame();
  host::protocol::FrameReceiver receiver;
  for (auto _ : state) {
    const auto step = receiver.consume(frame);
    if (step.status != host::protocol::FrameReceiver::Status::Delivered)
      state.SkipWithError("frame not delivered");
    host::protocol::Frame message = receiver.takeFrame();
    auto samples = pencil::decode_pencil_packet(message.payload, true);
    benchmark::DoNotOptimize(samples);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_PenSampleFrameToSamples);

// The link counting what it receives.
struct CountingLink : bench::LoopbackLink {
  CountingLink() {
    link->onMessage = [this](MessageType, Bytes) {
      received.fetch_add(1, std::memory_order_release);
    };
  }
  // The counter goes before the link would: close it first.
  ~CountingLink() { close(); }
  CountingLink(const CountingLink&) = delete;
  CountingLink& operator=(const CountingLink&) = delete;

  std::atomic<std::int64_t> received{0};
};

void BM_LinkReceiveFrames(benchmark::State& state) {
  const auto payloadBytes = static_cast<std::size_t>(state.range(0));
  CountingLink loop;
  loop.link->start();
  const Bytes frame =
      *host::protocol::encodeFrame(MessageType::videoConfig, Bytes(payloadBytes, 7));
  constexpr int kBatch = 64;
  Bytes batch;
  for (int i = 0; i < kBatch; ++i)
    batch.insert(batch.end(), frame.begin(), frame.end());
  std::int64_t sent = 0;
  for (auto _ : state) {
    asio::write(loop.peer, asio::buffer(batch));
    sent += kBatch;
    while (loop.received.load(std::memory_order_acquire) < sent)
      std::this_thread::yield();
  }
  state.SetItemsProcessed(sent);
  state.SetBytesProcessed(sent * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_LinkReceiveFrames)->Arg(1024)->Arg(100 * 1024)->UseRealTime();

void BM_LinkSendFrames(benchmark::State& state) {
  const auto payloadBytes = static_cast<std::size_t>(state.range(0));
  CountingLink loop;
  loop.link->start();
  const Bytes payload(payloadBytes, 7);
  constexpr int kBatch = 64;
  Bytes sink((payloadBytes + host::protocol::kFrameHeaderBytes) * kBatch);
  std::int64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      loop.link->send(MessageType::videoConfig, payload);
    asio::read(loop.peer, asio::buffer(sink));
    sent += kBatch;
  }
  state.SetItemsProcessed(sent);
  state.SetBytesProcessed(
      sent * static_cast<std::int64_t>(payloadBytes + host::protocol::kFrameHeaderBytes));
}
BENCHMARK(BM_LinkSendFrames)->Arg(1024)->Arg(100 * 1024)->UseRealTime();

}  // namespace
