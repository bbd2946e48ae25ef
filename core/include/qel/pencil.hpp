// The pen as the tablet sends it: batches of samples in one binary packet (message type 0x20),
// little-endian, decoded strictly. Both directions are pure functions; nothing survives from one
// packet to the next. Every function may run on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qel/enum_names.hpp"
#include "qel/error.hpp"
#include "qel/json_record.hpp"

namespace qel::pencil {

// The enumerations travel as their number (the declaration order) in the packet and as their
// wire name in JSON.
enum class PencilPhase : std::uint8_t {
  Hover,      // above the surface, or a plain cursor move
  Down,       // contact begins
  Moved,      // contact moves
  Up,         // contact ends
  HoverExit,  // the pen left proximity
  Cancel,     // a palm or a system cancel; only towards a host that advertised "penV2"
};
consteval auto wire_names(PencilPhase) {
  return std::to_array<std::string_view>({"hover", "down", "moved", "up", "hoverExit", "cancel"});
}

enum class PointerKind : std::uint8_t { Pen, Eraser, Finger };
consteval auto wire_names(PointerKind) {
  return std::to_array<std::string_view>({"pen", "eraser", "finger"});
}

// Which mouse button a stroke stands for.
enum class StrokeButton : std::uint8_t { Left, Right, Middle };
consteval auto wire_names(StrokeButton) {
  return std::to_array<std::string_view>({"left", "right", "middle"});
}

// Name operations answer the wire name (empty only for a value cast from an integer outside the
// enumeration); from-name operations answer the value whose wire name equals `name` exactly, or
// none. `json::read_enum<E>` reads them strictly.
constexpr std::string_view pencil_phase_name(PencilPhase value) noexcept {
  return enum_name(value);
}
constexpr std::optional<PencilPhase> pencil_phase_from_name(std::string_view name) noexcept {
  return enum_from_name<PencilPhase>(name);
}

constexpr std::string_view pointer_kind_name(PointerKind value) noexcept {
  return enum_name(value);
}
constexpr std::optional<PointerKind> pointer_kind_from_name(std::string_view name) noexcept {
  return enum_from_name<PointerKind>(name);
}

constexpr std::string_view stroke_button_name(StrokeButton value) noexcept {
  return enum_name(value);
}
constexpr std::optional<StrokeButton> stroke_button_from_name(std::string_view name) noexcept {
  return enum_from_name<StrokeButton>(name);
}

// One sample. Positions are normalised 0 to 1 within the streamed content; the ranges are the
// sender's conventions, the codec only insists on finite numbers.
struct PencilSample {
  PencilPhase phase = PencilPhase::Hover;
  PointerKind kind = PointerKind::Pen;
  StrokeButton button = StrokeButton::Left;
  float x = 0;           // JSON "x"
  float y = 0;           // JSON "y"
  float force = 0;       // 0 to 1 of the maximum force, before the pressure curve
  float altitude = 0;    // radians; pi/2 is perpendicular to the surface
  float azimuth = 0;     // radians in content space
  float roll = 0;        // radians of barrel roll
  float hover_z = 0;     // JSON "hoverZ": 0 to 1 above the screen while hovering
  double timestamp = 0;  // seconds

  bool operator==(const PencilSample&) const = default;
};

// Bytes of one sample and of the count in front of them.
inline constexpr std::size_t kPencilSampleBytes = 39;
inline constexpr std::size_t kMaxPencilSamples = 255;

// `bytes` is the packet body after the type byte; `pen_v2` whether the host advertised "penV2".
// Answers the samples in packet order, or InvalidBinary for the first fault; never a partial list.
Expected<std::vector<PencilSample>> decode_pencil_packet(std::span<const std::uint8_t> bytes,
                                                         bool pen_v2);
// The packet body (1 + 39 N bytes), or InvalidBinary: more than 255 samples, a cancel towards a
// host without "penV2" (callers send Up there instead), or a number that is not finite.
Expected<std::vector<std::uint8_t>> encode_pencil_packet(std::span<const PencilSample> samples,
                                                         bool pen_v2);

// A sample's JSON object: all eleven members required, unknown ones skipped, the seven 32-bit
// members rounded to the nearest float (an infinity when too large); every number of the value
// form stays a float (1 is 1.0), a 32-bit member widened exactly, a value that is not finite as
// null. The finiteness and cancel checks come with encoding, not here.
constexpr auto record_description(std::type_identity<PencilSample>) {
  using S = PencilSample;
  using json::Number;
  using json::Presence;
  constexpr auto kFloat = json::Default::Write;
  return json::describe<S>(
      "PencilSample", json::member<&S::phase>("phase"), json::member<&S::kind>("kind"),
      json::member<&S::button>("button"),
      json::member<&S::x>("x", Presence::Required, kFloat, Number::Float),
      json::member<&S::y>("y", Presence::Required, kFloat, Number::Float),
      json::member<&S::force>("force", Presence::Required, kFloat, Number::Float),
      json::member<&S::altitude>("altitude", Presence::Required, kFloat, Number::Float),
      json::member<&S::azimuth>("azimuth", Presence::Required, kFloat, Number::Float),
      json::member<&S::roll>("roll", Presence::Required, kFloat, Number::Float),
      json::member<&S::hover_z>("hoverZ", Presence::Required, kFloat, Number::Float),
      json::member<&S::timestamp>("timestamp", Presence::Required, kFloat, Number::Float));
}

json::Result<PencilSample> read_pencil_sample(json::Value&& value);
// A JSON array of samples, read element by element; the first bad one fails the list.
json::Result<std::vector<PencilSample>> read_pencil_samples(json::Value&& value);
json::Value to_value(const PencilSample& sample);
// The samples as a JSON array of their value forms.
json::Value to_value(std::span<const PencilSample> samples);

}  // namespace qel::pencil
