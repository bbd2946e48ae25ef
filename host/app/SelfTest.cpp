/*
 * Exercises the input path with synthetic events: first a circle of mouse moves around the main
 * display's centre posted straight to the sink, then a pen stroke fed through an InputInjector
 * whose jobs run in order on the injection queue. The caller's pause sets the pace of both stages
 * and of the final wait, and each stage ends with a log line.
 */
#include "app/SelfTest.hpp"

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "input/InputInjector.hpp"

namespace qel::host::app {
namespace {

base::RectD mainDisplayBounds(platform::DisplayCatalog& displays) {
  // Asks for at most 16 displays; with no list or no main display the default rect is returned.
  if (auto list = displays.activeDisplays(16))
    for (const auto& display : *list)
      if (display.isMain)
        return display.bounds;
  return {};
}

pencil::PencilSample penSample(pencil::PencilPhase phase, float x, float y, double time) {
  pencil::PencilSample sample;
  sample.phase = phase;
  sample.kind = pencil::PointerKind::Pen;
  sample.button = pencil::StrokeButton::Left;
  sample.x = x;
  sample.y = y;
  sample.force = 0.6f;
  sample.altitude = std::numbers::pi_v<float> / 2;
  sample.timestamp = time;
  return sample;
}

}  // namespace

bool selfTestRequested(const char* value) {
  // Only the exact string "1" switches it on; null or any other text does not.
  return value && std::strcmp(value, "1") == 0;
}

void runSelfTest(const SelfTestEnvironment& env) {
  const runtime::Logger log(env.logs, runtime::kHostSubsystem, "input");
  const auto bounds = mainDisplayBounds(env.displays);
  const double midX = bounds.x + bounds.width / 2, midY = bounds.y + bounds.height / 2;
  // 40 steps of 2π/40 (9°) at radius 200: i = 10 gives angle π/2, the point (midX, midY + 200).
  for (int i = 0; i < 40; ++i) {
    const double angle = 2 * std::numbers::pi * i / 40;
    platform::SyntheticEvent moved;
    moved.type = platform::EventType::MouseMoved;
    moved.source = platform::SourceState::HidSystem;
    moved.location = {midX + 200 * std::cos(angle), midY + 200 * std::sin(angle)};
    env.sink.post(moved);
    env.pause(kSelfTestStep);
  }
  log.info("selftest sweep complete");

  // The injector works on its own queue; every sample is one job there, in order.
  input::InputInjector injector(env.layout, env.injectQueue, env.sink);
  const auto rect = mainDisplayBounds(env.displays);
  auto feed = [&](pencil::PencilSample sample) {
    // The job holds the injector by reference, so the injector must outlive every queued job; the
    // wait at the end is there for that.
    injector.ordered().enqueue(
        0, [&injector, sample, rect] { injector.handlePencil({sample}, rect); });
  };
  feed(penSample(pencil::PencilPhase::Down, 0.3f, 0.3f, env.clock.hostSeconds()));
  // t runs from 1/30 to 1, taking the pen from (0.3, 0.3) to (0.7, 0.5); k = 15 gives (0.5, 0.4),
  // and the last move lands where Up is sent.
  for (int k = 1; k <= 30; ++k) {
    const float t = static_cast<float>(k) / 30.0f;
    feed(penSample(pencil::PencilPhase::Moved, 0.3f + 0.4f * t, 0.3f + 0.2f * t,
                   env.clock.hostSeconds()));
    env.pause(kSelfTestStep);
  }
  feed(penSample(pencil::PencilPhase::Up, 0.7f, 0.5f, env.clock.hostSeconds()));
  // The injector ends here: let its queue finish the stroke first, pauses included.
  std::atomic<bool> done = false;
  // Enqueued after Up on the same ordered queue, so it runs only once every sample before it has
  // been handled.
  injector.ordered().enqueue(0, [&done] { done = true; });
  // At most 100 pauses; if the marker has not run by then, the function goes on to log and return
  // anyway.
  for (int waits = 0; !done && waits < 100; ++waits)
    env.pause(kSelfTestStep);
  log.info("selftest tablet path complete");
}

}  // namespace qel::host::app
