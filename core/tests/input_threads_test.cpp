// One LatchState and one TwoFingerRouter used from several threads at once. Each object must
// keep its state machine whole across interleaved calls: what one call answers reflects one
// consistent state, and nothing is left pressed or open once every thread is done. Built into
// the ThreadSanitizer run (label "threads").
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "qel/gestures.hpp"
#include "qel/latch.hpp"

namespace qel {
namespace {

using modifiers::HostOs;
using wire::GesturePhase;

constexpr int kThreads = 8;

void run_threads(int count, const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t)
    threads.emplace_back(body, t);
  for (std::thread& thread : threads)
    thread.join();
}

TEST(InputThreads, LatchStateRoutesEveryKeyWithItsOwnHold) {
  constexpr int kIterations = 2000;
  latch::LatchState state;
  typing::HostCapabilities shortcuts;
  shortcuts.key_shortcut = true;
  const typing::HostCapabilities packets;
  std::array<int, kThreads> inconsistent{};

  run_threads(kThreads, [&](int t) {
    const auto index = static_cast<std::size_t>(t);
    if (t == kThreads - 1) {
      // Latches toggled back and forth while the others type; an even count leaves none.
      for (int i = 0; i < 2 * kIterations; ++i)
        state.toggle(modifiers::kPlatformKey);
      return;
    }
    // Each thread holds its own modifier and presses its own key.
    const std::array<std::uint8_t, 4> bits = {modifiers::kShift, modifiers::kControl,
                                              modifiers::kOption, modifiers::kCommand};
    const std::uint8_t bit = bits[index % bits.size()];
    wire::KeySpec key;
    key.character = std::string(1, static_cast<char>('a' + t));
    const auto& capabilities = t % 2 == 0 ? shortcuts : packets;
    for (int i = 0; i < kIterations; ++i) {
      state.hold(bit);
      const auto down =
          state.route_key(key, wire::KeyPhase::Down, false, 0, HostOs::Mac, capabilities);
      // The key must carry this thread's hold, whatever the others are doing.
      std::uint8_t sent = 0;
      if (const auto* m = std::get_if<wire::KeyShortcutMessage>(&down.messages.at(0)))
        sent = m->modifiers;
      else
        sent = std::get<wire::KeyPacket>(down.messages.at(0)).modifiers;
      if ((sent & bit) == 0)
        ++inconsistent[index];
      state.route_key(key, wire::KeyPhase::Up, false, 0, HostOs::Mac, capabilities);
      state.release(bit);
    }
  });

  EXPECT_EQ(inconsistent, (std::array<int, kThreads>{}));
  EXPECT_EQ(state.held(), 0);
  EXPECT_EQ(state.latched(), 0);
  EXPECT_EQ(state.release_all(), latch::ReleaseAll{});
}

// Every sequence a router starts (bracket, magnify, rotate, scroll, zoom scroll, pan drag) is
// closed by exactly one closing output, however gestures from different threads interleave.
TEST(InputThreads, TwoFingerRouterClosesEverySequenceItStarts) {
  constexpr int kGestures = 300;
  gestures::TwoFingerRouter router;
  profile::Fallbacks zoom_only;
  zoom_only.zoom_in.emplace();
  zoom_only.zoom_in->key.character = "+";
  zoom_only.zoom_out.emplace();
  zoom_only.zoom_out->key.character = "-";

  std::mutex collected_mutex;
  std::vector<gestures::TwoFingerOutput> collected;

  run_threads(kThreads, [&](int t) {
    const std::array<std::optional<std::string_view>, 3> deliveries = {"native", "shortcuts",
                                                                       "scroll"};
    const std::array<std::optional<std::string_view>, 3> pans = {"middleDrag", "scroll",
                                                                 "spaceDrag"};
    const auto delivery = deliveries[static_cast<std::size_t>(t) % deliveries.size()];
    const auto pan = pans[static_cast<std::size_t>(t / 3) % pans.size()];
    std::vector<gestures::TwoFingerOutput> mine;
    const auto send = [&](GesturePhase phase, double scale, double rotation, double dx) {
      wire::GestureMessage message;
      message.kind = wire::GestureKind::TwoFinger;
      message.phase = phase;
      message.scale = scale;
      message.rotation = rotation;
      message.dx = dx;
      message.dy = -dx;
      auto out = router.handle(message, delivery, pan, zoom_only, 1.5, HostOs::Windows);
      mine.insert(mine.end(), out.begin(), out.end());
    };
    for (int g = 0; g < kGestures; ++g) {
      send(GesturePhase::Began, 0, 0, 0);
      send(GesturePhase::Changed, 0.3, 2, 3);
      send(GesturePhase::Changed, 0, 4, 1);
      send(GesturePhase::Changed, -0.1, -5, 2);
      send(g % 5 == 0 ? GesturePhase::Cancelled : GesturePhase::Ended, 0.02, 1, 1);
    }
    std::scoped_lock lock(collected_mutex);
    collected.insert(collected.end(), mine.begin(), mine.end());
  });
  const auto last = router.finish(GesturePhase::Ended);
  collected.insert(collected.end(), last.begin(), last.end());

  std::map<std::string, int> balance;  // starts minus closes, per sequence
  const auto closing = [](GesturePhase p) {
    return p == GesturePhase::Ended || p == GesturePhase::Cancelled;
  };
  const auto count = [&](const std::string& name, GesturePhase phase) {
    if (phase == GesturePhase::Began)
      ++balance[name];
    else if (closing(phase))
      --balance[name];
  };
  for (const auto& output : collected) {
    if (std::holds_alternative<gestures::GestureBegin>(output))
      ++balance["bracket"];
    else if (std::holds_alternative<gestures::GestureEnd>(output))
      --balance["bracket"];
    else if (const auto* m = std::get_if<gestures::Magnify>(&output))
      count("magnify", m->phase);
    else if (const auto* r = std::get_if<gestures::Rotate>(&output))
      count("rotate", r->phase);
    else if (const auto* s = std::get_if<gestures::Scroll>(&output))
      count("scroll", s->phase);
    else if (const auto* z = std::get_if<gestures::ZoomScroll>(&output))
      count("zoomScroll", z->phase);
    else if (const auto* d = std::get_if<gestures::PanDrag>(&output))
      count("panDrag", d->phase);
  }
  for (const auto& [name, open] : balance)
    EXPECT_EQ(open, 0) << name;
  // Every kind of sequence was exercised.
  EXPECT_EQ(balance.size(), 6u);
  EXPECT_TRUE(router.finish(GesturePhase::Cancelled).empty());
}

}  // namespace
}  // namespace qel
