// The host's per-message cost of two-finger gestures: one `changed` message through the router,
// as the input path delivers it during a pinch with a pan.
#include <benchmark/benchmark.h>

#include "qel/gestures.hpp"

namespace {

using qel::wire::GestureMessage;
using qel::wire::GesturePhase;

GestureMessage message(GesturePhase phase) {
  GestureMessage m;
  m.kind = qel::wire::GestureKind::TwoFinger;
  m.phase = phase;
  m.scale = 0.01;
  m.rotation = 0.5;
  m.dx = 1.5;
  m.dy = -0.5;
  return m;
}

// Native delivery with a scroll pan: a magnify, a rotate and a scroll per message once the
// gesture is under way.
void BM_RouterChangedNative(benchmark::State& state) {
  qel::gestures::TwoFingerRouter router;
  const GestureMessage began = message(GesturePhase::Began);
  const GestureMessage changed = message(GesturePhase::Changed);
  for (int i = 0; i < 10; ++i)
    router.handle(i == 0 ? began : changed, "native", "scroll", std::nullopt, 1.0,
                  qel::modifiers::HostOs::Mac);
  for (auto _ : state) {
    auto out =
        router.handle(changed, "native", "scroll", std::nullopt, 1.0, qel::modifiers::HostOs::Mac);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RouterChangedNative);

// Shortcuts delivery: the step arithmetic and, every few messages, a resolved fallback press.
void BM_RouterChangedShortcuts(benchmark::State& state) {
  qel::gestures::TwoFingerRouter router;
  qel::profile::Fallbacks fallbacks;
  for (auto* shortcut :
       {&fallbacks.zoom_in, &fallbacks.zoom_out, &fallbacks.rotate_left, &fallbacks.rotate_right}) {
    shortcut->emplace();
    (*shortcut)->key.character = "+";
    (*shortcut)->modifiers = 8;
  }
  const std::optional<qel::profile::Fallbacks> profile = fallbacks;
  const GestureMessage changed = message(GesturePhase::Changed);
  router.handle(message(GesturePhase::Began), "shortcuts", "scroll", profile, 1.0,
                qel::modifiers::HostOs::Windows);
  for (auto _ : state) {
    auto out = router.handle(changed, "shortcuts", "scroll", profile, 1.0,
                             qel::modifiers::HostOs::Windows);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RouterChangedShortcuts);

}  // namespace
