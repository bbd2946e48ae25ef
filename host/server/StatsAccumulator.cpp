/*
 * Adds dropped frames and latency samples under one mutex and builds the statistics message from
 * taken totals. take swaps in fresh Totals under the lock, so each sample is reported in exactly
 * one period.
 */
#include "server/StatsAccumulator.hpp"

#include <cmath>

namespace qel::host::server {

void StatsAccumulator::addLatency(double ms) {
  // Written as a negated range check so that NaN, which fails every comparison, is rejected along
  // with out-of-range values.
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
  return std::exchange(m_totals, Totals{});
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
  // Without samples, capture_to_send_ms keeps its default. Example: 3 samples summing 100 ms give
  // 33.333…, sent as 33.3.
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
  // A negative count is sent as 0 instead of wrapping around in the unsigned field.
  stats.dropped = totals.dropped > 0 ? static_cast<std::uint64_t>(totals.dropped) : 0;
  return stats;
}

}  // namespace qel::host::server
