// Two-finger gestures on both ends of a connection: the tablet's tracker that turns two touch
// points per display frame into twoFinger gesture messages, the host's router that turns those
// messages into what it posts (native magnify and rotate inside a gesture bracket, scrolls, a
// zoom by modifier-and-scroll, a pan by mouse drag, or presses of the profile's fallback
// shortcuts), and the fallback accumulator that counts whole fallback presses for a front end that
// sends them itself.
//
// Each object keeps its state behind one lock of its own, held for the whole of every operation;
// any number of threads may share one. No operation fails, none starts a thread or calls out of
// the core, and none passes a non-finite number on: a frame with a non-finite value is ignored, a
// non-finite delta or product counts as 0, a non-finite pan scale as 1, and a step size that is
// not positive and finite takes its default.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qel/enum_names.hpp"
#include "qel/json.hpp"
#include "qel/json_record.hpp"
#include "qel/modifiers.hpp"
#include "qel/profile.hpp"
#include "qel/vocabulary.hpp"
#include "qel/wire.hpp"

namespace qel::gestures {

// Which trackpad gesture a native bracket is named after: whichever of pinch and turn started
// first.
enum class GestureSeries : std::uint8_t { Zoom, Rotation };
consteval auto wire_names(GestureSeries) {
  return std::to_array<std::string_view>({"zoom", "rotation"});
}

// Which fallback shortcut a press comes from.
enum class FallbackKind : std::uint8_t { ZoomIn, ZoomOut, RotateLeft, RotateRight };
consteval auto wire_names(FallbackKind) {
  return std::to_array<std::string_view>({"zoomIn", "zoomOut", "rotateLeft", "rotateRight"});
}

// What a profile reports it cannot express, once per gesture (notice code "gesture.fallback").
inline constexpr std::string_view kUnavailableZoom = "zoom";
inline constexpr std::string_view kUnavailableRotate = "rotate";

std::string_view gesture_series_name(GestureSeries series);
std::string_view fallback_kind_name(FallbackKind kind);

// The router's outputs; the host performs a list from first to last. Distances are screen points,
// rotations degrees counter-clockwise.
struct GestureBegin {  // opens the trackpad gesture bracket
  GestureSeries series = GestureSeries::Zoom;
  bool operator==(const GestureBegin&) const = default;
};
struct GestureEnd {  // closes it
  GestureSeries series = GestureSeries::Zoom;
  bool operator==(const GestureEnd&) const = default;
};
struct Magnify {  // at the gesture's centroid
  double amount = 0;
  wire::GesturePhase phase = wire::GesturePhase::Changed;
  bool operator==(const Magnify&) const = default;
};
struct Rotate {
  double degrees = 0;
  wire::GesturePhase phase = wire::GesturePhase::Changed;
  bool operator==(const Rotate&) const = default;
};
struct Scroll {  // a phased scroll for the pan
  double dx = 0;
  double dy = 0;
  wire::GesturePhase phase = wire::GesturePhase::Changed;
  bool operator==(const Scroll&) const = default;
};
struct ZoomScroll {  // zoom as modifier plus scroll by dy pixels
  double dy = 0;
  wire::GesturePhase phase = wire::GesturePhase::Changed;
  bool operator==(const ZoomScroll&) const = default;
};
// The pan as a mouse drag: began presses (the middle button, or Space and then the left button)
// at the centroid and moves, changed moves, ended and cancelled release what began pressed.
struct PanDrag {
  vocabulary::PanDelivery via = vocabulary::PanDelivery::MiddleDrag;
  double dx = 0;
  double dy = 0;
  wire::GesturePhase phase = wire::GesturePhase::Changed;
  bool operator==(const PanDrag&) const = default;
};
struct Shortcut {  // a fallback shortcut, already literal for the host
  FallbackKind kind = FallbackKind::ZoomIn;
  wire::KeyShortcutMessage message;
  bool operator==(const Shortcut&) const = default;
};
struct FallbackUnavailable {  // kUnavailableZoom or kUnavailableRotate
  std::string kind;
  bool operator==(const FallbackUnavailable&) const = default;
};
using TwoFingerOutput = std::variant<GestureBegin, GestureEnd, Magnify, Rotate, Scroll, ZoomScroll,
                                     PanDrag, Shortcut, FallbackUnavailable>;

// Whole fallback steps of one message, each -3...3. zoom > 0: zoomIn presses, < 0: zoomOut;
// rotate > 0: rotateLeft presses (counter-clockwise), < 0: rotateRight.
struct FallbackCounts {
  std::int32_t zoom = 0;
  std::int32_t rotate = 0;
  bool operator==(const FallbackCounts&) const = default;
};

constexpr auto record_description(std::type_identity<FallbackCounts>) {
  return json::describe<FallbackCounts>("FallbackCounts",
                                        json::member<&FallbackCounts::zoom>("zoom"),
                                        json::member<&FallbackCounts::rotate>("rotate"));
}

struct FallbackOutput {
  FallbackCounts counts;                        // as counted, also when a shortcut is missing
  std::vector<wire::KeyShortcutMessage> steps;  // zoom presses first, then rotation presses
  std::vector<std::string> unavailable;         // "zoom" and/or "rotate", once per gesture
  bool operator==(const FallbackOutput&) const = default;
};

constexpr auto record_description(std::type_identity<FallbackOutput>) {
  using R = FallbackOutput;
  return json::describe<R>("FallbackOutput", json::member<&R::counts>("counts"),
                           json::member<&R::steps>("steps"),
                           json::member<&R::unavailable>("unavailable"));
}

// Tablet side: two touch points per frame into twoFinger messages. Positions are normalised to
// the content rectangle; width and height are its size in unzoomed view points, so pans come out
// in tablet view points even while the tablet's own view is zoomed.
class TwoFingerTracker {
 public:
  TwoFingerTracker() = default;
  TwoFingerTracker(const TwoFingerTracker&) = delete;
  TwoFingerTracker& operator=(const TwoFingerTracker&) = delete;

  // One frame: began for the first frame of a gesture, changed for a later frame that moved,
  // nothing otherwise. A frame with a non-finite value or an empty size is ignored; a size change
  // starts a new baseline without a message; points listed in the other order are matched back.
  std::optional<wire::GestureMessage> touches(double x1, double y1, double x2, double y2,
                                              double width, double height);
  // The fingers lifted (ended) or the system took the touches (cancelled): a bare message when a
  // gesture was in progress, nothing when idle.
  std::optional<wire::GestureMessage> end();
  std::optional<wire::GestureMessage> cancel();
  bool is_active() const;

 private:
  struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
  };
  struct Baseline {
    Point first;
    Point second;
    double width = 0;
    double height = 0;
  };

  std::optional<wire::GestureMessage> close(wire::GesturePhase phase);

  mutable std::mutex m_mutex;
  std::optional<Baseline> m_baseline;
};

// For a front end that presses fallback shortcuts itself: one twoFinger message at a time with the
// front application's fallbacks. The remainders live within one gesture.
class FallbackAccumulator {
 public:
  FallbackAccumulator() = default;
  FallbackAccumulator(const FallbackAccumulator&) = delete;
  FallbackAccumulator& operator=(const FallbackAccumulator&) = delete;

  // began resets first, ended (and tap, down, up) resets after, cancelled resets and presses
  // nothing; changed or no phase keeps the remainders.
  FallbackOutput feed(const wire::GestureMessage& message,
                      const std::optional<profile::Fallbacks>& fallbacks, modifiers::HostOs host);
  // Adds one message's deltas to the remainders and answers the whole steps to press now.
  FallbackCounts feed_deltas(double scale, double rotation, double zoom_step,
                             double rotate_step_degrees);
  // Drops both remainders and what was reported unavailable.
  void reset();

 private:
  void reset_locked();

  std::mutex m_mutex;
  double m_zoom_remainder = 0;
  double m_rotation_remainder = 0;
  bool m_zoom_reported = false;
  bool m_rotate_reported = false;
};

// Host side: one per connection. Call finish on disconnect and when the front application changes
// in the middle of a gesture, so that nothing stays pressed or open.
class TwoFingerRouter {
 public:
  TwoFingerRouter() = default;
  TwoFingerRouter(const TwoFingerRouter&) = delete;
  TwoFingerRouter& operator=(const TwoFingerRouter&) = delete;

  // `delivery` and `pan` are the profile's gestures.delivery and gestures.pan ("shortcuts" and
  // "scroll" deliveries, "middleDrag" and "spaceDrag" pans; anything else is native delivery and
  // scroll pan); `pan_scale` is screen points per tablet point. began first ends whatever is in
  // flight as cancelled; ended (and tap, down, up) ends the gesture after routing; cancelled only
  // ends it.
  std::vector<TwoFingerOutput> handle(const wire::GestureMessage& message,
                                      std::optional<std::string_view> delivery,
                                      std::optional<std::string_view> pan,
                                      const std::optional<profile::Fallbacks>& fallbacks,
                                      double pan_scale, modifiers::HostOs host);
  // Ends whatever is in flight with `phase` (ended or cancelled): each sequence that was started
  // gets one closing output, then the router is as new.
  std::vector<TwoFingerOutput> finish(wire::GesturePhase phase);

 private:
  void finish_locked(wire::GesturePhase phase, std::vector<TwoFingerOutput>& out);
  void route_locked(const wire::GestureMessage& message, std::optional<std::string_view> delivery,
                    std::optional<std::string_view> pan,
                    const std::optional<profile::Fallbacks>& fallbacks, double pan_scale,
                    modifiers::HostOs host, std::vector<TwoFingerOutput>& out);
  void route_native(double scale, double rotation, std::vector<TwoFingerOutput>& out);
  void route_shortcuts(double scale, double rotation,
                       const std::optional<profile::Fallbacks>& fallbacks, modifiers::HostOs host,
                       std::vector<TwoFingerOutput>& out);
  // A zoom scroll holds a modifier and a fallback press is a key: neither may land in the middle
  // of a mouse drag. Called before the first of them in a message, which is also before every
  // other output of the message's pinch and turn, so the drag ends first; a later pan in the
  // same gesture gathers afresh.
  void interrupt_pan(std::vector<TwoFingerOutput>& out);
  void zoom_scroll(double scale, std::vector<TwoFingerOutput>& out);
  void report_unavailable(std::string_view kind, std::vector<TwoFingerOutput>& out);
  void route_pan(const wire::GestureMessage& message, std::optional<std::string_view> pan,
                 double pan_scale, std::vector<TwoFingerOutput>& out);

  std::mutex m_mutex;
  bool m_zoom_reported = false;
  bool m_rotate_reported = false;
  double m_pan_gathered_x = 0;
  double m_pan_gathered_y = 0;
  double m_rotation_lead = 0;
  double m_zoom_remainder = 0;
  double m_rotation_remainder = 0;
  bool m_magnifying = false;
  bool m_rotating = false;
  bool m_scrolling = false;
  bool m_zoom_scrolling = false;
  std::optional<GestureSeries> m_bracket;
  std::optional<vocabulary::PanDelivery> m_pan_drag;
};

// {"gestureBegin": series}, {"magnify": amount, "phase"}, {"panDrag": [dx, dy], "phase", "via"},
// {"message", "shortcut": kind}, ... one member named after the output.
json::Value to_value(const TwoFingerOutput& output);
json::Value to_value(const std::vector<TwoFingerOutput>& outputs);
// {"rotate", "zoom"}.
json::Value to_value(const FallbackCounts& counts);
// {"counts", "steps", "unavailable"}.
json::Value to_value(const FallbackOutput& output);

}  // namespace qel::gestures
