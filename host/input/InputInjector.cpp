/*
 * Turns pen sample batches into tablet pointer and proximity events, and gesture messages into
 * clicks, shortcuts or work for the gesture injector. handlePencil wraps a batch in a shared
 * PencilWork, and resume walks it: each sample is mapped into the content rectangle, fed to the
 * pen state machine, and its actions are performed in order. A Settle action pauses the ordered
 * queue and later resumes the same work, but only while the weak alive flag, which the destructor
 * clears, is still true. perform keeps the click count, tap, pressure smoothing and cursor-hidden
 * state that postPoint reads, and handleGesture picks the gesture's point (mapped, or the last
 * location) before dispatching on the kind.
 */
#include "input/InputInjector.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <variant>

#include <qel/constants.hpp>
#include <qel/shortcuts.hpp>

namespace qel::host::input {

using platform::EventType;
using platform::SourceState;
using platform::SyntheticEvent;
namespace field = platform::field;

namespace {

using namespace std::chrono_literals;

// A pen double-click: presses closer than this in time and in each axis, after a tap.
constexpr auto kPenClickInterval = 400ms;
constexpr double kPenClickDistance = 10;
// A tap: a contact shorter than this that moved less than the distance.
constexpr auto kTapDuration = 300ms;
constexpr double kTapDistance = 4;
// A click-gesture double-click.
constexpr auto kGestureClickInterval = 400ms;
constexpr double kGestureClickDistance = 10;

// Proximity pointer types.
constexpr std::int64_t kVendorPointerPen = 0x802;
constexpr std::int64_t kVendorPointerEraser = 0x80A;
constexpr std::int64_t kPointerPen = 1;
constexpr std::int64_t kPointerEraser = 3;

bool isFinite(base::PointD point) {
  return std::isfinite(point.x) && std::isfinite(point.y);
}

// Rounded to the nearest integer, halves away from zero, limited to the 64-bit range; 0 when
// not finite.
std::int64_t tabletCoordinate(double value) {
  constexpr double kLimit = 9223372036854774784.0;  // the largest double below 2^63
  if (!std::isfinite(value))
    return 0;
  // Rounding and clamping happen before the cast because converting an out-of-range double to
  // int64 is undefined; 1e20 becomes kLimit, and 2.5 becomes 3.
  return static_cast<std::int64_t>(std::clamp(std::round(value), -kLimit, kLimit));
}

double finiteOr(double value, double fallback) {
  return std::isfinite(value) ? value : fallback;
}

std::uint8_t mouseButton(pencil::StrokeButton button) {
  return static_cast<std::uint8_t>(button);  // left 0, right 1, centre 2
}

std::uint8_t mouseButton(vocabulary::MouseButton button) {
  return static_cast<std::uint8_t>(button);
}

// Button 0 gives the left events, 1 the right ones, and every other number, the centre 2 included,
// the Other events; upType and dragType follow the same rule.
EventType downType(std::uint8_t button) {
  return button == 0   ? EventType::LeftDown
         : button == 1 ? EventType::RightDown
                       : EventType::OtherDown;
}
EventType upType(std::uint8_t button) {
  return button == 0 ? EventType::LeftUp : button == 1 ? EventType::RightUp : EventType::OtherUp;
}
EventType dragType(std::uint8_t button) {
  return button == 0   ? EventType::LeftDragged
         : button == 1 ? EventType::RightDragged
                       : EventType::OtherDragged;
}

}  // namespace

// A batch of samples being worked through, so that a settle pause can resume where it stopped.
struct InputInjector::PencilWork {
  std::vector<pencil::PencilSample> samples;
  RectD rect;
  // Index of the next sample to map; once actions exist it is at least 1, so the producing sample
  // is samples[nextSample - 1].
  std::size_t nextSample = 0;
  // The current sample's actions and the next one to perform, kept so that a resume after a settle
  // continues in the middle of a sample.
  PenStateMachine::Actions actions;
  std::size_t nextAction = 0;
  // Where the current sample's actions are performed: its mapped point.
  PointD point;
};

InputInjector::InputInjector(const LayoutService& layout, runtime::Executor& queue,
                             platform::EventSink& sink)
    : m_queue(queue),
      m_sink(sink),
      m_ordered(queue),
      m_keys(layout, queue, sink),
      m_gestures(m_keys, sink),
      m_appKey(constants::every_other_app_key()) {}

InputInjector::~InputInjector() {
  // Every job of the injector reaches it by address: none may start (or still run) once it is
  // gone, while its queue goes on.
  m_ordered.close();
  *m_alive = false;
}

void InputInjector::setProfile(std::optional<profile::Profile> profile, std::string appKey) {
  m_profile = std::move(profile);
  m_appKey = std::move(appKey);
}

void InputInjector::setNoticeHandler(const NoticeHandler& handler) {
  m_onNotice = handler;
  m_keys.onNotice = handler;
  m_gestures.onNotice = handler;
}

InputInjector::PointD InputInjector::map(double x, double y, RectD rect) const {
  // The absolute size lets a rectangle with negative width or height still map forward from its
  // origin; with rect {100, 50, -200, 100} and x 0.5, x becomes 100 + 200 × 0.5 = 200.
  return {rect.x + std::fabs(rect.width) * x, rect.y + std::fabs(rect.height) * y};
}

void InputInjector::handlePencil(std::vector<pencil::PencilSample> samples, RectD rect) {
  auto work = std::make_shared<PencilWork>();
  work->samples = std::move(samples);
  work->rect = rect;
  resume(work);
}

void InputInjector::resume(const std::shared_ptr<PencilWork>& work) {
  for (;;) {
    // Each pass first drains the pending actions and only then takes the next sample, so a resume
    // lands on the action right after the settle.
    while (work->nextAction < work->actions.size()) {
      const auto& action = work->actions[work->nextAction++];
      if (std::holds_alternative<PenStateMachine::Action::Settle>(action.kind)) {
        // The whole queue waits, the rest of this batch first.
        m_ordered.pauseThen(kSettleSeconds, [this, work, alive = std::weak_ptr<bool>(m_alive)] {
          // The job can run after the injector is destroyed; the weak pointer and the cleared flag
          // keep it from touching `this`.
          if (const auto still = alive.lock(); still && *still)
            resume(work);
        });
        return;
      }
      // The sample that produced these actions, which is always the one last taken.
      perform(action, &work->samples[work->nextSample - 1], work->point);
    }
    if (work->nextSample == work->samples.size())
      return;
    const auto& sample = work->samples[work->nextSample++];
    const PointD point = map(sample.x, sample.y, work->rect);
    // Clearing before the finiteness check means a non-finite sample yields no actions and never
    // reaches the pen state machine.
    work->actions.clear();
    work->nextAction = 0;
    if (!isFinite(point))
      continue;  // nowhere to put it
    work->point = point;
    m_lastLocation = point;
    // Without a profile, cancelled strokes are undone.
    const bool undoCancelledStrokes =
        m_profile ? profile::profile_defaults(*m_profile).undo_cancelled_strokes : true;
    work->actions = m_pen.apply(sample.phase, sample.kind, sample.button, undoCancelledStrokes);
  }
}

double InputInjector::shapePressure(double force) {
  double pressure = m_settings.pressureCurve.apply(force);
  const double smoothing = m_settings.pressureSmoothing;
  // The result is prev + (curve − prev) × (1 − 0.9 × smoothing); with smoothing 0.5, a previous
  // 0.2 and a curve value of 0.6 it is 0.2 + 0.4 × 0.55 = 0.42. A smoothing of 0 or less, or one
  // that is not finite, leaves the curve value unchanged.
  if (smoothing > 0 && std::isfinite(smoothing))
    pressure = (pressure - m_smoothedPressure) * (smoothing * -0.9 + 1) + m_smoothedPressure;
  // A smoothing above 1 overshoots; the posted pressure still stays a pressure.
  pressure = std::isfinite(pressure) ? std::clamp(pressure, 0.0, 1.0) : 0.0;
  m_smoothedPressure = pressure;
  return pressure;
}

void InputInjector::applyModifierFlags(SyntheticEvent& event) const {
  const auto flags = platform::flagsForModifiers(m_keys.heldModifiers().modifiers());
  if (flags != 0)
    event.flags |= flags;
}

// Posts two events: a mouse move with the tablet-proximity subtype, then a TabletProximity event
// with the same fields.
void InputInjector::postProximity(bool entering, SyntheticEvents::PenTool tool, PointD point) {
  const bool eraser = tool == SyntheticEvents::PenTool::Eraser;
  SyntheticEvent event;
  event.type = EventType::MouseMoved;
  event.source = SourceState::HidSystem;
  event.location = point;
  event.ints.set(field::kSubtype, platform::kSubtypeTabletProximity);
  event.ints.set(field::kProximityVendorID, m_identity.vendorID);
  event.ints.set(field::kProximityTabletID, m_identity.tabletID);
  event.ints.set(field::kProximityPointerID, 0);
  event.ints.set(field::kProximityDeviceID, m_identity.deviceID);
  event.ints.set(field::kProximitySystemTabletID, m_identity.systemTabletID);
  event.ints.set(field::kProximityVendorPointerType,
                 eraser ? kVendorPointerEraser : kVendorPointerPen);
  event.ints.set(field::kProximityVendorPointerSerialNumber, m_identity.serialNumber);
  event.ints.set(field::kProximityVendorUniqueID, m_identity.uniqueID);
  event.ints.set(field::kProximityCapabilityMask, m_identity.capabilityMask);
  event.ints.set(field::kProximityPointerType, eraser ? kPointerEraser : kPointerPen);
  event.ints.set(field::kProximityEnterProximity, entering ? 1 : 0);
  m_sink.post(event);

  SyntheticEvent proximity = event;
  proximity.type = EventType::TabletProximity;
  proximity.ints = {};
  // Starting at 1 skips the subtype, which is the first field set on the move event.
  for (std::uint8_t i = 1; i < event.ints.count; ++i)  // the same fields without the subtype
    proximity.ints.set(event.ints.items[i].first, event.ints.items[i].second);
  m_sink.post(proximity);
}

void InputInjector::postPoint(EventType type, std::uint8_t button,
                              const pencil::PencilSample* sample, PointD point, double pressure,
                              std::int64_t buttons, bool clickState) {
  double tiltX = 0, tiltY = 0, rotation = 0;
  if (sample) {
    const double azimuth = sample->azimuth;
    const double altitude = sample->altitude;
    // The horizontal share of the pen's direction: azimuth 0 at altitude 0 gives tilt (1, 0), and
    // an upright pen at altitude π/2 gives about (0, 0). Roll is converted from radians to
    // degrees, and without a sample all three values stay 0.
    tiltX = finiteOr(std::cos(azimuth) * std::cos(altitude), 0);
    tiltY = finiteOr(-std::sin(azimuth) * std::cos(altitude), 0);
    rotation = finiteOr(sample->roll * 180.0 / std::numbers::pi, 0);
  }
  SyntheticEvent event;
  event.type = type;
  event.source = SourceState::HidSystem;
  event.location = point;
  event.mouseButton = button;
  applyModifierFlags(event);
  event.ints.set(field::kSubtype, platform::kSubtypeTabletPoint);
  event.doubles.set(field::kPressure, pressure);
  event.doubles.set(field::kTabletPointPressure, pressure);
  event.ints.set(field::kTabletPointX, tabletCoordinate(point.x));
  event.ints.set(field::kTabletPointY, tabletCoordinate(point.y));
  event.ints.set(field::kTabletDeviceID, m_identity.deviceID);
  event.ints.set(field::kTabletPointButtons, buttons);
  event.doubles.set(field::kTabletTiltX, tiltX);
  event.doubles.set(field::kTabletTiltY, tiltY);
  event.doubles.set(field::kTabletRotation, rotation);
  // Hover passes false, so moves carry no click state.
  if (clickState)
    event.ints.set(field::kClickState, m_clickCount);
  m_sink.post(event);
}

void InputInjector::showCursorIfHidden() {
  if (!m_cursorHidden)
    return;
  m_cursorHidden = false;
  m_sink.setCursorHidden(false);
}

void InputInjector::perform(const PenStateMachine::Action& action,
                            const pencil::PencilSample* sample, PointD point) {
  using A = PenStateMachine::Action;
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, A::Proximity>) {
          postProximity(value.entering, value.tool, point);
        } else if constexpr (std::is_same_v<T, A::Hover>) {
          postPoint(EventType::MouseMoved, 0, sample, point, 0, 0, false);
        } else if constexpr (std::is_same_v<T, A::Down>) {
          // Without a sample the press starts at pressure 0, and the smoothing restarts from it.
          const double pressure = sample ? shapePressure(sample->force) : 0;
          m_smoothedPressure = pressure;
          // The hidden state follows the setting only on a press, and each release shows the
          // cursor again.
          if (m_settings.hideCursorWhileDrawing != m_cursorHidden) {
            m_cursorHidden = m_settings.hideCursorWhileDrawing;
            m_sink.setCursorHidden(m_cursorHidden);
          }
          const auto now = m_queue.clock().now();
          // A second press counts as a double-click only after a tap, within 400 ms, and less than
          // 10 points away in each axis. The count stops at 3, so four quick taps give 1, 2, 3, 3.
          const bool again = m_lastContactWasTap && m_lastDownTime &&
                             now - *m_lastDownTime < kPenClickInterval &&
                             std::fabs(point.x - m_lastDownLocation.x) < kPenClickDistance &&
                             std::fabs(point.y - m_lastDownLocation.y) < kPenClickDistance;
          m_clickCount = again ? std::min<std::int64_t>(m_clickCount + 1, 3) : 1;
          m_lastDownTime = now;
          m_lastDownLocation = point;
          const auto button = mouseButton(value.button);
          // The buttons field is button × 2 + 1 (left 1, right 3, centre 5); hover and release
          // pass 0.
          postPoint(downType(button), button, sample, point, pressure, button * 2 + 1, true);
        } else if constexpr (std::is_same_v<T, A::Drag>) {
          // A drag without a sample keeps the last smoothed pressure.
          const double pressure = sample ? shapePressure(sample->force) : m_smoothedPressure;
          const auto button = mouseButton(value.button);
          postPoint(dragType(button), button, sample, point, pressure, button * 2 + 1, true);
        } else if constexpr (std::is_same_v<T, A::Up>) {
          const auto now = m_queue.clock().now();
          // A tap is a contact released within 300 ms of its press and less than 4 points from it
          // in a straight line. It only affects the next press's click count.
          m_lastContactWasTap = m_lastDownTime && now - *m_lastDownTime < kTapDuration &&
                                std::hypot(point.x - m_lastDownLocation.x,
                                           point.y - m_lastDownLocation.y) < kTapDistance;
          showCursorIfHidden();
          const auto button = mouseButton(value.button);
          postPoint(upType(button), button, sample, point, 0, 0, true);
          // The next stroke's smoothing starts from zero, not from this stroke's last pressure.
          m_smoothedPressure = 0;
        } else if constexpr (std::is_same_v<T, A::Undo>) {
          m_keys.handleKeyShortcut(shortcuts::undo_shortcut(modifiers::HostOs::Mac));
        }
        // A settle pauses the queue; handlePencil does that.
      },
      action.kind);
}

void InputInjector::nudgeCursor() {
  // With no known cursor location, the nudge happens at the origin.
  const PointD location = m_sink.cursorLocation().value_or(PointD{});
  m_sink.warpCursor(PointD{location.x + 1, location.y});
  m_sink.warpCursor(location);
}

void InputInjector::reannounceProximity() {
  if (!m_pen.inProximity)
    return;
  if (!m_pen.contact)
    m_pen.settlePending = true;
  // Has no sample, so the announcement is made at the last known location.
  perform({PenStateMachine::Action::Proximity{true, m_pen.tool}}, nullptr, m_lastLocation);
}

void InputInjector::reset() {
  // The pen is lifted first, with whatever actions the state machine returns, and only then are
  // keys, gestures and the cursor released.
  for (const auto& action : m_pen.reset())
    perform(action, nullptr, m_lastLocation);
  m_keys.releaseAll();
  m_gestures.reset(m_lastLocation);
  showCursorIfHidden();
}

void InputInjector::handleGesture(const wire::GestureMessage& message,
                                  protocol::Modifiers zoomModifiers, RectD rect) {
  // The last location is used when a coordinate is missing or not finite, or when the mapped point
  // is not finite.
  PointD point = m_lastLocation;
  if (message.x && message.y && std::isfinite(*message.x) && std::isfinite(*message.y)) {
    const PointD mapped = map(*message.x, *message.y, rect);
    if (isFinite(mapped))
      point = mapped;
  }
  switch (message.kind) {
    case wire::GestureKind::Action:
      if (message.action == wire::GestureAction::Undo)
        m_keys.handleKeyShortcut(shortcuts::undo_shortcut(modifiers::HostOs::Mac));
      else if (message.action == wire::GestureAction::Redo)
        m_keys.handleKeyShortcut(
            shortcuts::redo_shortcut(m_appKey, modifiers::HostOs::Mac, m_profile));
      return;
    case wire::GestureKind::TwoFinger: {
      // With no profile, or a profile without a gestures section, delivery and pan stay empty for
      // the router. Fallbacks come from any profile.
      std::optional<std::string_view> delivery, pan;
      std::optional<profile::Fallbacks> fallbacks;
      if (m_profile) {
        if (m_profile->gestures) {
          delivery = m_profile->gestures->delivery;
          pan = m_profile->gestures->pan;
        }
        fallbacks = m_profile->fallbacks;
      }
      const auto outputs = m_gestures.router().handle(message, delivery, pan, fallbacks, m_panScale,
                                                      modifiers::HostOs::Mac);
      m_gestures.post(outputs, m_profile, zoomModifiers, point);
      return;
    }
    case wire::GestureKind::Click:
      gestureClick(message, point);
      return;
    case wire::GestureKind::Scroll:
    case wire::GestureKind::Zoom:
      m_gestures.handleLegacy(message, zoomModifiers, rect, point);
      return;
  }
}

void InputInjector::gestureClick(const wire::GestureMessage& message, PointD point) {
  // A missing button means the left one, and a missing phase means a tap.
  const auto button = message.button.value_or(vocabulary::MouseButton::Left);
  const auto number = mouseButton(button);
  const auto phase = message.phase.value_or(wire::GesturePhase::Tap);
  // A release posts only the up event and leaves the click count alone.
  if (phase == wire::GesturePhase::Up) {
    postClick(upType(number), number, point);
    return;
  }
  if (phase != wire::GesturePhase::Tap && phase != wire::GesturePhase::Down)
    return;
  const auto now = m_queue.clock().now();
  // Needs the same button, less than 400 ms since the last press, and less than 10 points apart in
  // a straight line. The count stops at 3.
  const bool again = m_lastGestureClick && m_lastGestureClick->button == button &&
                     now - m_lastGestureClick->time < kGestureClickInterval &&
                     std::hypot(point.x - m_lastGestureClick->location.x,
                                point.y - m_lastGestureClick->location.y) < kGestureClickDistance;
  m_gestureClickCount = again ? std::min<std::int64_t>(m_gestureClickCount + 1, 3) : 1;
  m_lastGestureClick = GestureClick{now, point, button};
  postClick(downType(number), number, point);
  // A tap posts both halves at once, while a Down waits for a later Up.
  if (phase == wire::GesturePhase::Tap)
    postClick(upType(number), number, point);
}

void InputInjector::postClick(EventType type, std::uint8_t button, PointD point) {
  SyntheticEvent event;
  event.type = type;
  event.source = SourceState::HidSystem;
  event.location = point;
  event.mouseButton = button;
  event.ints.set(field::kClickState, m_gestureClickCount);
  applyModifierFlags(event);
  m_sink.post(event);
  // The click's point becomes the fallback for later gestures and for reset.
  m_lastLocation = point;
}

}  // namespace qel::host::input
