/*
 * Tests GestureInjector inside an InjectionWorld fixture by feeding it two-finger outputs and
 * older gesture messages and checking the synthetic events the sink captures. The post helper
 * sends every output with the option modifier at kAt, and take empties the sink, so each
 * expectation sees only the events of its own step. The cases cover carried scroll fractions,
 * wheel clamping, zoom scrolls, native gesture fields, pan drag plans and their release, fallback
 * notices, fallback shortcuts and the legacy message path.
 */
#include "input/GestureInjector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/input/InjectionWorld.hpp"

namespace qel::host::input {
namespace {

using base::PointD;
using platform::EventType;
using platform::SyntheticEvent;
namespace field = platform::field;
using wire::GesturePhase;
using Outputs = std::vector<gestures::TwoFingerOutput>;
using Step = PanDragPlan::Step;

class GestureInjectorTest : public ::testing::Test, protected testing::InjectionWorld {
 protected:
  GestureInjectorTest() {
    // Notices are collected so the fallback test can count and compare them.
    gestures.onNotice = [this](const wire::ServerNotice& notice) { notices.push_back(notice); };
  }
  std::vector<SyntheticEvent> take() {
    auto events = sink.events();
    sink.clear();
    return events;
  }
  // The profile defaults to none; the fallback test passes one so that notices carry an
  // application name.
  void post(const Outputs& outputs, std::optional<profile::Profile> profile = std::nullopt) {
    gestures.post(outputs, profile, protocol::Modifiers{protocol::Modifiers::option}, kAt);
  }

  static constexpr PointD kAt{100, 200};
  // gestures takes keys in its constructor and members initialise in declaration order, so keys
  // must be declared first.
  KeyInjector keys{layout, inject, sink};
  GestureInjector gestures{keys, sink};
  std::vector<wire::ServerNotice> notices;
};

// (wheel 1, wheel 2, phase) of each scroll event.
std::vector<std::array<std::int64_t, 3>> wheels(const std::vector<SyntheticEvent>& events) {
  // Each event is checked to be a continuous pixel scroll, so a stray event of another type fails
  // the test instead of being read as a scroll.
  std::vector<std::array<std::int64_t, 3>> out;
  for (const auto& event : events) {
    EXPECT_EQ(event.type, EventType::ScrollWheel);
    EXPECT_TRUE(event.pixelUnits);
    EXPECT_EQ(event.ints.get(field::kScrollIsContinuous), 1);
    out.push_back({event.wheel[0], event.wheel[1], *event.ints.get(field::kScrollPhase)});
  }
  return out;
}

TEST_F(GestureInjectorTest, ScrollsKeepTheirFractionsUntilTheEnd) {
  const gestures::Scroll step{0.4, 0, GesturePhase::Changed};
  post({step, step, step});
  // Three steps of 0.4 on x add up to 0.4, 0.8 and 1.2, so only the third moves a whole pixel, in
  // the second wheel, leaving 0.2 behind.
  EXPECT_EQ(wheels(take()),
            (std::vector<std::array<std::int64_t, 3>>{{0, 0, 2}, {0, 0, 2}, {0, 1, 2}}));
  EXPECT_NEAR(gestures.panRemainder().x, 0.2, 1e-9);
  // The Ended scroll moves nothing despite its 5, 5 amount and clears the carried fraction.
  post({gestures::Scroll{5, 5, GesturePhase::Ended}});
  const auto ended = take();
  EXPECT_EQ(wheels(ended), (std::vector<std::array<std::int64_t, 3>>{{0, 0, 4}}));
  EXPECT_EQ(ended[0].flags, 0u);
  EXPECT_TRUE(ended[0].flagsSet);
  EXPECT_EQ(ended[0].location, kAt);
  EXPECT_EQ(gestures.panRemainder(), PointD{});

  post({gestures::Scroll{-1.5, 2.7, GesturePhase::Began}});
  // Starting from zero after the end, 2.7 on y truncates to 2 in the first wheel and -1.5 on x to
  // -1 in the second, leaving -0.5 and 0.7.
  EXPECT_EQ(wheels(take()), (std::vector<std::array<std::int64_t, 3>>{{2, -1, 1}}));
  EXPECT_NEAR(gestures.panRemainder().x, -0.5, 1e-9);
  EXPECT_NEAR(gestures.panRemainder().y, 0.7, 1e-9);
  // A number that is not one moves nothing and keeps the fractions.
  post({gestures::Scroll{std::nan(""), std::numeric_limits<double>::infinity(),
                         GesturePhase::Changed}});
  EXPECT_EQ(wheels(take()), (std::vector<std::array<std::int64_t, 3>>{{0, 0, 2}}));
  EXPECT_NEAR(gestures.panRemainder().y, 0.7, 1e-9);
}

TEST_F(GestureInjectorTest, WheelValuesAreTruncatedAndLimited) {
  const double kInf = std::numeric_limits<double>::infinity();
  // Values truncate toward zero, and finite values beyond the 32-bit range clamp to its ends;
  // 9.2e18 still clamps to the maximum, while ±1e19 give 0, like NaN and the infinities.
  const std::pair<double, std::int32_t> cases[] = {
      {2.9, 2},   {-2.9, -2},          {1e10, 2147483647}, {-1e10, -2147483647 - 1},
      {1e19, 0},  {-1e19, 0},          {std::nan(""), 0},  {kInf, 0},
      {-kInf, 0}, {9.2e18, 2147483647}};
  for (const auto& [amount, wheel] : cases)
    EXPECT_EQ(wheelValue(amount), wheel) << amount;
}

TEST_F(GestureInjectorTest, ZoomScrollsCarryExactlyTheZoomModifiers) {
  keys.handleKeyPacket({true, 0xE1, 1});  // shift held does not leak into the zoom
  sink.clear();
  post({gestures::ZoomScroll{-12.8, GesturePhase::Changed}});
  const auto events = take();
  ASSERT_EQ(events.size(), 1u);
  // The zoom amount -12.8 truncates to -12 in the first wheel, and a zoom scroll leaves no pan
  // fraction behind.
  EXPECT_EQ(events[0].wheel, (std::array<std::int32_t, 3>{-12, 0, 0}));
  EXPECT_EQ(events[0].flags, 0x80000u);
  EXPECT_TRUE(events[0].flagsSet);
  EXPECT_EQ(gestures.panRemainder(), PointD{});
}

TEST_F(GestureInjectorTest, NativeGesturesCarryTheirFields) {
  post({gestures::GestureBegin{gestures::GestureSeries::Zoom},
        gestures::Magnify{0.05, GesturePhase::Began},
        gestures::Magnify{0.02, GesturePhase::Changed}, gestures::Rotate{-3.5, GesturePhase::Ended},
        gestures::GestureEnd{gestures::GestureSeries::Rotation}});
  const auto events = take();
  ASSERT_EQ(events.size(), 5u);
  for (const auto& event : events) {
    EXPECT_EQ(event.type, EventType::Gesture);
    EXPECT_EQ(event.source, platform::SourceState::None);
    EXPECT_EQ(event.location, kAt);
  }
  // The begin and end markers carry the series they were given, Zoom on the first and Rotation on
  // the last, independently of each other.
  EXPECT_EQ(events[0].ints.get(field::kGestureType), 61);
  EXPECT_EQ(events[0].ints.get(field::kGestureSeries), 8);
  EXPECT_EQ(events[1].ints.get(field::kGestureType), 8);
  EXPECT_EQ(events[1].ints.get(field::kGesturePhase), 1);
  EXPECT_EQ(events[1].doubles.get(field::kGestureMagnification), 0.05);
  EXPECT_EQ(events[2].ints.get(field::kGesturePhase), 2);
  EXPECT_EQ(events[2].doubles.get(field::kGestureMagnification), 0.02);
  EXPECT_EQ(events[3].ints.get(field::kGestureType), 5);
  EXPECT_EQ(events[3].ints.get(field::kGesturePhase), 4);
  EXPECT_EQ(events[3].doubles.get(field::kGestureRotation), -3.5);
  EXPECT_EQ(events[4].ints.get(field::kGestureType), 62);
  EXPECT_EQ(events[4].ints.get(field::kGestureSeries), 5);
}

TEST_F(GestureInjectorTest, PanDragPlansPressMoveAndRelease) {
  using vocabulary::PanDelivery;
  auto mouse = [](EventType type, std::uint8_t button, PointD point) {
    return Step{Step::Mouse{type, button, point}};
  };
  PanDragPlan plan;
  // A Space drag holds Space, presses the left button at the given point and drags by (3, 4) to
  // (13, 14).
  EXPECT_EQ(plan.steps({PanDelivery::SpaceDrag, 3, 4, GesturePhase::Began}, {10, 10}),
            (PanDragPlan::Steps{Step{Step::Space{true}}, mouse(EventType::LeftDown, 0, {10, 10}),
                                mouse(EventType::LeftDragged, 0, {13, 14})}));
  // A different delivery while one is held changes nothing; no movement, no step.
  EXPECT_EQ(plan.steps({PanDelivery::MiddleDrag, 0, 0, GesturePhase::Changed}, {50, 50}),
            PanDragPlan::Steps{});
  // Movement adds to the last dragged point and ignores the point passed in: (13, 14) plus (-1, 1)
  // gives (12, 15).
  EXPECT_EQ(plan.steps({PanDelivery::SpaceDrag, -1, 1, GesturePhase::Changed}, {50, 50}),
            (PanDragPlan::Steps{mouse(EventType::LeftDragged, 0, {12, 15})}));
  // The end releases at the last dragged point and ignores its own (9, 9) movement; Space is let
  // go after the button, the reverse of the press order.
  EXPECT_EQ(plan.steps({PanDelivery::SpaceDrag, 9, 9, GesturePhase::Ended}, {50, 50}),
            (PanDragPlan::Steps{mouse(EventType::LeftUp, 0, {12, 15}), Step{Step::Space{false}}}));
  EXPECT_EQ(plan.release(), PanDragPlan::Steps{});

  // Scroll delivery is not a drag, so it yields no steps and holds nothing.
  EXPECT_EQ(plan.steps({PanDelivery::Scroll, 5, 5, GesturePhase::Began}, {1, 1}),
            PanDragPlan::Steps{});
  EXPECT_FALSE(plan.held);
  // A middle drag uses button 2 with the Other events; moving (0, 2) from (1, 1) lands at (1, 3).
  EXPECT_EQ(plan.steps({PanDelivery::MiddleDrag, 0, 2, GesturePhase::Began}, {1, 1}),
            (PanDragPlan::Steps{mouse(EventType::OtherDown, 2, {1, 1}),
                                mouse(EventType::OtherDragged, 2, {1, 3})}));
  // release lifts the held button where the drag last was.
  EXPECT_EQ(plan.release(), (PanDragPlan::Steps{mouse(EventType::OtherUp, 2, {1, 3})}));
}

TEST_F(GestureInjectorTest, PanDragEventsAndTheirRelease) {
  using vocabulary::PanDelivery;
  post({gestures::PanDrag{PanDelivery::MiddleDrag, 2, 0, GesturePhase::Began},
        gestures::PanDrag{PanDelivery::MiddleDrag, 0, 0, GesturePhase::Ended}});
  auto events = take();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, EventType::OtherDown);
  EXPECT_EQ(events[1].type, EventType::OtherDragged);
  // kAt plus the (2, 0) movement gives (102, 200); the up reuses that point because the Ended step
  // moved nothing.
  EXPECT_EQ(events[1].location, (PointD{102, 200}));
  EXPECT_EQ(events[2].type, EventType::OtherUp);
  EXPECT_EQ(events[2].location, (PointD{102, 200}));
  for (const auto& event : events) {
    EXPECT_EQ(event.mouseButton, 2);
    EXPECT_EQ(event.ints.get(field::kButtonNumber), 2);
    EXPECT_EQ(event.flags, 0u);
  }
  // The click state is set on the press and the release, but not on the drag.
  EXPECT_EQ(events[0].ints.get(field::kClickState), 1);
  EXPECT_EQ(events[1].ints.get(field::kClickState), std::nullopt);
  EXPECT_EQ(events[2].ints.get(field::kClickState), 1);

  // A reset in the middle of a Space drag lets go of the button, then Space.
  post({gestures::PanDrag{PanDelivery::SpaceDrag, 0, 0, GesturePhase::Began}});
  take();
  gestures.reset({0, 0});
  events = take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, EventType::LeftUp);
  // The release lands at the drag's point, not at the (0, 0) passed to reset, and the left button
  // carries no button number field, unlike the middle drag.
  EXPECT_EQ(events[0].location, kAt);
  EXPECT_EQ(events[0].ints.get(field::kButtonNumber), std::nullopt);
  EXPECT_EQ(events[1].type, EventType::KeyUp);
  EXPECT_EQ(events[1].keyCode, 49);
  EXPECT_FALSE(gestures.panDrag().held);
}

TEST_F(GestureInjectorTest, AMissingFallbackIsReportedOncePerProfileAndKind) {
  profile::Profile krita;
  krita.name = "Krita";
  const gestures::FallbackUnavailable zoom{"zoom"};
  post({zoom, zoom}, krita);
  post({zoom});
  post({gestures::FallbackUnavailable{"rotate"}}, krita);
  // Two zooms with the Krita profile give one notice, a zoom with no profile gives a second with
  // an empty app, and a rotate with Krita gives a third.
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0],
            wire::ServerNotice::make("gesture.fallback", {{"app", "Krita"}, {"kind", "zoom"}}));
  EXPECT_EQ(notices[1],
            wire::ServerNotice::make("gesture.fallback", {{"app", ""}, {"kind", "zoom"}}));
  EXPECT_EQ(notices[2].params.at("kind"), "rotate");
  // The same profile and kind stay silent until a reset, after which they are reported again.
  post({zoom}, krita);
  EXPECT_EQ(notices.size(), 3u);
  gestures.reset(kAt);
  post({zoom}, krita);
  EXPECT_EQ(notices.size(), 4u);
  // Fallback notices post no events of their own.
  EXPECT_TRUE(sink.events().empty());
}

TEST_F(GestureInjectorTest, FallbackShortcutsGoThroughTheKeys) {
  wire::KeyShortcutMessage plus;
  plus.key.character = "=";
  plus.modifiers = 8;
  post({gestures::Shortcut{gestures::FallbackKind::ZoomIn, plus}});
  // The shortcut is typed through the key injector: the modifier is pressed before the key and
  // released after it, and its own release carries no flags.
  EXPECT_EQ(
      testing::describeKeys(take()),
      (std::vector<std::string>{"down 55 100000", "down 24 100000", "up 24 100000", "up 55 0"}));
}

TEST_F(GestureInjectorTest, OlderScrollAndZoomMessages) {
  wire::GestureMessage scroll;
  scroll.kind = wire::GestureKind::Scroll;
  scroll.dx = 0.01;
  scroll.dy = -0.5;
  gestures.handleLegacy(scroll, protocol::Modifiers{protocol::Modifiers::option},
                        {0, 0, 1000, -300}, kAt);
  // The fractions scale by the last two values passed: 0.01 with 1000 gives 10 in the second
  // wheel, and -0.5 with -300 gives -150 in the first.
  EXPECT_EQ(wheels(take()), (std::vector<std::array<std::int64_t, 3>>{{-150, 10, 2}}));
  scroll.phase = GesturePhase::Ended;
  scroll.dx = 1e300;
  gestures.handleLegacy(scroll, protocol::Modifiers{}, {0, 0, 1e300, 10}, kAt);
  // A dx of 1e300 scaled by 1e300 is infinite, so the second wheel gets 0 as in the clamping
  // table, while -0.5 with 10 gives -5.
  EXPECT_EQ(wheels(take()), (std::vector<std::array<std::int64_t, 3>>{{-5, 0, 4}}));

  wire::GestureMessage zoom;
  zoom.kind = wire::GestureKind::Zoom;
  zoom.phase = GesturePhase::Began;
  zoom.delta = 0.2;
  gestures.handleLegacy(zoom, protocol::Modifiers{protocol::Modifiers::option}, {}, kAt);
  zoom.phase = GesturePhase::Ended;
  zoom.delta = 0.1;
  gestures.handleLegacy(zoom, protocol::Modifiers{protocol::Modifiers::option}, {}, kAt);
  const auto events = take();
  ASSERT_FALSE(events.empty());
  for (const auto& event : events) {
    EXPECT_EQ(event.type, EventType::ScrollWheel);
    EXPECT_EQ(event.flags, 0x80000u);
    EXPECT_EQ(event.wheel[1], 0);
  }
  // Legacy zoom messages become zoom scrolls that move only the first wheel, and at least the
  // first of them moves.
  EXPECT_NE(events.front().wheel[0], 0);

  wire::GestureMessage click;
  click.kind = wire::GestureKind::Click;
  gestures.handleLegacy(click, protocol::Modifiers{}, {}, kAt);
  // A legacy click posts no event at all.
  EXPECT_TRUE(sink.events().empty());
}

}  // namespace
}  // namespace qel::host::input
