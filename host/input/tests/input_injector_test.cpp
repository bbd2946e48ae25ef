/*
 * Tests the pen, click-gesture, action-gesture and reset paths of InputInjector in a simulated
 * world whose event loop, fake clock, layout and recording sink come from InjectionWorld. Work
 * reaches the injector through its ordered queue. Each test enqueues a job and runs the loop until
 * idle, then advances the clock to release the 40 ms settle that follows a pen's entry into
 * proximity. Events are read back from the sink, with posted() adding each event's time, and
 * checked for type, location, flags and integer or double fields. The last test shows that jobs
 * still queued when an injector is destroyed never run.
 */
#include "input/InputInjector.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/support/input/InjectionWorld.hpp"

namespace qel::host::input {
namespace {

using namespace std::chrono_literals;
using base::PointD;
using base::RectD;
using platform::EventType;
using platform::SyntheticEvent;
namespace field = platform::field;
using pencil::PencilPhase;
using pencil::PencilSample;
using pencil::PointerKind;
using CursorKind = doubles::RecordingEventSink::CursorCall::Kind;

constexpr RectD kRect{0, 0, 1000, 800};

// Builds one pen sample in normalized coordinates with force 0.8 and altitude π/2 unless the
// caller changes them; the tilt test sets altitude 0 to get a tilt of 1.
PencilSample sample(PencilPhase phase, float x = 0.5f, float y = 0.5f, float force = 0.8f,
                    PointerKind kind = PointerKind::Pen) {
  PencilSample s;
  s.phase = phase;
  s.kind = kind;
  s.x = x;
  s.y = y;
  s.force = force;
  s.altitude = static_cast<float>(std::numbers::pi / 2);
  return s;
}

class InputInjectorTest : public ::testing::Test, protected testing::InjectionWorld {
 protected:
  // The handler is set in the constructor body, after the injector and the notice vector exist,
  // and records each notice in order.
  InputInjectorTest() {
    injector.setNoticeHandler(
        [this](const wire::ServerNotice& notice) { notices.push_back(notice); });
  }
  // Hands the samples in as one job and runs what is ready.
  void pen(std::vector<PencilSample> samples, RectD rect = kRect) {
    // Every fixture job uses key 0; the samples are moved into the lambda, which is mutable so it
    // can move them on into handlePencil.
    injector.ordered().enqueue(0, [this, samples = std::move(samples), rect]() mutable {
      injector.handlePencil(std::move(samples), rect);
    });
    // runUntilIdle does not move the clock, so a pending settle stays pending until a test calls
    // advanceBy.
    loop.runUntilIdle();
  }
  void job(std::function<void()> work) {
    injector.ordered().enqueue(0, std::move(work));
    loop.runUntilIdle();
  }
  // Copies the recorded events and clears the sink, so the next check sees only what was posted
  // afterwards.
  std::vector<SyntheticEvent> take() {
    auto events = sink.events();
    sink.clear();
    return events;
  }
  static std::vector<EventType> types(const std::vector<SyntheticEvent>& events) {
    std::vector<EventType> out;
    for (const auto& event : events)
      out.push_back(event.type);
    return out;
  }
  // The pressure of every press and drag.
  std::vector<double> pressures() {
    // Goes through take(), so it also clears the sink; it dereferences the pressure field, relying
    // on each press and drag carrying one.
    std::vector<double> out;
    for (const auto& event : take()) {
      if (event.type == EventType::LeftDown || event.type == EventType::LeftDragged)
        out.push_back(*event.doubles.get(field::kPressure));
    }
    return out;
  }

  // Base classes are built before members, so the world's layout, inject and sink already exist
  // when the injector binds to them.
  InputInjector injector{layout, inject, sink};
  std::vector<wire::ServerNotice> notices;
};

TEST_F(InputInjectorTest, AFirstPressAnnouncesThePenHoversAndSettles) {
  const auto start = loop.clock().now();
  // The first press of a pen not yet in proximity posts the proximity announcement and a hover at
  // once, and holds back the press itself.
  pen({sample(PencilPhase::Down, 0.5f, 0.5f, 0.3f)});
  bool behindRan = false;
  // Queued behind the press, this job shows whether the settle blocks later work.
  injector.ordered().enqueue(0, [&] { behindRan = true; });
  loop.runUntilIdle();
  EXPECT_EQ(types(sink.events()), (std::vector{EventType::MouseMoved, EventType::TabletProximity,
                                               EventType::MouseMoved}));
  EXPECT_FALSE(behindRan) << "the settle holds the queue";
  // Advancing the 40 ms settle posts the press and frees the queue.
  loop.advanceBy(40ms);
  EXPECT_TRUE(behindRan);

  const auto posted = sink.posted();
  // The proximity mouse event, the proximity event, the hover and the press, all at 500, 400 with
  // no modifier flags.
  ASSERT_EQ(posted.size(), 4u);
  for (const auto& [time, event] : posted) {
    EXPECT_EQ(event.location, (PointD{500, 400}));
    EXPECT_EQ(event.flags, 0u);
  }
  // The proximity pair: a tablet-proximity mouse event and a proximity event.
  const SyntheticEvent& enter = posted[0].event;
  // Subtype 2 here, against 1 on the hover and the press, tells the proximity mouse event apart.
  EXPECT_EQ(enter.ints.get(field::kSubtype), 2);
  // Both proximity events must carry these same integer fields, checked by field number.
  const std::pair<std::uint16_t, std::int64_t> proximityFields[] = {
      {28, 0x2955},   {29, 0x5154},       {30, 0},      {31, 0x8123}, {32, 1}, {33, 0x802},
      {34, 0x51454C}, {35, 0x51454C0001}, {36, 0x25C7}, {37, 1},      {38, 1}};
  for (const auto& proximity : {posted[0].event, posted[1].event}) {
    for (const auto& [number, value] : proximityFields)
      EXPECT_EQ(proximity.ints.get(number), value) << number;
  }
  EXPECT_EQ(posted[1].event.ints.count, 11);  // no subtype on the proximity event itself

  const SyntheticEvent& hover = posted[2].event;
  EXPECT_EQ(hover.ints.get(field::kSubtype), 1);
  // The hover carries zero pressure, no pressed buttons and no click state.
  EXPECT_EQ(hover.doubles.get(field::kPressure), 0.0);
  EXPECT_EQ(hover.ints.get(field::kTabletPointButtons), 0);
  EXPECT_EQ(hover.ints.get(field::kClickState), std::nullopt);

  const auto& [downTime, down] = posted[3];
  // The press is posted exactly at the end of the 40 ms settle.
  EXPECT_EQ(downTime - start, 40ms);
  EXPECT_EQ(down.type, EventType::LeftDown);
  EXPECT_EQ(down.mouseButton, 0);
  EXPECT_EQ(down.ints.get(field::kSubtype), 1);
  EXPECT_NEAR(*down.doubles.get(field::kPressure), 0.3, 1e-6);
  // Both pressure fields hold the same value, the 0.3 force given.
  EXPECT_EQ(down.doubles.get(field::kPressure), down.doubles.get(field::kTabletPointPressure));
  EXPECT_EQ(down.ints.get(field::kTabletPointX), 500);
  EXPECT_EQ(down.ints.get(field::kTabletPointY), 400);
  // The device ID matches the value both proximity events carry as field 31.
  EXPECT_EQ(down.ints.get(field::kTabletDeviceID), 0x8123);
  EXPECT_EQ(down.ints.get(field::kTabletPointButtons), 1);
  EXPECT_EQ(down.ints.get(field::kClickState), 1);
}

TEST_F(InputInjectorTest, TheRestOfABatchWaitsOutTheSettle) {
  // All three samples come in one batch: the three announcement events post at once, and the move
  // and up wait behind the held-back down.
  pen({sample(PencilPhase::Down), sample(PencilPhase::Moved, 0.6f), sample(PencilPhase::Up, 0.6f)});
  EXPECT_EQ(take().size(), 3u);
  loop.advanceBy(40ms);
  EXPECT_EQ(types(take()),
            (std::vector{EventType::LeftDown, EventType::LeftDragged, EventType::LeftUp}));
}

TEST_F(InputInjectorTest, ToolsButtonsAndTilt) {
  // An eraser first seen hovering announces itself and hovers; the hover is not held back, so
  // three events post with no clock advance.
  auto eraser = sample(PencilPhase::Hover, 0.1f, 0.2f, 0, PointerKind::Eraser);
  eraser.azimuth = 0;
  eraser.altitude = 0;
  eraser.roll = static_cast<float>(std::numbers::pi / 2);
  pen({eraser});
  auto events = take();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].ints.get(field::kProximityPointerType), 3);
  EXPECT_EQ(events[1].ints.get(field::kProximityVendorPointerType), 0x80A);
  // Altitude 0 with azimuth 0 gives a full tilt along x, tiltX 1 and tiltY 0; a roll of π/2
  // radians reads as 90 degrees of rotation.
  EXPECT_NEAR(*events[2].doubles.get(field::kTabletTiltX), 1, 1e-9);
  EXPECT_NEAR(*events[2].doubles.get(field::kTabletTiltY), 0, 1e-9);
  EXPECT_NEAR(*events[2].doubles.get(field::kTabletRotation), 90, 1e-5);

  // A finger drives the pen: the eraser leaves, the pen enters; the right button gives 3.
  auto finger = sample(PencilPhase::Down, 0.1f, 0.2f, 1, PointerKind::Finger);
  finger.button = pencil::StrokeButton::Right;
  // The finger's right-button down is followed by an up from a default sample.
  pen({finger, sample(PencilPhase::Up)});
  // The tool change enters proximity anew, so the right-button down waits out the 40 ms settle.
  loop.advanceBy(40ms);
  events = take();
  ASSERT_EQ(types(events),
            (std::vector{EventType::MouseMoved, EventType::TabletProximity, EventType::MouseMoved,
                         EventType::TabletProximity, EventType::MouseMoved, EventType::RightDown,
                         EventType::RightUp}));
  // The eraser's proximity event reports leaving; the pen's then reports pointer type 1 against
  // the eraser's 3.
  EXPECT_EQ(events[1].ints.get(field::kProximityEnterProximity), 0);
  EXPECT_EQ(events[3].ints.get(field::kProximityPointerType), 1);
  EXPECT_EQ(events[5].mouseButton, 1);
  // The right press reports mouse button 1 and button bits 3; its release reports no buttons and
  // zero pressure.
  EXPECT_EQ(events[5].ints.get(field::kTabletPointButtons), 3);
  EXPECT_EQ(events[6].ints.get(field::kTabletPointButtons), 0);
  EXPECT_EQ(events[6].doubles.get(field::kPressure), 0.0);
}

TEST_F(InputInjectorTest, PenClickStatesCountQuickStillTaps) {
  struct Case {
    const char* name;
    std::chrono::milliseconds apart;  // between the presses
    float secondX;                    // 1000 points wide: 0.005 is 5 points
    std::int64_t second;
  };
  // The first down posts after its 40 ms settle, so the second comes c.apart − 40 ms later: 260 ms
  // and 5 points off counts as a double click, while 460 ms, or 12 points off, starts over at 1.
  const Case cases[] = {
      {"double", 300ms, 0.505f, 2}, {"slow", 500ms, 0.505f, 1}, {"far", 300ms, 0.512f, 1}};
  for (const auto& c : cases) {
    // A fresh injector per case keeps click counts apart, while layout, inject, sink and clock are
    // shared.
    InputInjector fresh(layout, inject, sink);
    auto press = [&](float x) {
      fresh.ordered().enqueue(
          0, [&fresh, x] { fresh.handlePencil({sample(PencilPhase::Down, x)}, kRect); });
      loop.advanceBy(40ms);  // the first press settles
    };
    auto lift = [&](float x) {
      fresh.ordered().enqueue(
          0, [&fresh, x] { fresh.handlePencil({sample(PencilPhase::Up, x)}, kRect); });
      loop.runUntilIdle();
    };
    press(0.5f);
    EXPECT_EQ(fresh.clickCount(), 1);
    loop.advanceBy(100ms);
    lift(0.5f);
    // The clock stands 140 ms past the first enqueue, so this brings it to c.apart.
    loop.advanceBy(c.apart - 140ms);
    press(c.secondX);  // no settle: the pen is still in proximity
    EXPECT_EQ(fresh.clickCount(), c.second) << c.name;
    lift(c.secondX);
    sink.clear();
  }
  // A third and fourth quick tap stay at 3.
  InputInjector taps(layout, inject, sink);
  std::vector<std::int64_t> states;
  // Only the first down settles, so the second comes 100 ms after it and later ones 140 ms apart,
  // all at the same spot.
  for (int i = 0; i < 4; ++i) {
    taps.ordered().enqueue(0, [&] { taps.handlePencil({sample(PencilPhase::Down)}, kRect); });
    loop.advanceBy(40ms);
    states.push_back(taps.clickCount());
    taps.ordered().enqueue(0, [&] { taps.handlePencil({sample(PencilPhase::Up)}, kRect); });
    loop.advanceBy(100ms);
  }
  EXPECT_EQ(states, (std::vector<std::int64_t>{1, 2, 3, 3}));
}

TEST_F(InputInjectorTest, SmoothingAndItsLimits) {
  protocol::ClientSettings settings;
  // With smoothing 0.5 and force 0.8 the expected pressures are 0.44, then 0.638: from 0 the first
  // step covers 0.55 of the 0.8 gap, the second 0.55 of the remaining 0.36, adding 0.198.
  settings.pressureSmoothing = 0.5;
  injector.setSettings(settings);
  pen({sample(PencilPhase::Down), sample(PencilPhase::Moved)});
  loop.advanceBy(40ms);
  auto got = pressures();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0], 0.44, 1e-6);
  EXPECT_NEAR(got[1], 0.638, 1e-6);
  // The up ends the stroke and the new down starts from 0 again, so it gets 0.44 once more;
  // pressures() skips the up.
  pen({sample(PencilPhase::Up), sample(PencilPhase::Down)});
  got = pressures();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0], 0.44, 1e-6) << "each stroke rises from 0";

  // No smoothing for 0, negative or NaN; an overshooting or infinite one stays within 0...1.
  const std::pair<double, double> cases[] = {{0, 0.8},
                                             {-1, 0.8},
                                             {std::nan(""), 0.8},
                                             {2.5, 0.0},
                                             {std::numeric_limits<double>::infinity(), 0.8}};
  // Each round lifts, presses at 0.9 and moves at 0.8; only the move's pressure is matched to the
  // expected value, the press only for its range.
  for (const auto& [smoothing, want] : cases) {
    settings.pressureSmoothing = smoothing;
    injector.setSettings(settings);
    pen({sample(PencilPhase::Up), sample(PencilPhase::Down, 0.5f, 0.5f, 0.9f),
         sample(PencilPhase::Moved)});
    got = pressures();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[1], want, 1e-6) << smoothing;
    EXPECT_GE(got[0], 0.0);
    EXPECT_LE(got[0], 1.0);
  }
}

TEST_F(InputInjectorTest, TheCursorHidesWhileDrawing) {
  protocol::ClientSettings settings;
  // With hiding on, each stroke's down hides the cursor and its up shows it.
  settings.hideCursorWhileDrawing = true;
  injector.setSettings(settings);
  pen({sample(PencilPhase::Down)});
  loop.advanceBy(40ms);
  pen({sample(PencilPhase::Up), sample(PencilPhase::Down)});
  // The reset ends the second stroke, giving the fourth call, a show, so the cursor ends visible.
  job([this] { injector.reset(); });
  const auto calls = sink.cursorCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, CursorKind::Hide);
  EXPECT_EQ(calls[1].kind, CursorKind::Show);
  EXPECT_EQ(calls[2].kind, CursorKind::Hide);
  EXPECT_EQ(calls[3].kind, CursorKind::Show);
  EXPECT_FALSE(injector.cursorHidden());
}

TEST_F(InputInjectorTest, ACancelledStrokeIsUndone) {
  pen({sample(PencilPhase::Down)});
  loop.advanceBy(40ms);
  sink.clear();
  // Cancelling a held stroke lifts it, then posts the same four key events that a shortcut on US
  // position 0x1D with modifier bit 8 gives in the key injector tests.
  pen({sample(PencilPhase::Cancel)});
  const auto events = take();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].type, EventType::LeftUp);
  EXPECT_EQ(
      testing::describeKeys({events.begin() + 1, events.end()}),
      (std::vector<std::string>{"down 55 100000", "down 6 100000", "up 6 100000", "up 55 0"}));

  // A profile that keeps cancelled strokes posts only the up.
  profile::Profile keep;
  keep.pen = profile::ProfilePen{};
  keep.pen->undo_cancelled_strokes = false;
  // The pen is still in proximity from the earlier stroke, so the down posts without a settle and
  // the cancel adds only the LeftUp.
  injector.setProfile(keep, "org.kde.krita");
  pen({sample(PencilPhase::Down), sample(PencilPhase::Cancel)});
  EXPECT_EQ(types(take()), (std::vector{EventType::LeftDown, EventType::LeftUp}));
}

TEST_F(InputInjectorTest, HeldModifiersReachPenAndClickEvents) {
  // A left-shift packet with modifier bit 1 stays held through the hover and click that follow.
  job([this] { injector.keys().handleKeyPacket({true, 0xE1, 1}); });
  pen({sample(PencilPhase::Hover)});
  wire::GestureMessage click;
  click.kind = wire::GestureKind::Click;
  job([&] { injector.handleGesture(click, protocol::Modifiers{}, kRect); });
  job([this] { injector.keys().handleKeyPacket({false, 0xE1, 0}); });
  pen({sample(PencilPhase::Hover)});
  const auto events = take();
  // Key down, proximity mouse event, proximity event, hover, click down and up, key up, and a
  // second hover with no new announcement because the pen never left.
  ASSERT_EQ(events.size(), 8u);
  EXPECT_EQ(events[1].flags, 0u);        // proximity carries no modifiers
  EXPECT_EQ(events[3].flags, 0x20000u);  // hover
  EXPECT_FALSE(events[3].flagsSet);
  EXPECT_EQ(events[4].flags, 0x20000u);  // click down
  EXPECT_EQ(events[5].flags, 0x20000u);
  EXPECT_EQ(events[6].type, EventType::KeyUp);
  // After the key is released, the next hover carries no modifier flags.
  EXPECT_EQ(events[7].flags, 0u);
}

// Builds a click gesture at the middle of the rect by default; phase, button and each coordinate
// may be left empty.
wire::GestureMessage clickGesture(std::optional<wire::GesturePhase> phase,
                                  std::optional<vocabulary::MouseButton> button = std::nullopt,
                                  std::optional<double> x = 0.5, std::optional<double> y = 0.5) {
  wire::GestureMessage message;
  message.kind = wire::GestureKind::Click;
  message.phase = phase;
  message.button = button;
  message.x = x;
  message.y = y;
  return message;
}

TEST_F(InputInjectorTest, ClickGesturesCountTheirOwnClicks) {
  using vocabulary::MouseButton;
  struct Step {
    std::chrono::milliseconds after;
    wire::GestureMessage message;
    std::vector<EventType> types;
    std::int64_t clickState;
  };
  // Click state counts per button: a left tap 300 ms later and 5 points off makes 2, a right tap
  // starts at 1, a right down 100 ms later makes 2, and its up keeps 2 after 1000 ms; a middle
  // down starts at 1, Began posts nothing, and a middle tap 500 ms later stays 1.
  const Step steps[] = {
      {0ms, clickGesture(std::nullopt), {EventType::LeftDown, EventType::LeftUp}, 1},
      {300ms,
       clickGesture(wire::GesturePhase::Tap, std::nullopt, 0.505),
       {EventType::LeftDown, EventType::LeftUp},
       2},
      {100ms,
       clickGesture(wire::GesturePhase::Tap, MouseButton::Right),
       {EventType::RightDown, EventType::RightUp},
       1},
      {100ms,
       clickGesture(wire::GesturePhase::Down, MouseButton::Right),
       {EventType::RightDown},
       2},
      {1000ms, clickGesture(wire::GesturePhase::Up, MouseButton::Right), {EventType::RightUp}, 2},
      {0ms, clickGesture(wire::GesturePhase::Down, MouseButton::Middle), {EventType::OtherDown}, 1},
      {0ms, clickGesture(wire::GesturePhase::Began), {}, 1},
      {500ms,
       clickGesture(wire::GesturePhase::Tap, MouseButton::Middle),
       {EventType::OtherDown, EventType::OtherUp},
       1},
  };
  for (const auto& step : steps) {
    loop.advanceBy(step.after);
    job([&] { injector.handleGesture(step.message, protocol::Modifiers{}, kRect); });
    const auto events = take();
    EXPECT_EQ(types(events), step.types) << wire::encode_gesture(step.message);
    // Every event of a step carries that step's click state.
    for (const auto& event : events) {
      EXPECT_EQ(event.ints.get(field::kClickState), step.clickState);
      EXPECT_EQ(event.ints.get(field::kSubtype), std::nullopt) << "a plain click";
    }
  }
  // The last location is the final tap's default 0.5, 0.5 on kRect.
  EXPECT_EQ(injector.lastLocation(), (PointD{500, 400}));
}

TEST_F(InputInjectorTest, GesturesWithoutAUsablePositionActAtTheLastPenPosition) {
  // The hover at 0.25, 0.25 leaves the last pen position at 250, 200.
  pen({sample(PencilPhase::Hover, 0.25f, 0.25f)});
  take();
  // Missing, NaN or overflowing coordinates all fall back; 1e308 across the 1e10-wide rect
  // overflows to infinity.
  for (const auto& [x, y] : std::vector<std::pair<std::optional<double>, std::optional<double>>>{
           {std::nullopt, std::nullopt},
           {0.5, std::nullopt},
           {std::nan(""), 0.5},
           {1e308, 1e308}}) {
    job([&] {
      injector.handleGesture(clickGesture(wire::GesturePhase::Tap, std::nullopt, x, y),
                             protocol::Modifiers{}, {0, 0, 1e10, 1e10});
    });
    for (const auto& event : take())
      EXPECT_EQ(event.location, (PointD{250, 200}));
  }
}

TEST_F(InputInjectorTest, SamplesWithoutAFinitePointAreIgnored) {
  // A NaN origin or an infinite width yields no finite point, so these downs post nothing and the
  // pen stays out of proximity.
  pen({sample(PencilPhase::Down)}, {std::nan(""), 0, 100, 100});
  pen({sample(PencilPhase::Down)}, {0, 0, std::numeric_limits<double>::infinity(), 100});
  EXPECT_TRUE(sink.events().empty());
  EXPECT_FALSE(injector.pen().inProximity);
  // Far but finite: the tablet coordinates stop at the 64-bit range.
  pen({sample(PencilPhase::Hover, 1, 1)}, {0, 0, 1e300, -1e300});
  const auto events = take();
  ASSERT_EQ(events.size(), 3u);
  // 9223372036854774784 is 2^63 − 1024, the largest double below 2^63.
  EXPECT_EQ(events[2].ints.get(field::kTabletPointX), 9223372036854774784);
}

TEST_F(InputInjectorTest, AResetReleasesPenKeysAndGesturesInOrder) {
  // A packet for the key usage 0xE3 with modifier bit 8 stays held while the pen presses.
  job([this] { injector.keys().handleKeyPacket({true, 0xE3, 8}); });
  pen({sample(PencilPhase::Down)});
  loop.advanceBy(40ms);
  // The middle-drag profile makes the pan gesture hold a drag, seen as panDrag().held.
  injector.setProfile(testing::middleDragProfile(), "org.kde.krita");
  job([&] {
    injector.handleGesture(testing::panBegan(40, 0.1, 0.1), protocol::Modifiers{}, kRect);
  });
  ASSERT_TRUE(injector.gestures().panDrag().held);
  take();

  // The reset lifts the pen, ends its proximity, releases the key, and the held drag lets go last.
  job([this] { injector.reset(); });
  const auto events = take();
  // Then the router ends the gesture it had begun, and the drag lets go.
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(types({events.begin(), events.begin() + 4}),
            (std::vector{EventType::LeftUp, EventType::MouseMoved, EventType::TabletProximity,
                         EventType::KeyUp}));
  EXPECT_EQ(events.back().type, EventType::OtherUp);
  EXPECT_FALSE(injector.gestures().panDrag().held);
  EXPECT_EQ(events[0].location, (PointD{500, 400}));
  EXPECT_EQ(events[0].flags, 0x100000u) << "the pen lifts while command is still held";
  EXPECT_EQ(events[2].ints.get(field::kProximityEnterProximity), 0);
  EXPECT_EQ(events[3].keyCode, 55);
  EXPECT_FALSE(injector.pen().inProximity);
  EXPECT_EQ(injector.keys().heldModifiers().modifiers(), 0);

  // Nothing held: nothing posted, and the counters stay.
  const auto clicks = injector.clickCount();
  job([this] { injector.reset(); });
  EXPECT_TRUE(sink.events().empty());
  EXPECT_EQ(injector.clickCount(), clicks);
  EXPECT_EQ(injector.pen().tool, SyntheticEvents::PenTool::Pen);
}

TEST_F(InputInjectorTest, AReannouncementSettlesTheNextPress) {
  // With nothing in proximity, a reannouncement posts nothing.
  job([this] { injector.reannounceProximity(); });
  EXPECT_TRUE(sink.events().empty()) << "nothing in proximity";
  pen({sample(PencilPhase::Hover, 0.25f, 0.25f)});
  take();
  // While hovering, it posts a proximity mouse event at the last position and a proximity event
  // that enters.
  job([this] { injector.reannounceProximity(); });
  auto events = take();
  ASSERT_EQ(types(events), (std::vector{EventType::MouseMoved, EventType::TabletProximity}));
  EXPECT_EQ(events[0].location, (PointD{250, 200}));
  EXPECT_EQ(events[1].ints.get(field::kProximityEnterProximity), 1);
  // A press after a reannouncement waits out the 40 ms settle, like a first press, after its move.
  pen({sample(PencilPhase::Down, 0.25f, 0.25f)});
  EXPECT_EQ(types(take()), std::vector{EventType::MouseMoved});
  loop.advanceBy(40ms);
  EXPECT_EQ(types(take()), std::vector{EventType::LeftDown});
}

TEST_F(InputInjectorTest, ActionGesturesUndoAndRedo) {
  wire::GestureMessage action;
  action.kind = wire::GestureKind::Action;
  action.action = wire::GestureAction::Redo;
  // Redo posts two modifier keys around key 6; each modifier's flag joins as it goes down and
  // leaves as it comes up.
  job([&] { injector.handleGesture(action, protocol::Modifiers{}, kRect); });
  EXPECT_EQ(testing::describeKeys(take()),
            (std::vector<std::string>{"down 55 100000", "down 56 120000", "down 6 120000",
                                      "up 6 120000", "up 56 100000", "up 55 0"}));
  // An action gesture with no action posts nothing.
  action.action.reset();
  job([&] { injector.handleGesture(action, protocol::Modifiers{}, kRect); });
  EXPECT_TRUE(sink.events().empty());
}

// The server ends its injector while the injection queue goes on; a job handed in before (the
// notice handlers, a reset) reaches the injector by address and must never run after it is gone.
TEST(InputInjectorEnd, NoJobRunsAfterTheInjectorIsGone) {
  // A standalone world, not the fixture, so the injector can be destroyed inside the test.
  testing::InjectionWorld world;
  bool ran = false;
  {
    InputInjector injector(world.layout, world.inject, world.sink);
    // Jobs under keys 0 and 1 are queued, and the injector leaves scope before the loop runs.
    injector.ordered().enqueue(0, [&ran] { ran = true; });
    injector.ordered().enqueue(1, [&ran] { ran = true; });
  }
  // Running and then advancing two seconds would reach any job or timer still scheduled.
  world.loop.runUntilIdle();
  world.loop.advanceBy(std::chrono::seconds(2));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qel::host::input
