#include "qel/gestures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qel::gestures {
namespace {

using modifiers::HostOs;
using vocabulary::PanDelivery;
using wire::GestureMessage;
using wire::GesturePhase;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr GesturePhase kBegan = GesturePhase::Began;
constexpr GesturePhase kChanged = GesturePhase::Changed;
constexpr GesturePhase kEnded = GesturePhase::Ended;
constexpr GesturePhase kCancelled = GesturePhase::Cancelled;

GestureMessage two_finger(std::optional<GesturePhase> phase, std::optional<double> scale = {},
                          std::optional<double> rotation = {}, std::optional<double> dx = {},
                          std::optional<double> dy = {}) {
  GestureMessage m;
  m.kind = wire::GestureKind::TwoFinger;
  m.phase = phase;
  m.scale = scale;
  m.rotation = rotation;
  m.dx = dx;
  m.dy = dy;
  return m;
}

profile::Shortcut stored(std::string character, std::uint8_t modifiers) {
  profile::Shortcut s;
  s.key.character = std::move(character);
  s.modifiers = modifiers;
  return s;
}

wire::KeyShortcutMessage press(std::string character, std::uint8_t literal) {
  wire::KeyShortcutMessage m;
  m.key.character = std::move(character);
  m.modifiers = literal;
  return m;
}

// zoomIn "+", zoomOut "-", rotateLeft "[", rotateRight "]", all with command.
profile::Fallbacks all_fallbacks() {
  profile::Fallbacks f;
  f.zoom_in = stored("+", 8);
  f.zoom_out = stored("-", 8);
  f.rotate_left = stored("[", 8);
  f.rotate_right = stored("]", 8);
  return f;
}

// ---------------------------------------------------------------------------------------------
// TwoFingerTracker

TEST(TwoFingerTracker, FirstFrameBeginsWithContactsInTheGivenOrder) {
  TwoFingerTracker tracker;
  EXPECT_FALSE(tracker.is_active());
  GestureMessage expected = two_finger(kBegan, 0, 0, 0, 0);
  expected.x = 0.5;
  expected.y = 0.5;
  expected.contacts = std::vector<double>{0.75, 0.5, 0.25, 0.5};
  EXPECT_EQ(tracker.touches(0.75, 0.5, 0.25, 0.5, 400, 200), expected);
  EXPECT_TRUE(tracker.is_active());
}

TEST(TwoFingerTracker, UnmovedFramesAnswerNothingInEitherOrder) {
  TwoFingerTracker tracker;
  ASSERT_TRUE(tracker.touches(0.2, 0.2, 0.6, 0.6, 100, 100));
  EXPECT_EQ(tracker.touches(0.2, 0.2, 0.6, 0.6, 100, 100), std::nullopt);
  EXPECT_EQ(tracker.touches(0.6, 0.6, 0.2, 0.2, 100, 100), std::nullopt);
}

TEST(TwoFingerTracker, ChangedMessagesByMovement) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;  // the second frame, in a 1000 x 1000 point content
    double scale, rotation, dx, dy;
    std::vector<double> contacts;
  };
  // First frame: (100, 500) and (200, 500), 100 points apart along x.
  const std::vector<Case> cases = {
      {"spread", 0.05, 0.5, 0.2, 0.5, 0.5, 0, -25, 0, {0.05, 0.5, 0.2, 0.5}},
      {"pinch listed the other way",
       0.175,
       0.5,
       0.125,
       0.5,
       -0.5,
       0,
       0,
       0,
       {0.125, 0.5, 0.175, 0.5}},
      {"quarter turn counter-clockwise",
       0.15,
       0.55,
       0.15,
       0.45,
       0,
       90,
       0,
       0,
       {0.15, 0.55, 0.15, 0.45}},
      {"pan", 0.1, 0.4, 0.2, 0.4, 0, 0, 0, -100, {0.1, 0.4, 0.2, 0.4}},
      {"pan beyond the content is clamped only in x, y and contacts",
       1.05,
       0.5,
       1.15,
       0.5,
       0,
       0,
       950,
       0,
       {1, 0.5, 1, 0.5}},
  };
  for (const Case& c : cases) {
    TwoFingerTracker tracker;
    ASSERT_TRUE(tracker.touches(0.1, 0.5, 0.2, 0.5, 1000, 1000));
    const auto changed = tracker.touches(c.x1, c.y1, c.x2, c.y2, 1000, 1000);
    ASSERT_TRUE(changed) << c.name;
    EXPECT_EQ(changed->phase, kChanged) << c.name;
    EXPECT_NEAR(*changed->scale, c.scale, 1e-12) << c.name;
    EXPECT_NEAR(*changed->rotation, c.rotation, 1e-9) << c.name;
    EXPECT_NEAR(*changed->dx, c.dx, 1e-9) << c.name;
    EXPECT_NEAR(*changed->dy, c.dy, 1e-9) << c.name;
    ASSERT_EQ(changed->contacts->size(), 4u) << c.name;
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR((*changed->contacts)[i], c.contacts[i], 1e-12) << c.name << " contact " << i;
  }
}

TEST(TwoFingerTracker, SwappedListingKeepsEachFingersPlace) {
  TwoFingerTracker tracker;
  ASSERT_TRUE(tracker.touches(0.1, 0.1, 0.9, 0.9, 100, 100));
  const auto moved = tracker.touches(0.8, 0.8, 0.2, 0.2, 100, 100);  // both moved, listed swapped
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved->contacts, (std::vector<double>{0.2, 0.2, 0.8, 0.8}));
}

TEST(TwoFingerTracker, RotationTakesTheShorterWayAcrossTheLine) {
  // The second finger 50 points from the first at 179 degrees, then at -179 degrees.
  const auto second = [](double degrees) {
    const double r = degrees / 57.29577951308232;
    return std::pair{(500 + 50 * std::cos(r)) / 1000, (500 - 50 * std::sin(r)) / 1000};
  };
  TwoFingerTracker tracker;
  const auto [ax, ay] = second(179);
  const auto [bx, by] = second(-179);
  ASSERT_TRUE(tracker.touches(0.5, 0.5, ax, ay, 1000, 1000));
  const auto turned = tracker.touches(0.5, 0.5, bx, by, 1000, 1000);
  ASSERT_TRUE(turned);
  EXPECT_NEAR(*turned->rotation, 2, 1e-9);
}

TEST(TwoFingerTracker, FingersCloserThanAPointReportOnlyThePan) {
  TwoFingerTracker tracker;
  ASSERT_TRUE(tracker.touches(0.5, 0.5, 0.5005, 0.5, 1000, 1000));  // 0.5 points apart
  const auto moved = tracker.touches(0.51, 0.5, 0.5, 0.5005, 1000, 1000);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved->scale, 0);
  EXPECT_EQ(*moved->rotation, 0);
  EXPECT_NE(*moved->dx, 0);
}

TEST(TwoFingerTracker, SizeChangeRebasesSilently) {
  TwoFingerTracker tracker;
  ASSERT_TRUE(tracker.touches(0.1, 0.5, 0.2, 0.5, 1000, 1000));
  // A change of 1e-9 is the same size: the move is reported.
  EXPECT_TRUE(tracker.touches(0.1, 0.5, 0.3, 0.5, 1000 + 1e-9, 1000));
  EXPECT_EQ(tracker.touches(0.1, 0.5, 0.3, 0.5, 500, 1000), std::nullopt);
  const auto next = tracker.touches(0.1, 0.5, 0.4, 0.5, 500, 1000);
  ASSERT_TRUE(next);
  // Measured against (50, 500)-(150, 500), not against the old size's points.
  EXPECT_NEAR(*next->scale, 0.5, 1e-12);
  EXPECT_NEAR(*next->dx, 25, 1e-9);
}

TEST(TwoFingerTracker, UnusableFramesChangeNothing) {
  const std::vector<std::array<double, 6>> frames = {
      {0.1, 0.1, 0.2, 0.2, 0, 100},
      {0.1, 0.1, 0.2, 0.2, 100, -1},
      {kNaN, 0.1, 0.2, 0.2, 100, 100},
      {0.1, 0.1, 0.2, kInf, 100, 100},
      {0.1, 0.1, 0.2, 0.2, kInf, 100},
      // Finite, but the point in points is not: 1e300 times 1e10.
      {1e300, 0.1, 0.2, 0.2, 1e10, 100},
  };
  for (const auto& f : frames) {
    TwoFingerTracker idle;
    EXPECT_EQ(idle.touches(f[0], f[1], f[2], f[3], f[4], f[5]), std::nullopt);
    EXPECT_FALSE(idle.is_active());

    TwoFingerTracker active;
    ASSERT_TRUE(active.touches(0.5, 0.5, 0.6, 0.6, 100, 100));
    EXPECT_EQ(active.touches(f[0], f[1], f[2], f[3], f[4], f[5]), std::nullopt);
    EXPECT_TRUE(active.is_active());
    // The baseline is the first frame still.
    EXPECT_EQ(active.touches(0.5, 0.5, 0.6, 0.6, 100, 100), std::nullopt);
  }
}

TEST(TwoFingerTracker, FrameWhoseMessageWouldNotBeFiniteIsIgnored) {
  // Points that are finite but whose distance overflows: the scale would be inf / inf.
  TwoFingerTracker tracker;
  ASSERT_TRUE(tracker.touches(1.7e308, 0, -1.7e308, 0, 1, 1));
  EXPECT_EQ(tracker.touches(1.7e308, 0, -1.7e308, 0.5, 1, 1), std::nullopt);
  EXPECT_TRUE(tracker.is_active());
}

TEST(TwoFingerTracker, EndAndCancelCloseOnce) {
  TwoFingerTracker tracker;
  EXPECT_EQ(tracker.end(), std::nullopt);
  EXPECT_EQ(tracker.cancel(), std::nullopt);
  ASSERT_TRUE(tracker.touches(0.1, 0.1, 0.2, 0.2, 10, 10));
  EXPECT_EQ(tracker.end(), two_finger(kEnded));
  EXPECT_FALSE(tracker.is_active());
  EXPECT_EQ(tracker.end(), std::nullopt);
  ASSERT_TRUE(tracker.touches(0.1, 0.1, 0.2, 0.2, 10, 10));  // begins anew
  EXPECT_EQ(tracker.cancel(), two_finger(kCancelled));
  EXPECT_EQ(tracker.cancel(), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// FallbackAccumulator

struct Deltas {
  double scale;
  double rotation;
  double zoom_step;
  double rotate_step;
  FallbackCounts expected;
};

TEST(FallbackAccumulator, StepArithmeticOverSeveralMessages) {
  const double u = std::log(1.25);
  // A scale whose quotient of default steps is q.
  const auto scale_for = [u](double q) { return std::exp(q * u) - 1; };
  const std::vector<std::pair<const char*, std::vector<Deltas>>> cases = {
      {"one default zoom step, nothing left",
       {{0.25, 0, 0.25, 15, {1, 0}}, {0.01, 0, 0.25, 15, {0, 0}}}},
      {"zoom out", {{-0.2, 0, 0.25, 15, {-1, 0}}}},
      {"small pinches add up",
       {{0.1, 0, 0.25, 15, {0, 0}}, {0.1, 0, 0.25, 15, {0, 0}}, {0.1, 0, 0.25, 15, {1, 0}}}},
      {"within 1e-9 of whole", {{scale_for(2.9999999995), 0, 0.25, 15, {3, 0}}}},
      {"half a step is kept",
       {{scale_for(2.5), 0, 0.25, 15, {2, 0}}, {scale_for(0.5), 0, 0.25, 15, {1, 0}}}},
      {"5 % or below counts as 5 %", {{-0.99, 0, 0.25, 15, {-3, 0}}, {0, 0, 0.25, 15, {0, 0}}}},
      {"rotation beyond three steps is dropped",
       {{0, 50, 0.25, 15, {0, 3}}, {0, 10, 0.25, 15, {0, 1}}}},
      {"rotation 100 keeps 10", {{0, 100, 0.25, 15, {0, 3}}, {0, 5, 0.25, 15, {0, 1}}}},
      {"rotate right", {{0, -16, 0.25, 15, {0, -1}}, {0, -14, 0.25, 15, {0, -1}}}},
      {"zero and non-finite deltas change nothing",
       {{0, 10, 0.25, 15, {0, 0}}, {kNaN, kInf, 0.25, 15, {0, 0}}, {0, 5, 0.25, 15, {0, 1}}}},
      {"custom steps", {{1, 0, 1, 15, {1, 0}}, {0, 9, 0.25, 3, {0, 3}}}},
  };
  for (const auto& [name, steps] : cases) {
    FallbackAccumulator accumulator;
    for (const Deltas& d : steps) {
      EXPECT_EQ(accumulator.feed_deltas(d.scale, d.rotation, d.zoom_step, d.rotate_step),
                d.expected)
          << name;
    }
  }
}

TEST(FallbackAccumulator, StepsThatAreNotPositiveAndFiniteTakeTheDefaults) {
  for (const double step : {0.0, -1.0, kNaN, kInf, -kInf,
                            // Positive, but ln(1 + step) is 0: dividing by it was a NaN
                            // remainder that stopped zoom for the rest of the gesture.
                            1e-300, std::numeric_limits<double>::denorm_min()}) {
    FallbackAccumulator accumulator;
    EXPECT_EQ(accumulator.feed_deltas(0.25, 0, step, 15), (FallbackCounts{1, 0})) << step;
    EXPECT_EQ(accumulator.feed_deltas(0.25, 0, step, 15), (FallbackCounts{1, 0})) << step;
  }
  for (const double step : {0.0, -15.0, kNaN, kInf}) {
    FallbackAccumulator accumulator;
    EXPECT_EQ(accumulator.feed_deltas(0, 16, 0.25, step), (FallbackCounts{0, 1})) << step;
  }
}

TEST(FallbackAccumulator, HugeQuotientsAreClampedAndLeaveAUsableRemainder) {
  FallbackAccumulator accumulator;
  // A subnormal rotation step is positive and finite, so it is kept: 10 / 5e-324 is infinite.
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(accumulator.feed_deltas(0, 10, 0.25, tiny), (FallbackCounts{0, 3}));
  EXPECT_EQ(accumulator.feed_deltas(0, -10, 0.25, tiny), (FallbackCounts{0, -3}));
  // Rotations whose sum overflows, and quotients far beyond 32 bits.
  EXPECT_EQ(accumulator.feed_deltas(0, 1.7e308, 0.25, 15), (FallbackCounts{0, 3}));
  EXPECT_EQ(accumulator.feed_deltas(0, 1.7e308, 0.25, 15), (FallbackCounts{0, 3}));
  EXPECT_EQ(accumulator.feed_deltas(0, -1e300, 0.25, 1e-300), (FallbackCounts{0, -3}));
  EXPECT_EQ(accumulator.feed_deltas(1.7e308, 0, 1e-15, 15), (FallbackCounts{3, 0}));
  // Whatever was left is less than a step, so ordinary counting goes on.
  accumulator.reset();
  EXPECT_EQ(accumulator.feed_deltas(0.25, 15, 0.25, 15), (FallbackCounts{1, 1}));
}

TEST(FallbackAccumulator, FeedByPhase) {
  const auto fallbacks = std::optional<profile::Fallbacks>(all_fallbacks());
  FallbackAccumulator accumulator;
  // Zoom presses first, then rotation, resolved for the host.
  EXPECT_EQ(accumulator.feed(two_finger(kChanged, 0.25, -16), fallbacks, HostOs::Windows),
            (FallbackOutput{{1, -1}, {press("+", 2), press("]", 2)}, {}}));

  // began resets first: 0.182 + 0.095 would have been a step.
  accumulator.feed(two_finger(kChanged, 0.2), fallbacks, HostOs::Mac);
  EXPECT_EQ(accumulator.feed(two_finger(kBegan, 0.1), fallbacks, HostOs::Mac).counts,
            (FallbackCounts{0, 0}));
  // ended counts, then resets.
  EXPECT_EQ(accumulator.feed(two_finger(kEnded, 0.2), fallbacks, HostOs::Mac).counts,
            (FallbackCounts{1, 0}));
  EXPECT_EQ(accumulator.feed(two_finger(std::nullopt, 0.2), fallbacks, HostOs::Mac).counts,
            (FallbackCounts{0, 0}));
  // cancelled presses nothing and clears.
  EXPECT_EQ(accumulator.feed(two_finger(kCancelled, 5, 90), fallbacks, HostOs::Mac),
            FallbackOutput{});
  EXPECT_EQ(accumulator.feed(two_finger(kChanged, 0.1), fallbacks, HostOs::Mac).counts,
            (FallbackCounts{0, 0}));
  // No deltas at all.
  EXPECT_EQ(accumulator.feed(two_finger(kChanged), fallbacks, HostOs::Mac), FallbackOutput{});
}

TEST(FallbackAccumulator, MissingShortcutsAreReportedOncePerGesture) {
  profile::Fallbacks only_out;
  only_out.zoom_out = stored("-", 8);
  const auto fallbacks = std::optional<profile::Fallbacks>(only_out);
  FallbackAccumulator accumulator;
  EXPECT_EQ(accumulator.feed(two_finger(kBegan, 0.3), fallbacks, HostOs::Mac),
            (FallbackOutput{{1, 0}, {}, {"zoom"}}));
  EXPECT_EQ(accumulator.feed(two_finger(kChanged, 0.3, 20), fallbacks, HostOs::Mac),
            (FallbackOutput{{1, 1}, {}, {"rotate"}}));
  EXPECT_EQ(accumulator.feed(two_finger(kChanged, -0.3), fallbacks, HostOs::Mac),
            (FallbackOutput{{-1, 0}, {press("-", 8)}, {}}));
  accumulator.feed(two_finger(kEnded), fallbacks, HostOs::Mac);
  EXPECT_EQ(accumulator.feed(two_finger(kBegan, 0.3, 20), std::nullopt, HostOs::Mac),
            (FallbackOutput{{1, 1}, {}, {"zoom", "rotate"}}));
}

// ---------------------------------------------------------------------------------------------
// TwoFingerRouter

struct Profile {
  std::optional<std::string> delivery;
  std::optional<std::string> pan;
  std::optional<profile::Fallbacks> fallbacks;
  double pan_scale = 1;
};

struct Step {
  GestureMessage message;
  std::vector<TwoFingerOutput> expected;
};

using Outputs = std::vector<TwoFingerOutput>;

Outputs handle(TwoFingerRouter& router, const Profile& p, const GestureMessage& m) {
  const auto view = [](const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
  };
  return router.handle(m, view(p.delivery), view(p.pan), p.fallbacks, p.pan_scale, HostOs::Mac);
}

void run(const char* name, const Profile& p, const std::vector<Step>& steps,
         const Outputs& finish_ended = {}) {
  TwoFingerRouter router;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(handle(router, p, steps[i].message), steps[i].expected)
        << name << ", message " << i << ": "
        << json::to_compact_text(to_value(handle(router, p, steps[i].message)));
  }
  EXPECT_EQ(router.finish(kEnded), finish_ended) << name << ", finish";
}

TEST(TwoFingerRouter, NativeDelivery) {
  const Profile native{"native", std::nullopt, std::nullopt};
  run("pinch", native,
      {{two_finger(kChanged, 0.1),
        {GestureBegin{GestureSeries::Zoom}, Magnify{0, kBegan}, Magnify{0.1, kChanged}}},
       {two_finger(kChanged, 0.05), {Magnify{0.05, kChanged}}}},
      {Magnify{0, kEnded}, GestureEnd{GestureSeries::Zoom}});
  run("turn starts after three degrees", native,
      {{two_finger(kChanged, 0, 1), {}},
       {two_finger(kChanged, 0, 1), {}},
       {two_finger(kChanged, 0, 1),
        {GestureBegin{GestureSeries::Rotation}, Rotate{0, kBegan}, Rotate{3, kChanged}}},
       {two_finger(kChanged, 0, -1), {Rotate{-1, kChanged}}}},
      {Rotate{0, kEnded}, GestureEnd{GestureSeries::Rotation}});
  run("pinch then turn share the bracket", native,
      {{two_finger(kChanged, 0.1),
        {GestureBegin{GestureSeries::Zoom}, Magnify{0, kBegan}, Magnify{0.1, kChanged}}},
       {two_finger(kChanged, 0, 4), {Rotate{0, kBegan}, Rotate{4, kChanged}}}},
      {Magnify{0, kEnded}, Rotate{0, kEnded}, GestureEnd{GestureSeries::Zoom}});
  run("ended routes its own scale first", native,
      {{two_finger(kBegan, 0.1),
        {GestureBegin{GestureSeries::Zoom}, Magnify{0, kBegan}, Magnify{0.1, kChanged}}},
       {two_finger(kEnded, 0.02),
        {Magnify{0.02, kChanged}, Magnify{0, kEnded}, GestureEnd{GestureSeries::Zoom}}}});
  run("cancelled only closes", native,
      {{two_finger(kChanged, 0.1),
        {GestureBegin{GestureSeries::Zoom}, Magnify{0, kBegan}, Magnify{0.1, kChanged}}},
       {two_finger(kCancelled, 0.5, 40, 10, 10),
        {Magnify{0, kCancelled}, GestureEnd{GestureSeries::Zoom}}}});
  run("began cancels what is in flight", native,
      {{two_finger(kChanged, 0.1, 0, 2, 0),
        {GestureBegin{GestureSeries::Zoom}, Magnify{0, kBegan}, Magnify{0.1, kChanged},
         Scroll{2, 0, kBegan}}},
       {two_finger(kBegan, 0.1),
        {Magnify{0, kCancelled}, GestureEnd{GestureSeries::Zoom}, Scroll{0, 0, kCancelled},
         GestureBegin{GestureSeries::Zoom}, Magnify{0, kBegan}, Magnify{0.1, kChanged}}}},
      {Magnify{0, kEnded}, GestureEnd{GestureSeries::Zoom}});
  run("a tap phase routes, then ends", native,
      {{two_finger(GesturePhase::Tap, 0, 0, 1, 1), {Scroll{1, 1, kBegan}, Scroll{0, 0, kEnded}}}});
  run("unknown delivery word is native", {"Native", std::nullopt, std::nullopt},
      {{two_finger(kChanged, 0.1),
        {GestureBegin{GestureSeries::Zoom}, Magnify{0, kBegan}, Magnify{0.1, kChanged}}}},
      {Magnify{0, kEnded}, GestureEnd{GestureSeries::Zoom}});
  run("non-finite deltas count as 0", native,
      {{two_finger(kChanged, kNaN, kInf, kNaN, -kInf), {}}});
}

TEST(TwoFingerRouter, ShortcutsDelivery) {
  profile::Fallbacks only_out;
  only_out.zoom_out = stored("-", 8);
  run("without zoomIn the pinch zoom-scrolls", {"shortcuts", std::nullopt, only_out},
      {{two_finger(kChanged, 0.1), {FallbackUnavailable{"zoom"}, ZoomScroll{30, kBegan}}},
       {two_finger(kChanged, 0.1), {ZoomScroll{30, kChanged}}}},
      {ZoomScroll{0, kEnded}});
  run("without rotation shortcuts", {"shortcuts", std::nullopt, std::nullopt},
      {{two_finger(kChanged, 0, 20), {FallbackUnavailable{"rotate"}}},
       {two_finger(kChanged, 0, 20), {}}});
  run("presses with the default steps", {"shortcuts", std::nullopt, all_fallbacks()},
      {{two_finger(kChanged, 0.25), {Shortcut{FallbackKind::ZoomIn, press("+", 8)}}},
       {two_finger(kChanged, 0, -16), {Shortcut{FallbackKind::RotateRight, press("]", 8)}}},
       {two_finger(kChanged, 0, -14), {Shortcut{FallbackKind::RotateRight, press("]", 8)}}},
       {two_finger(kChanged, -0.2, 46),
        {Shortcut{FallbackKind::ZoomOut, press("-", 8)},
         Shortcut{FallbackKind::RotateLeft, press("[", 8)},
         Shortcut{FallbackKind::RotateLeft, press("[", 8)},
         Shortcut{FallbackKind::RotateLeft, press("[", 8)}}}});
  run("a press ends a pan drag first", {"shortcuts", "spaceDrag", all_fallbacks()},
      {{two_finger(kChanged, 0, 0, 0, 5), {PanDrag{PanDelivery::SpaceDrag, 0, 5, kBegan}}},
       {two_finger(kChanged, 0.25, 0, 0, 1),
        {PanDrag{PanDelivery::SpaceDrag, 0, 0, kEnded},
         Shortcut{FallbackKind::ZoomIn, press("+", 8)}}},
       {two_finger(kChanged, 0, 0, 0, 3), {PanDrag{PanDelivery::SpaceDrag, 0, 4, kBegan}}}},
      {PanDrag{PanDelivery::SpaceDrag, 0, 0, kEnded}});
}

TEST(TwoFingerRouter, ScrollDeliveryAndPans) {
  run("scroll delivery ignores rotation", {"scroll", std::nullopt, std::nullopt},
      {{two_finger(kChanged, 0, 50), {}},
       {two_finger(kChanged, 0.1, 50), {ZoomScroll{30, kBegan}}}},
      {ZoomScroll{0, kEnded}});
  run("scroll pan", {std::nullopt, "scroll", std::nullopt},
      {{two_finger(kChanged, 0, 0, 2, -1), {Scroll{2, -1, kBegan}}},
       {two_finger(kChanged, 0, 0, 1, 0), {Scroll{1, 0, kChanged}}},
       {two_finger(kChanged, 0, 0, 0, 0), {}}},
      {Scroll{0, 0, kEnded}});
  run("unknown pan word scrolls, scaled", {std::nullopt, "MiddleDrag", std::nullopt, 2},
      {{two_finger(kChanged, 0, 0, 1, 0), {Scroll{2, 0, kBegan}}}}, {Scroll{0, 0, kEnded}});
  run("non-finite pan scale is 1", {std::nullopt, std::nullopt, std::nullopt, kNaN},
      {{two_finger(kChanged, 0, 0, 1, 0), {Scroll{1, 0, kBegan}}}}, {Scroll{0, 0, kEnded}});
  run("middle drag gathers four points", {std::nullopt, "middleDrag", std::nullopt},
      {{two_finger(kChanged, 0, 0, 1, 0), {}},
       {two_finger(kChanged, 0, 0, 1, 0), {}},
       {two_finger(kChanged, 0, 0, 1, 0), {}},
       {two_finger(kChanged, 0, 0, 1, 0), {PanDrag{PanDelivery::MiddleDrag, 4, 0, kBegan}}},
       {two_finger(kChanged, 0, 0, 1, 0), {PanDrag{PanDelivery::MiddleDrag, 1, 0, kChanged}}}},
      {PanDrag{PanDelivery::MiddleDrag, 0, 0, kEnded}});
  run("zoom scroll ends the drag, the pan gathers again", {"scroll", "middleDrag", std::nullopt},
      {{two_finger(kChanged, 0, 0, 5, 0), {PanDrag{PanDelivery::MiddleDrag, 5, 0, kBegan}}},
       {two_finger(kChanged, 0.1, 0, 1, 0),
        {PanDrag{PanDelivery::MiddleDrag, 0, 0, kEnded}, ZoomScroll{30, kBegan}}},
       {two_finger(kChanged, 0, 0, 3, 0), {PanDrag{PanDelivery::MiddleDrag, 4, 0, kBegan}}}},
      {ZoomScroll{0, kEnded}, PanDrag{PanDelivery::MiddleDrag, 0, 0, kEnded}});
}

TEST(TwoFingerRouter, ProductsThatOverflowCountAsZero) {
  run("zoom scroll of a huge scale", {"scroll", std::nullopt, std::nullopt},
      {{two_finger(kChanged, 1e307), {ZoomScroll{0, kBegan}}}}, {ZoomScroll{0, kEnded}});
  run("pan times a huge scale", {std::nullopt, "scroll", std::nullopt, 1e300},
      {{two_finger(kChanged, 0, 0, 1e10, 2e-300), {Scroll{0, 2, kBegan}}},
       {two_finger(kChanged, 0, 0, 1e10, 0), {}}},
      {Scroll{0, 0, kEnded}});
}

TEST(TwoFingerRouter, FinishOnANewRouterIsEmpty) {
  TwoFingerRouter router;
  EXPECT_TRUE(router.finish(kCancelled).empty());
}

// ---------------------------------------------------------------------------------------------
// JSON forms

TEST(Gestures_Names, SeriesAndFallbackKinds) {
  const std::vector<std::string_view> series(enum_names<GestureSeries>().begin(),
                                             enum_names<GestureSeries>().end());
  EXPECT_EQ(series, (std::vector<std::string_view>{"zoom", "rotation"}));
  const std::vector<std::string_view> kinds(enum_names<FallbackKind>().begin(),
                                            enum_names<FallbackKind>().end());
  EXPECT_EQ(kinds,
            (std::vector<std::string_view>{"zoomIn", "zoomOut", "rotateLeft", "rotateRight"}));
  EXPECT_EQ(fallback_kind_name(FallbackKind::RotateRight), "rotateRight");
  EXPECT_EQ(gesture_series_name(GestureSeries::Rotation), "rotation");
}

TEST(Gestures_ToValue, OutputsCountsAndFallbackOutput) {
  const Outputs outputs = {GestureBegin{GestureSeries::Rotation},
                           Magnify{0.5, kChanged},
                           Rotate{-2, kBegan},
                           Scroll{1, -2, kChanged},
                           ZoomScroll{30, kEnded},
                           PanDrag{PanDelivery::SpaceDrag, 4, 0, kBegan},
                           Shortcut{FallbackKind::RotateLeft, press("[", 8)},
                           FallbackUnavailable{"zoom"},
                           GestureEnd{GestureSeries::Zoom}};
  EXPECT_EQ(
      json::to_compact_text(to_value(outputs)),
      R"([{"gestureBegin":"rotation"},{"magnify":0.5,"phase":"changed"},)"
      R"({"phase":"began","rotate":-2.0},{"phase":"changed","scroll":[1.0,-2.0]},)"
      R"({"phase":"ended","zoomScroll":30.0},)"
      R"({"panDrag":[4.0,0.0],"phase":"began","via":"spaceDrag"},)"
      R"({"message":{"key":{"char":"["},"modifiers":8,"phase":"tap"},"shortcut":"rotateLeft"},)"
      R"({"fallbackUnavailable":"zoom"},{"gestureEnd":"zoom"}])");
  EXPECT_EQ(json::to_compact_text(to_value(Outputs{})), "[]");
  EXPECT_EQ(
      json::to_compact_text(to_value(FallbackOutput{{-1, 2}, {press("-", 2)}, {"rotate"}})),
      R"({"counts":{"rotate":2,"zoom":-1},)"
      R"("steps":[{"key":{"char":"-"},"modifiers":2,"phase":"tap"}],"unavailable":["rotate"]})");
}

}  // namespace
}  // namespace qel::gestures
