// One LatchState and one TwoFingerRouter shared by several threads through the C interface, as a
// front end would share them: every call is answered from one consistent state, and nothing is
// left held, down or open once every thread is done. Built into the ThreadSanitizer run (label
// "threads").
#include "qelcore.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capi_buffers.hpp"

namespace {

constexpr int kThreads = 8;
constexpr std::int32_t kMac = 0;
constexpr std::int32_t kCancelled = 3;  // GesturePhase index

void run_threads(const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(body, t);
  for (std::thread& thread : threads)
    thread.join();
}

using capi_buffers::in;
using capi_buffers::take;

// A KeyPacket as it crosses: isDown, hidUsage (big-endian), modifiers.
std::vector<std::uint8_t> packet(bool down, std::uint16_t hid, std::uint8_t modifiers) {
  return {static_cast<std::uint8_t>(down), static_cast<std::uint8_t>(hid >> 8),
          static_cast<std::uint8_t>(hid), modifiers};
}

TEST(CApiThreads, LatchState_EveryKeyCarriesItsOwnHold_NothingLeftDown) {
  constexpr int kIterations = 1000;
  const std::uint64_t state = qel_latch_state_new(nullptr);
  ASSERT_NE(state, 0u);
  std::atomic<int> failures{0};

  run_threads([&](int t) {
    QelStatus status{};
    if (t == kThreads - 1) {
      // Latches the platform key on and off while the others type; an even count leaves none.
      for (int i = 0; i < 2 * kIterations; ++i)
        qel_latch_state_toggle(state, 16, &status);
      failures += status.code != QEL_OK;
      return;
    }
    // Shift, control, option or command: literal on a Mac as stored.
    const auto bit = static_cast<std::uint8_t>(1u << (t % 4));
    const auto hid = static_cast<std::uint16_t>(0x04 + t);
    for (int i = 0; i < kIterations; ++i) {
      const std::uint8_t held = qel_latch_state_hold(state, bit, &status);
      const auto down =
          take(qel_latch_state_key_packet(state, in(packet(true, hid, 0)), kMac, &status));
      const auto up =
          take(qel_latch_state_key_packet(state, in(packet(false, hid, 0)), kMac, &status));
      qel_latch_state_release_held(state, bit, &status);
      // What this thread holds is in the held set and in every key it sends meanwhile.
      if ((held & bit) == 0 || down.size() != 4 || (down[3] & bit) == 0 || down[0] != 1 ||
          up.size() != 4 || up[0] != 0 || status.code != QEL_OK) {
        ++failures;
      }
    }
  });

  EXPECT_EQ(failures.load(), 0);
  QelStatus status{};
  EXPECT_EQ(qel_latch_state_active(state, &status), 0);
  // Every key went up: no key-ups are left to send.
  EXPECT_EQ(take(qel_latch_state_release_all(state, &status)),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(status.code, QEL_OK);
  qel_latch_state_release(state, &status);
  EXPECT_EQ(status.code, QEL_OK);
}

// Reads a list of router outputs and counts the bracket openings and closings; false when the
// bytes are not such a list. A native router answers no shortcut outputs.
bool count_brackets(const std::vector<std::uint8_t>& bytes, int& begins, int& ends) {
  std::size_t at = 0;
  auto u32 = [&](std::uint32_t& v) {
    if (bytes.size() - at < 4)
      return false;
    v = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
        std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    at += 4;
    return true;
  };
  auto skip = [&](std::size_t n) {
    if (bytes.size() - at < n)
      return false;
    at += n;
    return true;
  };
  std::uint32_t count = 0;
  if (!u32(count))
    return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t variant = 0;
    std::uint32_t length = 0;
    if (!u32(variant))
      return false;
    bool ok = false;
    switch (variant) {
      case 0:
        ++begins;
        ok = skip(4);
        break;  // GestureBegin: series
      case 1:
        ++ends;
        ok = skip(4);
        break;  // GestureEnd: series
      case 2:
      case 3:
      case 5:
        ok = skip(12);
        break;  // Magnify, Rotate, ZoomScroll
      case 4:
        ok = skip(20);
        break;  // Scroll
      case 6:
        ok = skip(24);
        break;  // PanDrag
      case 8:
        ok = u32(length) && skip(length);
        break;  // FallbackUnavailable
      default:
        return false;
    }
    if (!ok)
      return false;
  }
  return at == bytes.size();
}

TEST(CApiThreads, TwoFingerRouter_BracketsBalanceWhateverTheInterleaving) {
  constexpr int kIterations = 500;
  const std::array<std::string_view, 3> texts = {
      R"({"kind":"twoFinger","phase":"began","scale":0.2,"rotation":4,"dx":1,"dy":2})",
      R"({"kind":"twoFinger","phase":"changed","scale":-0.1,"rotation":-8,"dx":3,"dy":-1})",
      R"({"kind":"twoFinger","phase":"ended","scale":0.05})",
  };
  std::array<std::vector<std::uint8_t>, 3> messages;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    QelStatus status{};
    messages[i] = take(qel_decode_gesture(in(texts[i]), &status));
    ASSERT_EQ(status.code, QEL_OK) << texts[i];
  }
  const std::uint64_t router = qel_two_finger_router_new(nullptr);
  ASSERT_NE(router, 0u);
  const std::vector<std::uint8_t> absent = {0};
  std::atomic<int> begins{0};
  std::atomic<int> ends{0};
  std::atomic<int> failures{0};

  run_threads([&](int t) {
    QelStatus status{};
    int my_begins = 0;
    int my_ends = 0;
    for (int i = 0; i < kIterations; ++i) {
      // Threads stop at different points of a gesture, so that one's began meets another's
      // gesture in flight.
      const std::size_t steps = 1 + static_cast<std::size_t>((i + t) % 3);
      for (std::size_t m = 0; m < steps; ++m) {
        const auto outputs = take(qel_two_finger_router_handle(
            router, in(messages[m]), in(absent), in(absent), in(absent), 1.5, kMac, &status));
        if (status.code != QEL_OK || !count_brackets(outputs, my_begins, my_ends))
          ++failures;
      }
    }
    begins += my_begins;
    ends += my_ends;
  });

  QelStatus status{};
  int last_begins = 0;
  int last_ends = 0;
  EXPECT_TRUE(count_brackets(take(qel_two_finger_router_finish(router, kCancelled, &status)),
                             last_begins, last_ends));
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(begins.load(), 0);
  EXPECT_EQ(begins.load() + last_begins, ends.load() + last_ends);
  // Nothing is in flight any more.
  EXPECT_EQ(take(qel_two_finger_router_finish(router, kCancelled, &status)),
            (std::vector<std::uint8_t>{0, 0, 0, 0}));
  qel_two_finger_router_release(router, &status);
  EXPECT_EQ(status.code, QEL_OK);
}

}  // namespace
