#include "qel/wire.hpp"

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

void write_float_member(json::Writer& writer, std::string_view name,
                        const std::optional<double>& value) {
  if (!value)
    return;
  writer.key(name);
  writer.record_float(*value);
}

void float_member_value(json::Object& object, std::string_view name,
                        const std::optional<double>& value) {
  if (value)
    object.emplace(name, json::record_float_value(*value));
}

}  // namespace

json::Result<GestureMessage> read_gesture_message(json::Value&& value) {
  using json::Presence;
  using json::Strict;
  constexpr auto kFloat = &Strict::read_optional<&Strict::read_f64>;
  GestureMessage m;
  const json::Field fields[] = {
      json::field<&json::read_enum<GestureKind>>("kind", m.kind),
      json::field<&Strict::read_optional<&json::read_enum<GesturePhase>>>("phase", m.phase,
                                                               Presence::Optional),
      json::field<kFloat>("scale", m.scale, Presence::Optional),
      json::field<kFloat>("rotation", m.rotation, Presence::Optional),
      json::field<kFloat>("dx", m.dx, Presence::Optional),
      json::field<kFloat>("dy", m.dy, Presence::Optional),
      json::field<kFloat>("delta", m.delta, Presence::Optional),
      json::field<kFloat>("x", m.x, Presence::Optional),
      json::field<kFloat>("y", m.y, Presence::Optional),
      json::field<&Strict::read_optional<&json::read_number_list_strict>>("contacts", m.contacts,
                                                                          Presence::Optional),
      json::field<&Strict::read_optional<&json::read_enum<GestureAction>>>("action", m.action,
                                                                Presence::Optional),
      json::field<&Strict::read_optional<&json::read_enum<vocabulary::MouseButton>>>("button", m.button,
                                                                          Presence::Optional),
  };
  auto read =
      Strict::read_record(std::move(value), "GestureMessage", json::UnknownMembers::Ignore, fields);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return m;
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
  auto message = json::decode_strict<&read_gesture_message>(text);
  if (!message) {
    return std::unexpected(StreamInputError::from_message_json_error(std::move(message.error())));
  }
  if (auto valid = validate_gesture(*message); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return std::move(*message);
}

std::string encode_gesture(const GestureMessage& message) {
  json::Writer writer;
  writer.begin_object();
  writer.key("kind");
  writer.string(gesture_kind_name(message.kind));
  if (message.phase) {
    writer.key("phase");
    writer.string(gesture_phase_name(*message.phase));
  }
  write_float_member(writer, "scale", message.scale);
  write_float_member(writer, "rotation", message.rotation);
  write_float_member(writer, "dx", message.dx);
  write_float_member(writer, "dy", message.dy);
  write_float_member(writer, "delta", message.delta);
  write_float_member(writer, "x", message.x);
  write_float_member(writer, "y", message.y);
  if (message.contacts) {
    writer.key("contacts");
    writer.begin_array();
    for (double value : *message.contacts)
      writer.record_float(value);
    writer.end_array();
  }
  if (message.action) {
    writer.key("action");
    writer.string(gesture_action_name(*message.action));
  }
  if (message.button) {
    writer.key("button");
    writer.string(vocabulary::mouse_button_name(*message.button));
  }
  writer.end_object();
  return std::move(writer).text();
}

json::Value to_value(const GestureMessage& message) {
  json::Object object;
  object.emplace("kind", gesture_kind_name(message.kind));
  if (message.phase)
    object.emplace("phase", gesture_phase_name(*message.phase));
  float_member_value(object, "scale", message.scale);
  float_member_value(object, "rotation", message.rotation);
  float_member_value(object, "dx", message.dx);
  float_member_value(object, "dy", message.dy);
  float_member_value(object, "delta", message.delta);
  float_member_value(object, "x", message.x);
  float_member_value(object, "y", message.y);
  if (message.contacts) {
    json::Array contacts;
    contacts.reserve(message.contacts->size());
    for (double value : *message.contacts)
      contacts.push_back(json::record_float_value(value));
    object.emplace("contacts", std::move(contacts));
  }
  if (message.action)
    object.emplace("action", gesture_action_name(*message.action));
  if (message.button)
    object.emplace("button", vocabulary::mouse_button_name(*message.button));
  return json::Value(std::move(object));
}

}  // namespace qel::wire
