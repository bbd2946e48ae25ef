/*
 * Turns decoded two-finger gesture outputs into synthetic platform events posted to an EventSink.
 * Zoom and rotation become gesture events carrying a series, a phase number and an amount. Scrolls
 * become pixel scroll-wheel events whose fractions carry over between calls in m_panRemainder. Pan
 * drags become button presses and drags planned by PanDragPlan, which remembers what is held.
 * Shortcuts go to the KeyInjector, and unavailable fallbacks raise one notice per profile and
 * kind. reset cancels whatever is in flight and clears this shared state, and handleLegacy maps
 * older gesture messages onto the same paths.
 */
#include "input/GestureInjector.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <qel/constants.hpp>
#include <qel/modifiers.hpp>
#include <qel/vocabulary.hpp>

#include "platform/KeyCodes.hpp"

namespace qel::host::input {

using base::PointD;
using platform::EventType;
using platform::SourceState;
using platform::SyntheticEvent;
namespace field = platform::field;

namespace {

// Trackpad gesture event kinds and series.
constexpr std::int64_t kGestureBegin = 61;
constexpr std::int64_t kGestureEnd = 62;
constexpr std::int64_t kGestureMagnify = 8;
constexpr std::int64_t kGestureRotate = 5;
constexpr std::int64_t kSeriesZoom = 8;
constexpr std::int64_t kSeriesRotation = 5;

constexpr std::uint8_t kLeftButton = 0;
constexpr std::uint8_t kCentreButton = 2;

// Ended and Cancelled are both treated as an end: a held pan drag is released and scroll fractions
// are dropped.
bool isEnd(wire::GesturePhase phase) {
  return phase == wire::GesturePhase::Ended || phase == wire::GesturePhase::Cancelled;
}

// The base of every gesture event, with no source state; callers add the series, phase or amount.
SyntheticEvent gestureEvent(PointD point, std::int64_t kind) {
  SyntheticEvent event;
  event.type = EventType::Gesture;
  event.source = SourceState::None;
  event.location = point;
  event.ints.set(field::kGestureType, kind);
  return event;
}

// Callers pass the vertical amount first and the horizontal second; the third wheel is always 0.
// flagsSet marks the flags as applied even when they are 0, as they are for a plain scroll.
SyntheticEvent scrollEvent(std::int32_t wheel1, std::int32_t wheel2, std::uint64_t flags,
                           std::int64_t phase, PointD point) {
  SyntheticEvent event;
  event.type = EventType::ScrollWheel;
  event.source = SourceState::HidSystem;
  event.location = point;
  event.pixelUnits = true;
  event.wheel = {wheel1, wheel2, 0};
  event.flags = flags;
  event.flagsSet = true;
  event.ints.set(field::kScrollIsContinuous, 1);
  event.ints.set(field::kScrollPhase, phase);
  return event;
}

PanDragPlan::Step mouse(EventType type, std::uint8_t button, PointD point) {
  return {PanDragPlan::Step::Mouse{type, button, point}};
}

}  // namespace

// Began maps to 1, Ended to 4, Cancelled to 8, and every other phase to 2; the same numbers serve
// as both the gesture phase and the scroll phase.
std::int64_t phaseNumber(wire::GesturePhase phase) {
  switch (phase) {
    case wire::GesturePhase::Began:
      return 1;
    case wire::GesturePhase::Ended:
      return 4;
    case wire::GesturePhase::Cancelled:
      return 8;
    default:
      return 2;
  }
}

// Non-finite values and magnitudes of 2^63 or more give 0. Anything else is truncated toward zero
// and clamped to the int32 range: 3.9 gives 3, -3.9 gives -3, and 5e9 gives 2147483647.
std::int32_t wheelValue(double amount) {
  // 2^63: the first value no 64-bit integer holds.
  constexpr double kBeyond64 = 9223372036854775808.0;
  if (!std::isfinite(amount) || std::fabs(amount) >= kBeyond64)
    return 0;
  const double whole = std::trunc(amount);
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(whole, kMin, kMax));
}

// An end phase always releases. When nothing is held, a Scroll delivery yields no steps; any other
// delivery records itself and the start point, then presses. Middle drag presses the centre
// button; everything else presses space and then the left button. A movement then moves the
// remembered point, which ignores `at`: starting at (100, 100), dx 5 and dy -2 drag to (105, 98).
PanDragPlan::Steps PanDragPlan::steps(const gestures::PanDrag& output, PointD at) {
  if (isEnd(output.phase))
    return release();
  Steps out;
  if (!held) {
    if (output.via == vocabulary::PanDelivery::Scroll)
      return out;  // a pan by scrolling is not a drag: nothing is pressed or moved
    held = output.via;
    point = at;
    if (output.via == vocabulary::PanDelivery::MiddleDrag) {
      out.push_back(mouse(EventType::OtherDown, kCentreButton, point));
    } else {
      out.push_back({Step::Space{true}});
      out.push_back(mouse(EventType::LeftDown, kLeftButton, point));
    }
  }
  if (output.dx != 0 || output.dy != 0) {
    point = {point.x + output.dx, point.y + output.dy};
    // The button dragged follows what was pressed, not this output's delivery, so a change of
    // delivery mid-drag takes effect only after a release.
    if (held == vocabulary::PanDelivery::MiddleDrag)
      out.push_back(mouse(EventType::OtherDragged, kCentreButton, point));
    else
      out.push_back(mouse(EventType::LeftDragged, kLeftButton, point));
  }
  return out;
}

// Releases in the reverse of the press order: for a space drag, the left button comes up before
// the space key. With nothing held, it yields no steps.
PanDragPlan::Steps PanDragPlan::release() {
  Steps out;
  if (!held)
    return out;
  const auto was = *held;
  // held is cleared before the steps are built, so a second release, as from reset, yields
  // nothing.
  held.reset();
  if (was == vocabulary::PanDelivery::MiddleDrag) {
    out.push_back(mouse(EventType::OtherUp, kCentreButton, point));
  } else if (was == vocabulary::PanDelivery::SpaceDrag) {
    out.push_back(mouse(EventType::LeftUp, kLeftButton, point));
    out.push_back({Step::Space{false}});
  }
  return out;
}

GestureInjector::GestureInjector(KeyInjector& keys, platform::EventSink& sink)
    : m_keys(keys), m_sink(sink) {}

void GestureInjector::post(const std::vector<gestures::TwoFingerOutput>& outputs,
                           const std::optional<profile::Profile>& profile,
                           protocol::Modifiers zoomModifiers, PointD point) {
  // Outputs are posted strictly in the order given, each by its variant type.
  for (const auto& output : outputs) {
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, gestures::GestureBegin> ||
                        std::is_same_v<T, gestures::GestureEnd>) {
            auto event = gestureEvent(
                point, std::is_same_v<T, gestures::GestureBegin> ? kGestureBegin : kGestureEnd);
            // Any series other than Zoom is sent as the rotation series.
            event.ints.set(field::kGestureSeries, value.series == gestures::GestureSeries::Zoom
                                                      ? kSeriesZoom
                                                      : kSeriesRotation);
            m_sink.post(event);
          } else if constexpr (std::is_same_v<T, gestures::Magnify>) {
            auto event = gestureEvent(point, kGestureMagnify);
            event.ints.set(field::kGesturePhase, phaseNumber(value.phase));
            event.doubles.set(field::kGestureMagnification, value.amount);
            m_sink.post(event);
          } else if constexpr (std::is_same_v<T, gestures::Rotate>) {
            auto event = gestureEvent(point, kGestureRotate);
            event.ints.set(field::kGesturePhase, phaseNumber(value.phase));
            event.doubles.set(field::kGestureRotation, value.degrees);
            m_sink.post(event);
          } else if constexpr (std::is_same_v<T, gestures::Scroll>) {
            postScroll(value, point);
          } else if constexpr (std::is_same_v<T, gestures::ZoomScroll>) {
            postZoomScroll(value, zoomModifiers, point);
          } else if constexpr (std::is_same_v<T, gestures::PanDrag>) {
            performSteps(m_panDrag.steps(value, point));
          } else if constexpr (std::is_same_v<T, gestures::Shortcut>) {
            m_keys.handleKeyShortcut(value.message);
          } else if constexpr (std::is_same_v<T, gestures::FallbackUnavailable>) {
            reportUnavailable(value.kind, profile);
          }
        },
        output);
  }
}

// The stored remainder is added, the whole part is sent and the fraction is kept. With a remainder
// of 0.4 and dx 1.3, the total is 1.7, so 1 is sent and 0.7 kept; -1.7 sends -1 and keeps -0.7. A
// non-finite dx or dy counts as 0.
void GestureInjector::postScroll(const gestures::Scroll& scroll, PointD point) {
  // The end of a scroll carries no movement and drops the fractions.
  PointD total;
  // At an end, total stays zero, so an event with no movement and the end phase is posted and the
  // remainder is cleared.
  if (!isEnd(scroll.phase)) {
    total = {m_panRemainder.x + (std::isfinite(scroll.dx) ? scroll.dx : 0),
             m_panRemainder.y + (std::isfinite(scroll.dy) ? scroll.dy : 0)};
  }
  const PointD whole{std::trunc(total.x), std::trunc(total.y)};
  m_panRemainder = {total.x - whole.x, total.y - whole.y};
  // If the sum overflowed to infinity, trunc leaves infinity and the difference is NaN; the
  // remainder is reset so later scrolls are not poisoned.
  if (!std::isfinite(m_panRemainder.x) || !std::isfinite(m_panRemainder.y))
    m_panRemainder = {};
  m_sink.post(
      scrollEvent(wheelValue(whole.y), wheelValue(whole.x), 0, phaseNumber(scroll.phase), point));
}

// Only the vertical wheel moves, and the modifier flags turn the scroll into a zoom.
void GestureInjector::postZoomScroll(const gestures::ZoomScroll& scroll,
                                     protocol::Modifiers zoomModifiers, PointD point) {
  m_sink.post(scrollEvent(wheelValue(scroll.dy), 0,
                          platform::flagsForModifiers(zoomModifiers.rawValue),
                          phaseNumber(scroll.phase), point));
}

void GestureInjector::reportUnavailable(const std::string& kind,
                                        const std::optional<profile::Profile>& profile) {
  const std::string name = profile ? profile->name : std::string();
  // Without a profile the name is empty, so every profile-less report of a kind shares one key.
  const std::string key = name + "|" + kind;
  // Each name and kind pair is reported only once until reset. The key is stored even when
  // onNotice is unset, so that pair is not reported later either.
  if (!m_reportedFallbacks.insert(key).second)
    return;
  if (onNotice)
    onNotice(wire::ServerNotice::make(std::string(constants::notice_gesture_fallback()),
                                      {{"app", name}, {"kind", kind}}));
}

void GestureInjector::performSteps(const PanDragPlan::Steps& steps) {
  for (const auto& step : steps) {
    SyntheticEvent event;
    event.source = SourceState::HidSystem;
    if (const auto* space = std::get_if<PanDragPlan::Step::Space>(&step.kind)) {
      event.type = space->down ? EventType::KeyDown : EventType::KeyUp;
      event.keyCode = platform::keycodes::kSpaceKey;
      m_sink.post(event);
      continue;
    }
    // Every step that is not a Space step is a Mouse step.
    const auto& press = std::get<PanDragPlan::Step::Mouse>(step.kind);
    event.type = press.type;
    event.mouseButton = press.button;
    event.location = press.point;
    const bool other = press.type == EventType::OtherDown || press.type == EventType::OtherUp ||
                       press.type == EventType::OtherDragged;
    // Centre-button events carry button number 2; presses and releases, but not drags, carry click
    // state 1.
    if (other)
      event.ints.set(field::kButtonNumber, 2);
    if (press.type != EventType::LeftDragged && press.type != EventType::OtherDragged)
      event.ints.set(field::kClickState, 1);
    m_sink.post(event);
  }
}

void GestureInjector::handleLegacy(const wire::GestureMessage& message,
                                   protocol::Modifiers zoomModifiers, base::RectD rect,
                                   PointD point) {
  // A legacy zoom becomes a two-finger message whose scale is the delta (0 if absent). It runs
  // through the separate m_legacyZoom handler with Scroll delivery and no profile.
  if (message.kind == wire::GestureKind::Zoom) {
    wire::GestureMessage twoFinger;
    twoFinger.kind = wire::GestureKind::TwoFinger;
    twoFinger.phase = message.phase;
    twoFinger.scale = message.delta.value_or(0);
    const auto outputs = m_legacyZoom.handle(
        twoFinger, vocabulary::gesture_delivery_name(vocabulary::GestureDelivery::Scroll),
        std::nullopt, std::nullopt, 1.0, modifiers::HostOs::Mac);
    post(outputs, std::nullopt, zoomModifiers, point);
    return;
  }
  if (message.kind != wire::GestureKind::Scroll)
    return;
  // Legacy deltas are scaled by the rectangle's absolute size: dx 0.1 over a width of 1920 gives
  // 192 pixels.
  const double x = message.dx.value_or(0) * std::fabs(rect.width);
  const double y = message.dy.value_or(0) * std::fabs(rect.height);
  // A missing phase is sent as 2, the same as a change.
  const std::int64_t phase = message.phase ? phaseNumber(*message.phase) : 2;
  m_sink.post(scrollEvent(wheelValue(y), wheelValue(x), 0, phase, point));
}

// Finishing both gesture handlers as Cancelled makes them emit the end events of any open gesture
// before the drag is released. Clearing the reported set lets each fallback notice be raised
// again.
void GestureInjector::reset(PointD point) {
  post(m_router.finish(wire::GesturePhase::Cancelled), std::nullopt, protocol::Modifiers{}, point);
  post(m_legacyZoom.finish(wire::GesturePhase::Cancelled), std::nullopt, protocol::Modifiers{},
       point);
  performSteps(m_panDrag.release());
  m_panRemainder = {};
  m_reportedFallbacks.clear();
}

}  // namespace qel::host::input
