#include <cmath>
#include <type_traits>
#include <utility>

#include "qel/gestures.hpp"

namespace qel::gestures {
namespace {

// Router numbers stay floats in JSON ("1.0"); they are always finite, but null is what a
// non-finite number would be written as.
json::Value number(double d) {
  return std::isfinite(d) ? json::Value::floating(d) : json::Value();
}

json::Value pair(double dx, double dy) {
  return json::Value(json::Array{number(dx), number(dy)});
}

json::Value phase(wire::GesturePhase p) {
  return json::Value(wire::gesture_phase_name(p));
}

}  // namespace

std::string_view gesture_series_name(GestureSeries series) {
  return enum_name(series);
}

std::string_view fallback_kind_name(FallbackKind kind) {
  return enum_name(kind);
}

json::Value to_value(const TwoFingerOutput& output) {
  json::Object object;
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, GestureBegin>) {
          object.emplace("gestureBegin", json::Value(gesture_series_name(o.series)));
        } else if constexpr (std::is_same_v<T, GestureEnd>) {
          object.emplace("gestureEnd", json::Value(gesture_series_name(o.series)));
        } else if constexpr (std::is_same_v<T, Magnify>) {
          object.emplace("magnify", number(o.amount));
          object.emplace("phase", phase(o.phase));
        } else if constexpr (std::is_same_v<T, Rotate>) {
          object.emplace("rotate", number(o.degrees));
          object.emplace("phase", phase(o.phase));
        } else if constexpr (std::is_same_v<T, Scroll>) {
          object.emplace("scroll", pair(o.dx, o.dy));
          object.emplace("phase", phase(o.phase));
        } else if constexpr (std::is_same_v<T, ZoomScroll>) {
          object.emplace("zoomScroll", number(o.dy));
          object.emplace("phase", phase(o.phase));
        } else if constexpr (std::is_same_v<T, PanDrag>) {
          object.emplace("panDrag", pair(o.dx, o.dy));
          object.emplace("phase", phase(o.phase));
          object.emplace("via", json::Value(vocabulary::pan_delivery_name(o.via)));
        } else if constexpr (std::is_same_v<T, Shortcut>) {
          object.emplace("shortcut", json::Value(fallback_kind_name(o.kind)));
          object.emplace("message", wire::to_value(o.message));
        } else {
          static_assert(std::is_same_v<T, FallbackUnavailable>);
          object.emplace("fallbackUnavailable", json::Value(o.kind));
        }
      },
      output);
  return json::Value(std::move(object));
}

json::Value to_value(const std::vector<TwoFingerOutput>& outputs) {
  json::Array array;
  array.reserve(outputs.size());
  for (const TwoFingerOutput& output : outputs)
    array.push_back(to_value(output));
  return json::Value(std::move(array));
}

json::Value to_value(const FallbackCounts& counts) {
  return json::value_of_described(counts);
}

json::Value to_value(const FallbackOutput& output) {
  return json::value_of_described(output);
}

}  // namespace qel::gestures
