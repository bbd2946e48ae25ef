// The effective settings of a profile. A name this version does not know counts as absent, so a
// profile from a newer client still behaves sensibly; the name itself stays in the profile.
#include <cmath>

#include "qel/profile.hpp"
#include "qel/vocabulary.hpp"

namespace qel::profile {
namespace {

// The member when it names a value of `E` exactly, else the name of `fallback`.
template <NamedEnum E>
std::string known_or(const std::optional<std::string>& member, E fallback) {
  if (member && enum_from_name<E>(*member))
    return *member;
  return std::string(enum_name(fallback));
}

// A step must be a positive finite number (subnormals included); zero, negative zero, negatives,
// infinities and NaN fall back.
double positive_or(const std::optional<double>& member, double fallback) {
  if (member && std::isfinite(*member) && *member > 0.0)
    return *member;
  return fallback;
}

}  // namespace

ProfileDefaults profile_defaults(const Profile& profile) {
  ProfileDefaults defaults;
  if (const auto& gestures = profile.gestures) {
    defaults.delivery = known_or(gestures->delivery, vocabulary::GestureDelivery::Native);
    defaults.pan = known_or(gestures->pan, vocabulary::PanDelivery::Scroll);
    defaults.two_finger = known_or(gestures->two_finger, vocabulary::TwoFingerMode::SendToApp);
    defaults.view_zoom_locked = gestures->view_zoom_locked.value_or(false);
  }
  if (const auto& pen = profile.pen) {
    defaults.follow_system = pen->follow_system.value_or(true);
    defaults.undo_cancelled_strokes = pen->undo_cancelled_strokes.value_or(true);
    defaults.barrel_roll_rotates_brush = pen->barrel_roll_rotates_brush.value_or(true);
    defaults.buttons_while_hovering = pen->buttons_while_hovering.value_or(true);
  }
  if (const auto& fallbacks = profile.fallbacks) {
    defaults.rotate_step_degrees = positive_or(fallbacks->rotate_step_degrees, 15.0);
    defaults.zoom_step = positive_or(fallbacks->zoom_step, 0.25);
  }
  return defaults;
}

json::Value to_value(const ProfileDefaults& defaults) {
  return json::value_of_described(defaults);
}

}  // namespace qel::profile
