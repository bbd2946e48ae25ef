// The UDP video sender's own cost per frame at 1920x1080 sizes: cutting a frame into datagrams,
// and the whole send (fragments, history, every datagram through the socket) to a loopback
// socket that drains them. The pacing's 70 µs steps run on a fake clock, so the figures are CPU
// time, not the frame's time on the wire. Frame sizes: 62,500 bytes is a 30 Mbit/s stream's
// average frame at 60 fps; 250,000 bytes a keyframe of that stream.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "doubles/platform/TestLoop.hpp"
#include "protocol/VideoDatagrams.hpp"
#include "runtime/SerialQueue.hpp"
#include "video/VideoUDPSender.hpp"

namespace {

using namespace qel;
using asio::ip::udp;

qel::host::base::Bytes frameOf(std::int64_t bytes) {
  qel::host::base::Bytes frame(static_cast<std::size_t>(bytes));
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<std::uint8_t>(i * 31);
  return frame;
}

void BM_FragmentFrame(benchmark::State& state) {
  const auto frame = frameOf(state.range(0));
  std::uint32_t id = 0;
  for (auto _ : state) {
    auto datagrams = qel::host::protocol::fragmentFrame(id++, frame, 1.0, false);
    benchmark::DoNotOptimize(datagrams);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FragmentFrame)->Arg(62'500)->Arg(250'000);

void BM_SendFrameOverLoopback(benchmark::State& state) {
  qel::host::doubles::TestLoop loop;
  auto& network = loop.makeQueue("qelhost.network");
  asio::io_context tabletIO;
  udp::socket tablet(tabletIO, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tablet.set_option(asio::socket_base::receive_buffer_size(8 << 20));
  auto sender = host::video::VideoUDPSender::make(
      network, udp::endpoint(tablet.local_endpoint().address(), 0));
  if (!sender) {
    state.SkipWithError("no UDP socket");
    return;
  }
  loop.runUntilIdle();
  tablet.send_to(asio::buffer(qel::host::protocol::helloDatagram("BENCH")),
                 udp::endpoint(tablet.local_endpoint().address(), (*sender)->port()));
  if (!loop.runUntil([&] { return (*sender)->hasFlow(); }, std::chrono::seconds(10))) {
    state.SkipWithError("no flow");
    return;
  }
  const auto frame = frameOf(state.range(0));
  const auto steps = static_cast<std::int64_t>(qel::host::protocol::fragmentCount(frame.size()));
  std::vector<std::uint8_t> buffer(qel::host::protocol::kMaxDatagramBytes);
  std::int64_t datagrams = 0;
  for (auto _ : state) {
    (*sender)->send(frame, 1.0, false);
    loop.runUntilIdle();
    loop.advanceBy(steps * host::video::VideoUDPSender::kPacingStep);
    // Drains what arrived, so that the socket never fills.
    asio::error_code error;
    udp::endpoint from;
    tablet.non_blocking(true);
    for (;;) {
      tablet.receive_from(asio::buffer(buffer), from, 0, error);
      if (error)
        break;
      ++datagrams;
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.counters["datagrams"] = benchmark::Counter(static_cast<double>(datagrams));
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendFrameOverLoopback)->Arg(62'500)->Arg(250'000)->UseRealTime();

}  // namespace
