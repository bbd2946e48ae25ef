/*
 * Collects each period's host statistics behind two separate mutexes: latency samples and drop
 * counts go into one Totals record, and departed frames' timelines go into a capped vector. take
 * and takeStages each swap their store for an empty one under its lock, so every sample lands in
 * exactly one period. takeStages then reduces its frames, outside the lock, to per-stage medians
 * and 95th percentiles. stageAccountText turns that account into a log line, and makeHostStats
 * builds the wire message from a period's Totals.
 */
#include "frames/StatsAccumulator.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace qel::host::frames {

namespace {

// The `q` quantile of `values` with linear interpolation between the nearest ranks; 0 for none.
double quantile(std::vector<double> values, double q) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  // Worked example: for the sorted values 1..21 and q = 0.95, rank is 19, lo is 19, hi is 20 and
  // the fraction is 0, giving 20. For {16, 17} and q = 0.5, rank is 0.5, giving 16.5.
  const double rank = static_cast<double>(values.size() - 1) * q;
  const auto lo = static_cast<std::size_t>(rank);
  // hi is clamped so that a single value (rank 0) or q = 1 never reads past the end.
  const std::size_t hi = std::min(lo + 1, values.size() - 1);
  return values[lo] + (values[hi] - values[lo]) * (rank - static_cast<double>(lo));
}

StatsAccumulator::Figures figuresOf(const std::vector<double>& values) {
  return {quantile(values, 0.5), quantile(values, 0.95)};
}

double seconds(base::MonoTime t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

}  // namespace

void StatsAccumulator::addLatency(double ms) {
  // The range test is negated so that NaN, for which both comparisons are false, is rejected too;
  // exactly 2000 is also outside.
  if (!(ms >= 0 && ms < kLatencyLimitMs))
    return;
  std::lock_guard lock(m_lock);
  m_totals.latencySumMs += ms;
  ++m_totals.latencyCount;
}

void StatsAccumulator::addDropped() {
  std::lock_guard lock(m_lock);
  ++m_totals.dropped;
}

StatsAccumulator::Totals StatsAccumulator::take() {
  std::lock_guard lock(m_lock);
  // Returns the old totals and leaves zeroed ones in the same locked step, so no add can slip
  // between reading and clearing.
  return std::exchange(m_totals, Totals{});
}

void StatsAccumulator::addFrame(const video::FrameTimeline& timeline) {
  std::lock_guard lock(m_framesLock);
  if (m_frames.size() < kMostFramesAccounted)
    m_frames.push_back(timeline);
}

StatsAccumulator::StageAccount StatsAccumulator::takeStages() {
  std::vector<video::FrameTimeline> frames;
  {
    std::lock_guard lock(m_framesLock);
    // Only the swap happens under the lock; the sorting below runs without it, so addFrame callers
    // are not held up.
    frames = std::exchange(m_frames, {});
  }
  StageAccount account;
  if (frames.empty())
    return account;
  account.frames = static_cast<std::int64_t>(frames.size());
  // Frames may be added out of order, so the earliest and latest grabs are found by value, not by
  // position.
  const auto [first, last] = std::minmax_element(
      frames.begin(), frames.end(),
      [](const auto& a, const auto& b) { return a.grabStarted < b.grabStarted; });
  account.firstPts = seconds(first->grabStarted);
  account.lastPts = seconds(last->grabStarted);
  std::array<std::vector<double>, video::kFrameStageCount> stages;
  std::vector<double> totals;
  for (const auto& frame : frames) {
    const auto ms = frame.stageMs();
    // stages is indexed by position, so stageMs() must return at most kFrameStageCount values.
    for (std::size_t i = 0; i < ms.size(); ++i)
      stages[i].push_back(ms[i]);
    totals.push_back(frame.totalMs());
  }
  for (std::size_t i = 0; i < stages.size(); ++i)
    account.stages[i] = figuresOf(stages[i]);
  account.total = figuresOf(totals);
  return account;
}

std::string stageAccountText(const StatsAccumulator::StageAccount& account) {
  // snprintf cuts output longer than 95 characters short instead of overflowing; the same buffer
  // is reused for each stage.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "frame stages: frames=%" PRId64 " pts=%.3f..%.3f",
                account.frames, account.firstPts, account.lastPts);
  std::string text = buffer;
  auto add = [&](std::string_view name, const StatsAccumulator::Figures& figures) {
    // %.*s with an explicit length because a string_view need not be null-terminated.
    std::snprintf(buffer, sizeof buffer, " %.*s=%.2f/%.2f", static_cast<int>(name.size()),
                  name.data(), figures.medianMs, figures.p95Ms);
    text += buffer;
  };
  for (std::size_t i = 0; i < account.stages.size(); ++i)
    add(video::frameStageName(static_cast<video::FrameStage>(i)), account.stages[i]);
  add("total", account.total);
  return text + " (median/p95 ms)";
}

double roundToTenth(double value) {
  // std::round rounds halves away from zero.
  return std::round(value * 10) / 10;
}

wire::HostStatsMessage makeHostStats(const StatsAccumulator::Totals& totals,
                                     const platform::EncoderInfo& encoder, std::int64_t encodedFPS,
                                     std::optional<link::LinkTransport> link) {
  wire::HostStatsMessage stats;
  stats.encoder = encoder.hardware ? "hardware" : "software";
  stats.encoder_name = encoder.name;
  // Without samples, capture_to_send_ms stays unset rather than dividing by zero.
  if (totals.latencyCount >= 1)
    stats.capture_to_send_ms =
        roundToTenth(totals.latencySumMs / static_cast<double>(totals.latencyCount));
  stats.fps = static_cast<double>(encodedFPS);
  if (link) {
    switch (*link) {
      case link::LinkTransport::wired:
        stats.link = "usb";
        break;
      case link::LinkTransport::wifi:
        stats.link = "wifi";
        break;
      case link::LinkTransport::other:
        stats.link = "other";
        break;
    }
  }
  // A negative count becomes 0 instead of wrapping to a huge unsigned value.
  stats.dropped = totals.dropped > 0 ? static_cast<std::uint64_t>(totals.dropped) : 0;
  return stats;
}

}  // namespace qel::host::frames
