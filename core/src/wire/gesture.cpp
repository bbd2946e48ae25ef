#include "qel/wire.hpp"
#include "wire/messages_common.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace qel::wire {
namespace {

// Validation texts name kinds and phases as their variants: "TwoFinger", "Began".
std::string variant_name(std::string_view wire_name) {
  std::string out(wire_name);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 32);
  return out;
}

// Shortest digits that read back as the same value, never in exponent notation, no fraction
// for an integral value: 1.5, 2, -0.25, 100000000000000000000, NaN, inf, -inf.
std::string plain_number(double d) {
  if (std::isnan(d))
    return "NaN";
  if (std::isinf(d))
    return d < 0 ? "-inf" : "inf";
  // The longest fixed form, the smallest subnormal, is under 330 characters.
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, result.ptr);
}

StreamInputError invalid(std::string detail) {
  return StreamInputError::invalid_message(std::move(detail));
}

bool in_unit_range(double v) {
  return 0 <= v && v <= 1;
}  // NaN is outside

StreamInputError outside(std::string_view name, double value) {
  return invalid("gesture " + std::string(name) + " " + plain_number(value) + " is outside 0...1");
}

StreamInputError phase_not_valid(GestureKind kind, GesturePhase phase) {
  return invalid("phase " + variant_name(gesture_phase_name(phase)) + " is not valid for a " +
                 variant_name(gesture_kind_name(kind)) + " gesture");
}

// The phase check of the kinds whose phase is required.
std::optional<StreamInputError> check_required_phase(const GestureMessage& message,
                                                     std::initializer_list<GesturePhase> allowed) {
  if (!message.phase) {
    return invalid(variant_name(gesture_kind_name(message.kind)) + " gesture needs a phase");
  }
  for (GesturePhase phase : allowed) {
    if (*message.phase == phase)
      return std::nullopt;
  }
  return phase_not_valid(message.kind, *message.phase);
}

// x and y, when present, inside 0...1.
std::optional<StreamInputError> check_optional_position(const GestureMessage& message) {
  if (message.x && !in_unit_range(*message.x))
    return outside("x", *message.x);
  if (message.y && !in_unit_range(*message.y))
    return outside("y", *message.y);
  return std::nullopt;
}

std::optional<StreamInputError> check_kind(const GestureMessage& message) {
  using P = GesturePhase;
  switch (message.kind) {
    case GestureKind::Scroll:
    case GestureKind::Zoom:
      if (message.phase && *message.phase != P::Began && *message.phase != P::Changed &&
          *message.phase != P::Ended) {
        return phase_not_valid(message.kind, *message.phase);
      }
      return check_optional_position(message);
    case GestureKind::Action:
      if (!message.action)
        return invalid("action gesture needs an action");
      return std::nullopt;
    case GestureKind::TwoFinger:
      if (auto bad = check_required_phase(message, {P::Began, P::Changed, P::Ended, P::Cancelled}))
        return bad;
      if (auto bad = check_optional_position(message))
        return bad;
      if (message.contacts) {
        if (message.contacts->size() != 4) {
          return invalid("twoFinger contacts has " + std::to_string(message.contacts->size()) +
                         " values, not 4");
        }
        for (double value : *message.contacts) {
          if (!in_unit_range(value))
            return outside("contact", value);
        }
      }
      return std::nullopt;
    case GestureKind::Click:
      if (auto bad = check_required_phase(message, {P::Tap, P::Down, P::Up}))
        return bad;
      if (!message.button)
        return invalid("click gesture needs a button");
      if (!message.x)
        return invalid("gesture needs x");
      if (!in_unit_range(*message.x))
        return outside("x", *message.x);
      if (!message.y)
        return invalid("gesture needs y");
      if (!in_unit_range(*message.y))
        return outside("y", *message.y);
      return std::nullopt;
  }
  // A kind cast from an integer outside the enumeration.
  return invalid("gesture kind " + std::to_string(static_cast<int>(message.kind)) +
                 " is not known");
}

}  // namespace

json::Result<GestureMessage> read_gesture_message(json::Value&& value) {
  return json::read_described<GestureMessage>(std::move(value));
}

Expected<void> validate_gesture(const GestureMessage& message) {
  const std::pair<std::string_view, const std::optional<double>*> deltas[] = {
      {"scale", &message.scale}, {"rotation", &message.rotation}, {"dx", &message.dx},
      {"dy", &message.dy},       {"delta", &message.delta},
  };
  for (const auto& [name, value] : deltas) {
    if (*value && !std::isfinite(**value)) {
      return std::unexpected(invalid("gesture " + std::string(name) + " is not finite"));
    }
  }
  if (auto bad = check_kind(message))
    return std::unexpected(std::move(*bad));
  return {};
}

Expected<GestureMessage> decode_gesture(std::string_view text) {
  return detail::decode_message<GestureMessage>(text, validate_gesture);
}

std::string encode_gesture(const GestureMessage& message) {
  return json::text_of_described(message);
}

json::Value to_value(const GestureMessage& message) {
  return json::value_of_described(message);
}

}  // namespace qel::wire
