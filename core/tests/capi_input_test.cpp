// The input helpers through the C interface: their objects' handles and a few answers read back
// through the wire encoders, so that each crossing is checked against the JSON form it stands
// for.
#include "qelcore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capi_buffers.hpp"

namespace {

constexpr std::int32_t kMac = 0;
constexpr std::int32_t kWindows = 1;

using capi_buffers::in;
using capi_buffers::take;

std::string text_of(QelBuf buf) {
  const auto bytes = take(buf);
  return std::string(bytes.begin(), bytes.end());
}

// A status checked and emptied: its code, and the error's bytes as text.
struct Checked {
  QelStatus status{};
  int code() {
    const int code = status.code;
    error = text_of(status.error);
    status = QelStatus{};
    return code;
  }
  std::string error;
};

// A keyShortcut message as it crossed, in its JSON form.
std::string key_shortcut_json(const std::vector<std::uint8_t>& message) {
  return text_of(qel_encode_key_shortcut(in(message), nullptr));
}

TEST(CApiInput, Shortcuts_CrossAsTheirRecords) {
  Checked s;
  EXPECT_EQ(key_shortcut_json(take(qel_undo_shortcut(kWindows, &s.status))),
            R"({"key":{"char":"z","hid":29},"modifiers":2,"phase":"tap"})");
  const std::vector<std::uint8_t> absent = {0};
  EXPECT_EQ(
      key_shortcut_json(take(qel_redo_shortcut(QelIn{0, nullptr}, kMac, in(absent), &s.status))),
      R"({"key":{"char":"z","hid":29},"modifiers":9,"phase":"tap"})");
  EXPECT_EQ(s.code(), QEL_OK);
  EXPECT_EQ(qel_is_closing_combination(in(absent), 0x1A, 8, kMac, &s.status), 1);
  EXPECT_EQ(qel_is_closing_combination(in(absent), 0x1A, 8, 2, &s.status), 0);
  EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
  EXPECT_EQ(s.error, "argument host: 2 names no variant");
}

TEST(CApiInput, ObjectHandles_OfOneKindEach) {
  Checked s;
  const std::uint64_t tracker = qel_two_finger_tracker_new(&s.status);
  const std::uint64_t latch = qel_latch_state_new(&s.status);
  ASSERT_EQ(s.code(), QEL_OK);
  EXPECT_NE(tracker, latch);

  // A tracker's handle names no LatchState; the tracker stays usable.
  EXPECT_EQ(qel_latch_state_toggle(tracker, 1, &s.status), 0);
  EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
  EXPECT_EQ(s.error,
            "argument state: handle " + std::to_string(tracker) + " names no live LatchState");
  qel_latch_state_release(tracker, &s.status);
  EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
  EXPECT_EQ(qel_two_finger_tracker_is_active(tracker, &s.status), 0);
  EXPECT_EQ(s.code(), QEL_OK);

  // The first frame makes a began message; end makes the bare ended one, then nothing.
  const auto began =
      take(qel_two_finger_tracker_touches(tracker, 0.25, 0.5, 0.75, 0.5, 400, 300, &s.status));
  ASSERT_FALSE(began.empty());
  EXPECT_EQ(began[0], 1);
  EXPECT_EQ(text_of(qel_encode_gesture(in({began.begin() + 1, began.end()}), nullptr)),
            R"({"kind":"twoFinger","phase":"began","scale":0,"rotation":0,"dx":0,"dy":0,)"
            R"("x":0.5,"y":0.5,"contacts":[0.25,0.5,0.75,0.5]})");
  EXPECT_EQ(qel_two_finger_tracker_is_active(tracker, &s.status), 1);
  const auto ended = take(qel_two_finger_tracker_end(tracker, &s.status));
  EXPECT_EQ(text_of(qel_encode_gesture(in({ended.begin() + 1, ended.end()}), nullptr)),
            R"({"kind":"twoFinger","phase":"ended"})");
  EXPECT_EQ(take(qel_two_finger_tracker_end(tracker, &s.status)), std::vector<std::uint8_t>{0});
  EXPECT_EQ(s.code(), QEL_OK);

  // The latch state keeps its own state under its own handle.
  EXPECT_EQ(qel_latch_state_toggle(latch, 0xFF, &s.status), 31);
  EXPECT_EQ(qel_latch_state_merge(latch, 0, kWindows, &s.status), 15);
  EXPECT_EQ(qel_latch_state_hold(latch, 2, &s.status), 2);
  EXPECT_EQ(qel_latch_state_release_held(latch, 2, &s.status), 0);
  EXPECT_EQ(qel_latch_state_release_held(latch, 2, &s.status), 0);
  EXPECT_EQ(s.code(), QEL_OK);

  // Released handles name nothing, and are not given out again.
  qel_two_finger_tracker_release(tracker, &s.status);
  qel_latch_state_release(latch, &s.status);
  EXPECT_EQ(s.code(), QEL_OK);
  EXPECT_EQ(qel_two_finger_tracker_is_active(tracker, &s.status), 0);
  EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
  const std::uint64_t next = qel_latch_state_new(&s.status);
  EXPECT_NE(next, tracker);
  EXPECT_NE(next, latch);
  qel_latch_state_release(next, &s.status);
}

TEST(CApiInput, FallbackAccumulator_CountsAsSignedIntegers) {
  Checked s;
  const std::uint64_t accumulator = qel_fallback_accumulator_new(&s.status);
  EXPECT_EQ(take(qel_fallback_accumulator_feed_deltas(accumulator, 0, 0, 0, 0, &s.status)),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
  // Zoom 0.6 in steps of 0.25 is 2 presses in; -31 degrees in steps of 15 is 2 to the right.
  EXPECT_EQ(take(qel_fallback_accumulator_feed_deltas(accumulator, 0.6, -31, 0, 0, &s.status)),
            (std::vector<std::uint8_t>{0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFE}));
  qel_fallback_accumulator_reset(accumulator, &s.status);
  qel_fallback_accumulator_release(accumulator, &s.status);
  EXPECT_EQ(s.code(), QEL_OK);
}

// An argument that cannot be read ends the call before the router sees the message.
TEST(CApiInput, TwoFingerRouter_UnreadableHost_NamedAndStateKept) {
  Checked s;
  const std::string_view text = R"({"kind":"twoFinger","phase":"began","scale":0.5})";
  const auto message =
      take(qel_decode_gesture(QelIn{static_cast<std::int64_t>(text.size()),
                                    reinterpret_cast<const std::uint8_t*>(text.data())},
                              &s.status));
  ASSERT_EQ(s.code(), QEL_OK);
  const std::vector<std::uint8_t> absent = {0};
  const std::vector<std::uint8_t> empty_list = {0, 0, 0, 0};
  const std::uint64_t router = qel_two_finger_router_new(&s.status);
  constexpr std::int32_t kCancelled = 3;

  EXPECT_EQ(take(qel_two_finger_router_handle(router, in(message), in(absent), in(absent),
                                              in(absent), 1, 2, &s.status)),
            std::vector<std::uint8_t>{});
  EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
  EXPECT_EQ(s.error, "argument host: 2 names no variant");
  EXPECT_EQ(take(qel_two_finger_router_finish(router, kCancelled, &s.status)), empty_list);

  EXPECT_NE(take(qel_two_finger_router_handle(router, in(message), in(absent), in(absent),
                                              in(absent), 1, kMac, &s.status)),
            empty_list);
  EXPECT_NE(take(qel_two_finger_router_finish(router, kCancelled, &s.status)), empty_list);
  EXPECT_EQ(take(qel_two_finger_router_finish(router, kCancelled, &s.status)), empty_list);
  EXPECT_EQ(s.code(), QEL_OK);
  qel_two_finger_router_release(router, &s.status);
}

// JSON handles are counted by the interface they were made in.
TEST(CApiInput, JsonApi_LiveObjects) {
  Checked s;
  const std::uint64_t api = qel_json_api_new(&s.status);
  const auto call = [&](std::string_view method, std::string_view args) {
    return text_of(qel_json_api_call(api,
                                     QelIn{static_cast<std::int64_t>(method.size()),
                                           reinterpret_cast<const std::uint8_t*>(method.data())},
                                     QelIn{static_cast<std::int64_t>(args.size()),
                                           reinterpret_cast<const std::uint8_t*>(args.data())},
                                     &s.status));
  };
  EXPECT_EQ(call("latchState.new", ""), R"({"handle":1})");
  EXPECT_EQ(call("twoFingerRouter.new", ""), R"({"handle":2})");
  EXPECT_EQ(qel_json_api_live_objects(api, &s.status), 2u);
  EXPECT_EQ(call("handle.release", R"({"handle":1})"), "true");
  EXPECT_EQ(call("handle.release", R"({"handle":1})"), "false");
  EXPECT_EQ(qel_json_api_live_objects(api, &s.status), 1u);
  EXPECT_EQ(s.code(), QEL_OK);
  qel_json_api_release(api, &s.status);
}

}  // namespace
