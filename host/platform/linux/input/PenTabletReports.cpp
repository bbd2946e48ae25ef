#include "platform/linux/input/PenTabletReports.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qel::host::linux_input {

namespace {

// Proximity pointer type of the eraser end.
constexpr std::int64_t kPointerEraser = 3;

int clampedRound(double value, int minimum, int maximum) {
  if (!std::isfinite(value))
    return minimum;
  return static_cast<int>(std::lround(std::clamp(value, double(minimum), double(maximum))));
}

// The event's tilt, a fraction of full tilt along each axis with y counted up the screen, as the
// pen's angle from upright in hundredths of a degree along each axis, y counted down the screen
// as evdev counts it.
std::pair<int, int> tiltAngles(double towardsX, double towardsY) {
  if (!std::isfinite(towardsX) || !std::isfinite(towardsY))
    return {0, 0};
  const double upright = std::sqrt(std::max(0.0, 1 - towardsX * towardsX - towardsY * towardsY));
  const auto hundredths = [&](double along) {
    return clampedRound(std::atan2(along, upright) * 18000 / std::numbers::pi, -kPenTiltMaximum,
                        kPenTiltMaximum);
  };
  return {hundredths(towardsX), hundredths(-towardsY)};
}

}  // namespace

PenTabletReports::PenTabletReports(const PenTabletGeometry& geometry)
    : m_maxX(std::max(geometry.widthPixels, 1) * kPenUnitsPerPixel - 1),
      m_maxY(std::max(geometry.heightPixels, 1) * kPenUnitsPerPixel - 1),
      m_screen{static_cast<double>(std::max(geometry.widthPixels, 1)),
               static_cast<double>(std::max(geometry.heightPixels, 1))} {}

void PenTabletReports::setScreenSize(base::SizeD screen) {
  if (screen.width > 0 && screen.height > 0)
    m_screen = screen;
}

bool PenTabletReports::isPenEvent(const platform::SyntheticEvent& event) {
  if (event.type == platform::EventType::TabletProximity)
    return true;
  const auto subtype = event.ints.get(platform::field::kSubtype);
  return subtype == platform::kSubtypeTabletPoint || subtype == platform::kSubtypeTabletProximity;
}

std::span<const input_event> PenTabletReports::translate(const platform::SyntheticEvent& event) {
  m_count = m_reportStart = 0;
  if (event.type == platform::EventType::TabletProximity) {
    const bool eraser = event.ints.get(platform::field::kProximityPointerType) == kPointerEraser;
    if (event.ints.get(platform::field::kProximityEnterProximity) == 1) {
      enter(eraser ? BTN_TOOL_RUBBER : BTN_TOOL_PEN);
      position(event.location);
    } else {
      leave();
    }
    sync();
  } else if (event.ints.get(platform::field::kSubtype) == platform::kSubtypeTabletPoint) {
    // The mouse event that goes with a proximity event says nothing the device does not.
    point(event);
    sync();
  }
  return {m_events.data(), m_count};
}

std::span<const input_event> PenTabletReports::release() {
  m_count = m_reportStart = 0;
  leave();
  sync();
  return {m_events.data(), m_count};
}

void PenTabletReports::enter(std::uint16_t tool) {
  if (m_shown.tool == tool)
    return;  // told again (the front application changed): a tablet has nothing to repeat
  if (m_shown.tool != 0) {
    leave();
    sync();
  }
  toolKey(tool, true);
}

void PenTabletReports::leave() {
  if (m_shown.tool == 0)
    return;
  lift();
  toolKey(m_shown.tool, false);
}

void PenTabletReports::point(const platform::SyntheticEvent& event) {
  // A point with no tool announced still needs one for the device to be read.
  if (m_shown.tool == 0)
    toolKey(BTN_TOOL_PEN, true);
  position(event.location);
  tilt(event);
  switch (event.type) {
    case platform::EventType::LeftDown:
    case platform::EventType::LeftDragged: {
      const double pressure = event.doubles.get(platform::field::kTabletPointPressure).value_or(0);
      const double share = std::isfinite(pressure) ? std::clamp(pressure, 0.0, 1.0) : 0.0;
      axis(ABS_PRESSURE, m_shown.pressure,
           kContactPressure +
               static_cast<int>(std::lround(share * (kPenPressureMaximum - kContactPressure))));
      key(BTN_TOUCH, m_shown.touch, true);
      break;
    }
    case platform::EventType::RightDown:
    case platform::EventType::RightDragged:
      key(BTN_STYLUS2, m_shown.stylus2, true);
      break;
    case platform::EventType::OtherDown:
    case platform::EventType::OtherDragged:
      key(BTN_STYLUS, m_shown.stylus, true);
      break;
    case platform::EventType::LeftUp:
    case platform::EventType::RightUp:
    case platform::EventType::OtherUp:
    case platform::EventType::MouseMoved:
      lift();
      break;
    default:
      break;
  }
}

void PenTabletReports::position(base::PointD location) {
  axis(ABS_X, m_shown.x, clampedRound(location.x / m_screen.width * (m_maxX + 1), 0, m_maxX));
  axis(ABS_Y, m_shown.y, clampedRound(location.y / m_screen.height * (m_maxY + 1), 0, m_maxY));
}

void PenTabletReports::tilt(const platform::SyntheticEvent& event) {
  const auto [x, y] = tiltAngles(event.doubles.get(platform::field::kTabletTiltX).value_or(0),
                                 event.doubles.get(platform::field::kTabletTiltY).value_or(0));
  axis(ABS_TILT_X, m_shown.tiltX, x);
  axis(ABS_TILT_Y, m_shown.tiltY, y);
}

void PenTabletReports::lift() {
  axis(ABS_PRESSURE, m_shown.pressure, 0);
  key(BTN_TOUCH, m_shown.touch, false);
  key(BTN_STYLUS, m_shown.stylus, false);
  key(BTN_STYLUS2, m_shown.stylus2, false);
}

void PenTabletReports::axis(std::uint16_t code, int& shown, int value) {
  if (shown == value)
    return;
  shown = value;
  add(EV_ABS, code, value);
}

void PenTabletReports::key(std::uint16_t code, bool& shown, bool down) {
  if (shown == down)
    return;
  shown = down;
  add(EV_KEY, code, down ? 1 : 0);
}

void PenTabletReports::toolKey(std::uint16_t tool, bool down) {
  m_shown.tool = down ? tool : 0;
  add(EV_KEY, tool, down ? 1 : 0);
}

void PenTabletReports::add(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  if (m_count == m_events.size())
    return;  // cannot happen: no translation adds more than there is room for
  input_event& event = m_events[m_count++];
  event = {};
  event.type = type;
  event.code = code;
  event.value = value;
}

void PenTabletReports::sync() {
  if (m_count == m_reportStart)
    return;
  add(EV_SYN, SYN_REPORT, 0);
  m_reportStart = m_count;
}

}  // namespace qel::host::linux_input
