#include <cstdlib>

#include "fallback_steps.hpp"
#include "qel/gestures.hpp"
#include "qel/shortcuts.hpp"

namespace qel::gestures {
namespace {

using Lock = std::scoped_lock<std::mutex>;
using wire::GesturePhase;

// Appends |count| presses of the shortcut for the count's sign; false when that shortcut is
// missing and presses were wanted.
bool append_presses(std::vector<wire::KeyShortcutMessage>& steps, std::int32_t count,
                    const std::optional<profile::Shortcut>& positive,
                    const std::optional<profile::Shortcut>& negative, modifiers::HostOs host) {
  if (count == 0)
    return true;
  const std::optional<profile::Shortcut>& shortcut = count > 0 ? positive : negative;
  if (!shortcut)
    return false;
  const wire::KeyShortcutMessage press = shortcuts::resolve_shortcut(*shortcut, host);
  for (std::int32_t i = 0; i < std::abs(count); ++i)
    steps.push_back(press);
  return true;
}

}  // namespace

void FallbackAccumulator::reset_locked() {
  m_zoom_remainder = 0;
  m_rotation_remainder = 0;
  m_zoom_reported = false;
  m_rotate_reported = false;
}

FallbackOutput FallbackAccumulator::feed(const wire::GestureMessage& message,
                                         const std::optional<profile::Fallbacks>& fallbacks,
                                         modifiers::HostOs host) {
  Lock lock(m_mutex);
  const GesturePhase phase = message.phase.value_or(GesturePhase::Changed);
  FallbackOutput output;
  if (phase == GesturePhase::Began || phase == GesturePhase::Cancelled)
    reset_locked();
  if (phase == GesturePhase::Cancelled)
    return output;

  const profile::Fallbacks none;
  const profile::Fallbacks& f = fallbacks ? *fallbacks : none;
  output.counts.zoom = detail::zoom_steps(
      message.scale.value_or(0), f.zoom_step.value_or(detail::kDefaultZoomStep), m_zoom_remainder);
  output.counts.rotate = detail::rotation_steps(
      message.rotation.value_or(0),
      f.rotate_step_degrees.value_or(detail::kDefaultRotateStepDegrees), m_rotation_remainder);

  const bool zoom_ok =
      append_presses(output.steps, output.counts.zoom, f.zoom_in, f.zoom_out, host);
  const bool rotate_ok =
      append_presses(output.steps, output.counts.rotate, f.rotate_left, f.rotate_right, host);
  if (!zoom_ok && !m_zoom_reported) {
    m_zoom_reported = true;
    output.unavailable.emplace_back(kUnavailableZoom);
  }
  if (!rotate_ok && !m_rotate_reported) {
    m_rotate_reported = true;
    output.unavailable.emplace_back(kUnavailableRotate);
  }
  if (phase != GesturePhase::Began && phase != GesturePhase::Changed)
    reset_locked();
  return output;
}

FallbackCounts FallbackAccumulator::feed_deltas(double scale, double rotation, double zoom_step,
                                                double rotate_step_degrees) {
  Lock lock(m_mutex);
  return FallbackCounts{
      detail::zoom_steps(scale, zoom_step, m_zoom_remainder),
      detail::rotation_steps(rotation, rotate_step_degrees, m_rotation_remainder)};
}

void FallbackAccumulator::reset() {
  Lock lock(m_mutex);
  reset_locked();
}

}  // namespace qel::gestures
