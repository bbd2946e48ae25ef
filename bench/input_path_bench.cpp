// One pen sample from its bytes arriving on the control link to the injector's event: the frame
// written to a loopback socket, read and decoded on the network queue thread, handed through the
// ordered queue to the injection queue thread, posted to the event sink. Reported as real time
// per sample, i.e. the latency the input path adds before the desktop sees the event.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include "LoopbackLink.hpp"
#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/platform/SimWindowControl.hpp"
#include "input/InputInjector.hpp"
#include "input/LayoutService.hpp"
#include "protocol/Framing.hpp"
#include "qel/pencil.hpp"
#include "server/ActivationGate.hpp"
#include "server/ActiveLinkFastPath.hpp"
#include "server/ContentRectShare.hpp"

namespace {

using namespace qel;
using host::protocol::MessageType;
using qel::host::base::Bytes;

// Counts what reaches the desktop; nothing else.
class CountingSink final : public host::platform::EventSink {
 public:
  void post(const host::platform::SyntheticEvent&) override {
    posted.fetch_add(1, std::memory_order_release);
  }
  void setCursorHidden(bool) override {}
  std::optional<qel::host::base::PointD> cursorLocation() override { return std::nullopt; }
  void warpCursor(qel::host::base::PointD) override {}
  std::pair<double, double> keyRepeatDelayInterval() override { return {0.5, 0.05}; }
  std::atomic<std::int64_t> posted{0};
};

Bytes hoverFrame(float x) {
  pencil::PencilSample sample;
  sample.phase = pencil::PencilPhase::Hover;
  sample.x = x;
  sample.y = 0.5f;
  sample.altitude = 1.1f;
  sample.hover_z = 0.2f;
  const auto packet = pencil::encode_pencil_packet(std::span(&sample, 1), true);
  return *host::protocol::encodeFrame(MessageType::pencil, *packet);
}

struct InputPath {
  InputPath() {
    share.setContentRect({0, 0, 1920, 1080});
    route.update([](host::link::OutputRoute& value) { value.handshakeDone = true; });
    loop.link->onMessage = [weak = std::weak_ptr(path)](MessageType type, Bytes payload) {
      if (auto fastPath = weak.lock())
        fastPath->handleIncoming(type, payload);
    };
    loop.link->start();
  }
  ~InputPath() {
    loop.close();
    inject.stop();
    main.stop();
  }

  bench::LoopbackLink loop;
  qel::host::runtime::SerialQueue inject{"qelhost.inject", loop.clock};
  qel::host::runtime::SerialQueue main{"main", loop.clock};
  qel::host::doubles::SimKeyboardLayouts layouts;
  host::input::LayoutService layout{layouts, loop.logs};
  CountingSink sink;
  host::input::InputInjector injector{layout, inject, sink};
  host::server::ContentRectShare share;
  host::link::SharedOutputRoute route;
  qel::host::doubles::SimDesktop desktop;
  qel::host::doubles::SimWindowControl windows{desktop};
  std::shared_ptr<host::server::ActivationGate> gate =
      host::server::ActivationGate::make(main, share, windows);
  std::shared_ptr<qel::host::server::ActiveLinkFastPath> path =
      qel::host::server::ActiveLinkFastPath::make({main, injector, share, route, *gate, loop.logs});
};

void BM_PenSampleLinkToInjector(benchmark::State& state) {
  InputPath input;
  const Bytes frames[] = {hoverFrame(0.25f), hoverFrame(0.75f)};
  // The first sample brings the pen into proximity; from then on one sample is one move.
  asio::write(input.loop.peer, asio::buffer(frames[0]));
  while (input.sink.posted.load(std::memory_order_acquire) == 0)
    std::this_thread::yield();
  std::size_t next = 1;
  for (auto _ : state) {
    const auto before = input.sink.posted.load(std::memory_order_acquire);
    asio::write(input.loop.peer, asio::buffer(frames[next]));
    next ^= 1U;
    while (input.sink.posted.load(std::memory_order_acquire) == before)
      std::this_thread::yield();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PenSampleLinkToInjector)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
