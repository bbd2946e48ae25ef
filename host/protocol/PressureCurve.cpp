/*
 * Evaluates a pressure curve for one raw force, reads a curve from JSON with a cap on its points,
 * and hashes it. apply sorts a copy of the points and takes the secant slope of each segment. It
 * sets tangents from those slopes and limits them so rising data stays monotone. It then evaluates
 * the cubic Hermite segment that holds the force.
 */
#include "protocol/PressureCurve.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace qel::host::protocol {

namespace {

double clamp01(double v) {
  // NaN and negative values give 0, so even a NaN y yields a result within 0...1.
  if (std::isnan(v) || v < 0)
    return 0;
  if (v >= 1)
    return 1;
  return v;
}

constexpr double kMinStep = 0.000001;

// max(a, kMinStep) that also floors a NaN difference.
double atLeastMinStep(double v) {
  // A NaN fails the comparison and also gets kMinStep, so points with equal x never divide by
  // zero.
  return v > kMinStep ? v : kMinStep;
}

}  // namespace

double PressureCurve::apply(double raw) const {
  std::vector<Point> sorted = points;
  // NaN cannot come from JSON, but a curve built in code could hold one; order it first so the
  // sort keeps a strict weak ordering.
  std::ranges::stable_sort(sorted, [](const Point& a, const Point& b) {
    if (std::isnan(a.x) || std::isnan(b.x))
      return !std::isnan(a.x) && std::isnan(b.x);
    return a.x < b.x;
  });
  const std::size_t n = sorted.size();
  if (n < 2)
    return clamp01(raw);

  const double x = std::isnan(raw) || raw < 0 ? 0 : (raw > 1 ? 1 : raw);
  if (sorted[0].x >= x)
    return clamp01(sorted[0].y);
  if (x >= sorted[n - 1].x)
    return clamp01(sorted[n - 1].y);

  std::vector<double> d(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i)
    d[i] = (sorted[i + 1].y - sorted[i].y) / atLeastMinStep(sorted[i + 1].x - sorted[i].x);

  std::vector<double> m(n);
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i)
    m[i] = d[i - 1] * d[i] <= 0 ? 0 : (d[i - 1] + d[i]) * 0.5;

  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (d[k] == 0)
      continue;
    const double a = m[k] / d[k];
    const double b = m[k + 1] / d[k];
    const double s = a * a + b * b;
    // Tangent pairs outside the circle of radius 3 are scaled back onto it. In the example above,
    // segment 0 has a²+b² ≈ 1.31 and keeps its tangents.
    if (s > 9) {
      const double t = 3 / std::sqrt(s);
      m[k] = d[k] * (a * t);
      m[k + 1] = (b * t) * d[k];
    }
  }

  std::size_t i = n - 2;
  // Finds the first segment whose right end reaches x. The last segment is the fallback, so the
  // loop stops one segment short.
  for (std::size_t j = 0; j + 2 < n; ++j) {
    if (x <= sorted[j + 1].x) {
      i = j;
      break;
    }
  }

  const double h = atLeastMinStep(sorted[i + 1].x - sorted[i].x);
  const double t = (x - sorted[i].x) / h;
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double h00 = 2 * t3 - 3 * t2 + 1;
  const double h10 = t3 - 2 * t2 + t;
  const double h01 = 3 * t2 - 2 * t3;
  const double h11 = t3 - t2;
  // In the example, x = 0.25 gives h = 0.5 and t = 0.5, so r = 0.1125 + 0.45 − 0.0625 = 0.5.
  const double r = sorted[i].y * h00 + h * h10 * m[i] + sorted[i + 1].y * h01 + h * h11 * m[i + 1];
  return clamp01(r);
}

json::Result<std::vector<PressureCurve::Point>> readCurvePoints(json::Value&& value) {
  // The count is checked before any point is read, so an oversized list costs no per-point reads.
  if (value.kind() == json::Value::Kind::Array &&
      value.as_array().size() > PressureCurve::kMaxPoints)
    return std::unexpected(json::data_failure("points: " + std::to_string(value.as_array().size()) +
                                              " points, at most " +
                                              std::to_string(PressureCurve::kMaxPoints)));
  return json::Strict::read_list<&json::read_described<PressureCurve::Point>>(std::move(value));
}

json::Result<PressureCurve> PressureCurve::read(json::Value&& value) {
  return json::read_described<PressureCurve>(std::move(value));
}

}  // namespace qel::host::protocol

std::size_t std::hash<qel::host::protocol::PressureCurve>::operator()(
    const qel::host::protocol::PressureCurve& curve) const noexcept {
  // Seeded with the count and mixed in point order, which matches operator== comparing the lists
  // in order.
  std::size_t seed = std::hash<std::size_t>{}(curve.points.size());
  auto combine = [&seed](double v) {
    seed ^= std::hash<double>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  for (const auto& point : curve.points) {
    combine(point.x);
    combine(point.y);
  }
  return seed;
}
