// The injection road's own cost. One decoded pen sample handed to the injection queue, through
// the pen state machine and the event building, to the sink's call: into a sink that only counts
// (the injector alone), into XTest on the display in $DISPLAY (what a drawing stroke costs per
// sample), into the pen tablet device (its reports written to /dev/null: the translation and the
// one write a sample costs, without the kernel's own work on a uinput device, which this machine
// does not have), and across a queue thread of its own (the hop included). And the longest a text
// message can keep the injection queue busy on X: the most characters one message types.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "doubles/platform/FakeClock.hpp"
#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "input/InputInjector.hpp"
#include "platform/linux/input/PenTabletEventSink.hpp"
#include "platform/linux/input/X11EventSink.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "platform/linux/x11/XkbLayouts.hpp"
#include "runtime/SerialQueue.hpp"

namespace {

using namespace qel;

class CountingSink final : public host::platform::EventSink {
 public:
  void post(const host::platform::SyntheticEvent& event) override {
    benchmark::DoNotOptimize(event);
    ++posted;
  }
  void setCursorHidden(bool) override {}
  std::optional<qel::host::base::PointD> cursorLocation() override { return std::nullopt; }
  void warpCursor(qel::host::base::PointD) override {}
  std::pair<double, double> keyRepeatDelayInterval() override { return {0.5, 0.05}; }
  std::atomic<std::size_t> posted{0};
};

// A device's write side whose reports go to /dev/null: one write per sample, as on uinput.
class NullDeviceFile final : public qel::host::linux_input::InputDeviceFile {
 public:
  NullDeviceFile() : m_file(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~NullDeviceFile() override { ::close(m_file); }
  bool write(std::span<const input_event> reports) override {
    return ::write(m_file, reports.data(), reports.size_bytes()) ==
           static_cast<ssize_t>(reports.size_bytes());
  }

 private:
  int m_file;
};

struct Layout {
  Layout() {
    qel::host::linux_x11::XkbLayouts xkb;
    if (const auto info = xkb.find("xkb:us"))
      layouts.addLayout(*info, xkb.translate("xkb:us"));
    layouts.setCurrent("xkb:us");
    layouts.setCurrentAsciiCapable("xkb:us");
    service.start();
  }
  qel::host::doubles::SimKeyboardLayouts layouts;
  qel::host::doubles::RecordingLogSink logs;
  host::input::LayoutService service{layouts, logs};
};

pencil::PencilSample moved(int i) {
  pencil::PencilSample sample;
  sample.phase = pencil::PencilPhase::Moved;
  sample.x = 0.25f + static_cast<float>(i % 200) / 1000.0f;
  sample.y = 0.5f;
  sample.force = 0.6f;
  sample.altitude = 1.2f;
  sample.azimuth = 0.3f;
  return sample;
}

constexpr qel::host::base::RectD kRect{0, 0, 640, 480};

// The injection queue run by hand: the work of one sample, no thread hop.
void penSamples(benchmark::State& state, host::platform::EventSink& sink) {
  Layout layout;
  qel::host::doubles::FakeClock clock;
  qel::host::runtime::SerialQueue queue("qelhost.inject", clock,
                                        qel::host::runtime::SerialQueue::Mode::Manual);
  host::input::InputInjector injector(layout.service, queue, sink);
  pencil::PencilSample down = moved(0);
  down.phase = pencil::PencilPhase::Down;
  injector.handlePencil({down}, kRect);
  clock.advance(std::chrono::milliseconds(40));  // past the settle before the first press
  queue.runReady();
  int i = 0;
  for (auto _ : state) {
    injector.ordered().enqueue(
        0, [&injector, sample = moved(++i)] { injector.handlePencil({sample}, kRect); });
    queue.runReady();
  }
  pencil::PencilSample up = moved(i);
  up.phase = pencil::PencilPhase::Up;
  injector.handlePencil({up}, kRect);
  injector.reset();
}

void BM_PenSampleToSink(benchmark::State& state) {
  CountingSink sink;
  penSamples(state, sink);
}
BENCHMARK(BM_PenSampleToSink)->Unit(benchmark::kMicrosecond);

void BM_PenSampleToXTest(benchmark::State& state) {
  qel::host::linux_input::X11EventSink sink("");
  if (!sink.connected()) {
    state.SkipWithError("no X display with XTest in DISPLAY");
    return;
  }
  penSamples(state, sink);
}
BENCHMARK(BM_PenSampleToXTest)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PenSampleToTabletDevice(benchmark::State& state) {
  qel::host::linux_input::PenTabletEventSink sink(
      std::make_unique<CountingSink>(), std::make_unique<NullDeviceFile>(),
      qel::host::linux_input::PenTabletGeometry{640, 480, 0, 0}, {});
  penSamples(state, sink);
}
BENCHMARK(BM_PenSampleToTabletDevice)->Unit(benchmark::kMicrosecond);

// From the enqueue on another thread to the return from XTest on the injection queue's thread.
void BM_PenSampleAcrossTheQueueToXTest(benchmark::State& state) {
  qel::host::linux_input::X11EventSink sink("");
  if (!sink.connected()) {
    state.SkipWithError("no X display with XTest in DISPLAY");
    return;
  }
  Layout layout;
  qel::host::linux_system::SystemClock clock;
  qel::host::runtime::SerialQueue queue("qelhost.inject", clock);
  auto injector = std::make_unique<host::input::InputInjector>(layout.service, queue, sink);
  std::atomic<int> done{0};
  int i = 0;
  for (auto _ : state) {
    injector->ordered().enqueue(0, [&, sample = moved(++i)] {
      injector->handlePencil({sample}, kRect);
      done.store(i, std::memory_order_release);
    });
    while (done.load(std::memory_order_acquire) != i) {
    }
  }
  queue.sync([&] { injector.reset(); });
  queue.stop();
}
BENCHMARK(BM_PenSampleAcrossTheQueueToXTest)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The largest text message: 4096 characters, none of them on the US layout, so that each goes
// through a spare key and a round trip to the server.
void BM_LargestTextMessageOnXTest(benchmark::State& state) {
  qel::host::linux_input::X11EventSink sink("");
  if (!sink.connected()) {
    state.SkipWithError("no X display with XTest in DISPLAY");
    return;
  }
  Layout layout;
  qel::host::doubles::FakeClock clock;
  qel::host::runtime::SerialQueue queue("qelhost.inject", clock,
                                        qel::host::runtime::SerialQueue::Mode::Manual);
  host::input::KeyInjector keys(layout.service, queue, sink);
  std::string text;
  const char* const cycle[] = {
      "é", "ß", "ø", "€", "ł", "ç", "ñ", "ü", "å", "æ", "ž",
      "ő", "ğ", "ș", "ț", "ą", "ę", "č", "š", "ř"};  // more than the spare keys: they are reused
  for (std::size_t i = 0; i < host::input::KeyInjector::kMaxCharacters; ++i)
    text += cycle[i % std::size(cycle)];
  for (auto _ : state)
    keys.typeText(text, host::input::KeyInjector::kMaxDeletes);
  state.SetLabel("4096 characters and 256 deletions");
}
BENCHMARK(BM_LargestTextMessageOnXTest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
