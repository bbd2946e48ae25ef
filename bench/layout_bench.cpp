// Keyboard layouts: what a layout change costs (compiling a layout from xkeyboard-config into the
// texts of its keys, then its map), and what a key lookup of the key injector costs.
#include <benchmark/benchmark.h>

#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "input/KeyboardLayoutMap.hpp"
#include "input/LayoutService.hpp"
#include "platform/linux/x11/XkbLayouts.hpp"

namespace {

using namespace qel;

// A fresh XkbLayouts each round, so that nothing is cached: one keymap compilation, 6 x 128 keys.
void BM_TranslateLayout(benchmark::State& state) {
  for (auto _ : state) {
    qel::host::linux_x11::XkbLayouts xkb;
    benchmark::DoNotOptimize(xkb.translate("xkb:fr"));
  }
}
BENCHMARK(BM_TranslateLayout)->Unit(benchmark::kMillisecond);

void BM_BuildMap(benchmark::State& state) {
  qel::host::linux_x11::XkbLayouts xkb;
  const auto info = xkb.find("xkb:fr");
  const auto texts = xkb.translate("xkb:fr");
  for (auto _ : state)
    benchmark::DoNotOptimize(host::input::KeyboardLayoutMap::build(*info, *texts));
}
BENCHMARK(BM_BuildMap)->Unit(benchmark::kMicrosecond);

// The service's lookup on the injection queue: copy the two maps under the lock, search.
void BM_KeyFor(benchmark::State& state, const char* text) {
  qel::host::linux_x11::XkbLayouts xkb;
  qel::host::doubles::SimKeyboardLayouts layouts;
  layouts.addLayout(*xkb.find("xkb:ru"), xkb.translate("xkb:ru"));
  layouts.addLayout(*xkb.find("xkb:us"), xkb.translate("xkb:us"));
  layouts.setCurrent("xkb:ru");
  layouts.setCurrentAsciiCapable("xkb:us");
  qel::host::doubles::RecordingLogSink logs;
  host::input::LayoutService service(layouts, logs);
  service.start();
  for (auto _ : state)
    benchmark::DoNotOptimize(service.keyFor(text, 0));
}
BENCHMARK_CAPTURE(BM_KeyFor, on_current, "ф");
BENCHMARK_CAPTURE(BM_KeyFor, on_ascii_capable, "a");
BENCHMARK_CAPTURE(BM_KeyFor, after_case_swap, "ẞ");

}  // namespace
