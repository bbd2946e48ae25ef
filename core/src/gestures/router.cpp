#include <cmath>
#include <cstdlib>

#include "fallback_steps.hpp"
#include "qel/gestures.hpp"
#include "qel/shortcuts.hpp"

namespace qel::gestures {
namespace {

using Lock = std::scoped_lock<std::mutex>;
using vocabulary::PanDelivery;
using wire::GesturePhase;

// A native turn starts only after this many degrees, so that a pinch does not rotate the canvas
// by accident.
constexpr double kRotationStartDegrees = 3;
// A pan drag starts only after about 4 screen points, so that a pinch does not press a button.
constexpr double kPanDragStartPoints = 3.999999999;
// Pixels of modifier-and-scroll per unit of magnification change.
constexpr double kZoomScrollPerScale = 300;

enum class Delivery : std::uint8_t { Native, Shortcuts, Scroll };

Delivery delivery_of(std::optional<std::string_view> word) {
  if (word == vocabulary::gesture_delivery_name(vocabulary::GestureDelivery::Shortcuts))
    return Delivery::Shortcuts;
  if (word == vocabulary::gesture_delivery_name(vocabulary::GestureDelivery::Scroll))
    return Delivery::Scroll;
  return Delivery::Native;
}

double finite_or(std::optional<double> value, double fallback) {
  return value && std::isfinite(*value) ? *value : fallback;
}

double finite_or_zero(double value) {
  return std::isfinite(value) ? value : 0;
}

GesturePhase starting(bool already) {
  return already ? GesturePhase::Changed : GesturePhase::Began;
}

}  // namespace

std::vector<TwoFingerOutput> TwoFingerRouter::handle(
    const wire::GestureMessage& message, std::optional<std::string_view> delivery,
    std::optional<std::string_view> pan, const std::optional<profile::Fallbacks>& fallbacks,
    double pan_scale, modifiers::HostOs host) {
  Lock lock(m_mutex);
  std::vector<TwoFingerOutput> out;
  // A message under way answers a few outputs (a magnify, a rotate, a scroll); one allocation.
  out.reserve(4);
  switch (message.phase.value_or(GesturePhase::Changed)) {
    case GesturePhase::Began:
      finish_locked(GesturePhase::Cancelled, out);
      route_locked(message, delivery, pan, fallbacks, pan_scale, host, out);
      break;
    case GesturePhase::Changed:
      route_locked(message, delivery, pan, fallbacks, pan_scale, host, out);
      break;
    case GesturePhase::Ended:
    case GesturePhase::Tap:
    case GesturePhase::Down:
    case GesturePhase::Up:
      route_locked(message, delivery, pan, fallbacks, pan_scale, host, out);
      finish_locked(GesturePhase::Ended, out);
      break;
    case GesturePhase::Cancelled:
      finish_locked(GesturePhase::Cancelled, out);
      break;
  }
  return out;
}

std::vector<TwoFingerOutput> TwoFingerRouter::finish(GesturePhase phase) {
  Lock lock(m_mutex);
  std::vector<TwoFingerOutput> out;
  finish_locked(phase, out);
  return out;
}

void TwoFingerRouter::finish_locked(GesturePhase phase, std::vector<TwoFingerOutput>& out) {
  if (m_magnifying)
    out.emplace_back(Magnify{0, phase});
  if (m_rotating)
    out.emplace_back(Rotate{0, phase});
  if (m_bracket)
    out.emplace_back(GestureEnd{*m_bracket});
  if (m_scrolling)
    out.emplace_back(Scroll{0, 0, phase});
  if (m_zoom_scrolling)
    out.emplace_back(ZoomScroll{0, phase});
  if (m_pan_drag)
    out.emplace_back(PanDrag{*m_pan_drag, 0, 0, phase});
  m_zoom_reported = false;
  m_rotate_reported = false;
  m_pan_gathered_x = 0;
  m_pan_gathered_y = 0;
  m_rotation_lead = 0;
  m_zoom_remainder = 0;
  m_rotation_remainder = 0;
  m_magnifying = false;
  m_rotating = false;
  m_scrolling = false;
  m_zoom_scrolling = false;
  m_bracket.reset();
  m_pan_drag.reset();
}

void TwoFingerRouter::route_locked(const wire::GestureMessage& message,
                                   std::optional<std::string_view> delivery,
                                   std::optional<std::string_view> pan,
                                   const std::optional<profile::Fallbacks>& fallbacks,
                                   double pan_scale, modifiers::HostOs host,
                                   std::vector<TwoFingerOutput>& out) {
  const double scale = finite_or(message.scale, 0);
  const double rotation = finite_or(message.rotation, 0);
  switch (delivery_of(delivery)) {
    case Delivery::Native:
      route_native(scale, rotation, out);
      break;
    case Delivery::Shortcuts:
      route_shortcuts(scale, rotation, fallbacks, host, out);
      break;
    case Delivery::Scroll:
      if (scale != 0)
        zoom_scroll(scale, out);
      break;
  }
  route_pan(message, pan, pan_scale, out);
}

void TwoFingerRouter::route_native(double scale, double rotation,
                                   std::vector<TwoFingerOutput>& out) {
  if (scale != 0) {
    if (!m_magnifying) {
      if (!m_bracket) {
        m_bracket = GestureSeries::Zoom;
        out.emplace_back(GestureBegin{GestureSeries::Zoom});
      }
      out.emplace_back(Magnify{0, GesturePhase::Began});
      m_magnifying = true;
    }
    out.emplace_back(Magnify{scale, GesturePhase::Changed});
  }
  if (rotation != 0) {
    if (m_rotating) {
      out.emplace_back(Rotate{rotation, GesturePhase::Changed});
      return;
    }
    m_rotation_lead = finite_or_zero(m_rotation_lead + rotation);
    if (std::fabs(m_rotation_lead) < kRotationStartDegrees)
      return;
    if (!m_bracket) {
      m_bracket = GestureSeries::Rotation;
      out.emplace_back(GestureBegin{GestureSeries::Rotation});
    }
    out.emplace_back(Rotate{0, GesturePhase::Began});
    out.emplace_back(Rotate{m_rotation_lead, GesturePhase::Changed});
    m_rotating = true;
    m_rotation_lead = 0;
  }
}

void TwoFingerRouter::route_shortcuts(double scale, double rotation,
                                      const std::optional<profile::Fallbacks>& fallbacks,
                                      modifiers::HostOs host, std::vector<TwoFingerOutput>& out) {
  const auto presses = [&](std::int32_t count, FallbackKind positive_kind,
                           const profile::Shortcut& positive, FallbackKind negative_kind,
                           const profile::Shortcut& negative) {
    interrupt_pan(out);
    const bool forward = count > 0;
    const wire::KeyShortcutMessage press =
        shortcuts::resolve_shortcut(forward ? positive : negative, host);
    for (std::int32_t i = 0; i < std::abs(count); ++i)
      out.emplace_back(Shortcut{forward ? positive_kind : negative_kind, press});
  };
  if (scale != 0) {
    if (!fallbacks || !fallbacks->zoom_in || !fallbacks->zoom_out) {
      // The pinch still zooms, as modifier-and-scroll.
      interrupt_pan(out);
      report_unavailable(kUnavailableZoom, out);
      zoom_scroll(scale, out);
    } else {
      const std::int32_t count = detail::zoom_steps(
          scale, fallbacks->zoom_step.value_or(detail::kDefaultZoomStep), m_zoom_remainder);
      if (count != 0)
        presses(count, FallbackKind::ZoomIn, *fallbacks->zoom_in, FallbackKind::ZoomOut,
                *fallbacks->zoom_out);
    }
  }
  if (rotation != 0) {
    if (!fallbacks || !fallbacks->rotate_left || !fallbacks->rotate_right) {
      report_unavailable(kUnavailableRotate, out);
    } else {
      const std::int32_t count = detail::rotation_steps(
          rotation, fallbacks->rotate_step_degrees.value_or(detail::kDefaultRotateStepDegrees),
          m_rotation_remainder);
      if (count != 0)
        presses(count, FallbackKind::RotateLeft, *fallbacks->rotate_left, FallbackKind::RotateRight,
                *fallbacks->rotate_right);
    }
  }
}

void TwoFingerRouter::interrupt_pan(std::vector<TwoFingerOutput>& out) {
  if (m_pan_drag) {
    out.emplace_back(PanDrag{*m_pan_drag, 0, 0, GesturePhase::Ended});
    m_pan_drag.reset();
  }
  m_pan_gathered_x = 0;
  m_pan_gathered_y = 0;
}

void TwoFingerRouter::zoom_scroll(double scale, std::vector<TwoFingerOutput>& out) {
  interrupt_pan(out);
  out.emplace_back(
      ZoomScroll{finite_or_zero(scale * kZoomScrollPerScale), starting(m_zoom_scrolling)});
  m_zoom_scrolling = true;
}

void TwoFingerRouter::report_unavailable(std::string_view kind, std::vector<TwoFingerOutput>& out) {
  bool& reported = kind == kUnavailableZoom ? m_zoom_reported : m_rotate_reported;
  if (reported)
    return;
  reported = true;
  out.emplace_back(FallbackUnavailable{std::string(kind)});
}

void TwoFingerRouter::route_pan(const wire::GestureMessage& message,
                                std::optional<std::string_view> pan, double pan_scale,
                                std::vector<TwoFingerOutput>& out) {
  const double factor = std::isfinite(pan_scale) ? pan_scale : 1;
  const double dx = finite_or_zero(finite_or(message.dx, 0) * factor);
  const double dy = finite_or_zero(finite_or(message.dy, 0) * factor);
  if (dx == 0 && dy == 0)
    return;
  const auto mode = pan ? vocabulary::pan_delivery_from_name(*pan) : std::nullopt;
  if (!mode || *mode == PanDelivery::Scroll) {
    out.emplace_back(Scroll{dx, dy, starting(m_scrolling)});
    m_scrolling = true;
    return;
  }
  if (m_pan_drag) {
    out.emplace_back(PanDrag{*m_pan_drag, dx, dy, GesturePhase::Changed});
    return;
  }
  m_pan_gathered_x = finite_or_zero(m_pan_gathered_x + dx);
  m_pan_gathered_y = finite_or_zero(m_pan_gathered_y + dy);
  if (std::hypot(m_pan_gathered_x, m_pan_gathered_y) < kPanDragStartPoints)
    return;
  m_pan_drag = *mode;
  out.emplace_back(PanDrag{*mode, m_pan_gathered_x, m_pan_gathered_y, GesturePhase::Began});
  m_pan_gathered_x = 0;
  m_pan_gathered_y = 0;
}

}  // namespace qel::gestures
