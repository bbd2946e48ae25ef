// The user's pressure response, chosen on the tablet and carried by ClientSettings: control
// points from raw pen force to posted pressure, joined by a monotone cubic Hermite spline with
// the Fritsch-Carlson limit so that rising points never overshoot or dip between them.
// A value; the injector evaluates it on the inject queue.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "qel/json.hpp"
#include "qel/json_record.hpp"

namespace qel::host::protocol {

struct PressureCurve {
  static constexpr std::string_view kRecordName = "PressureCurve";
  // More points than any curve editor makes; every pen sample sorts a copy of them, so a peer
  // must not be able to make that arbitrarily slow.
  static constexpr std::size_t kMaxPoints = 256;

  struct Point {
    double x = 0;  // raw force
    double y = 0;  // posted pressure
    bool operator==(const Point&) const = default;
  };

  // In the order received; the identity curve unless told otherwise.
  std::vector<Point> points{{0, 0}, {1, 1}};

  // The pressure for a raw force, always within 0...1. Fewer than two points leave the force
  // unshaped (only limited to 0...1); outside the first and last point the curve is flat.
  double apply(double raw) const;

  static json::Result<PressureCurve> read(json::Value&& value);
  // Equal point lists, compared as floating-point values.
  bool operator==(const PressureCurve&) const = default;
};

json::Result<std::vector<PressureCurve::Point>> readCurvePoints(json::Value&& value);

constexpr auto record_description(std::type_identity<PressureCurve::Point>) {
  using P = PressureCurve::Point;
  return json::describe<P>("Point", json::member<&P::x>("x"), json::member<&P::y>("y"));
}

constexpr auto record_description(std::type_identity<PressureCurve>) {
  using R = PressureCurve;
  return json::describe<R>(R::kRecordName, json::member<&R::points, &readCurvePoints>("points"));
}

}  // namespace qel::host::protocol

template <>
struct std::hash<qel::host::protocol::PressureCurve> {
  std::size_t operator()(const qel::host::protocol::PressureCurve& curve) const noexcept;
};
