// The counters behind the host statistics: frames refused by a congested link and the
// capture-to-send latency of the frames that left, added on the encoder queue and taken (and
// emptied) by the main thread every statistics period; and the statistics message made from them.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "link/PeerConnection.hpp"
#include "platform/VideoCompression.hpp"
#include "qel/wire_messages.hpp"

namespace qel::host::server {

class StatsAccumulator {
 public:
  static constexpr std::chrono::seconds kPeriod{2};
  // Latencies outside [0, kLatencyLimitMs) come from clock skew or a replayed old frame.
  static constexpr double kLatencyLimitMs = 2000;

  struct Totals {
    std::int64_t dropped = 0;
    double latencySumMs = 0;
    std::int64_t latencyCount = 0;
    bool operator==(const Totals&) const = default;
  };

  // Any thread (the encoder queue). A sample outside the limits, NaN included, is not counted.
  void addLatency(double ms);
  void addDropped();
  // Any thread (the main thread every period): the totals since the last take; they start over.
  Totals take();

 private:
  std::mutex m_lock;  // held only to copy, add or clear
  Totals m_totals;
};

// `value` to one decimal, halves away from zero (33.35 -> 33.4, -1.25 -> -1.3).
double roundToTenth(double value);

// The statistics message for the menu and the tablet: the mean latency (none without samples),
// the encoder, the frame rate of the last second and the kind of link (none without a link).
wire::HostStatsMessage makeHostStats(const StatsAccumulator::Totals& totals,
                                     const platform::EncoderInfo& encoder, std::int64_t encodedFPS,
                                     std::optional<link::LinkTransport> link);

}  // namespace qel::host::server
