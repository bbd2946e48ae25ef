// The counters behind the host statistics: frames refused by a congested link and the
// capture-to-send latency of the frames that left, added on the encoder queue and taken (and
// emptied) by the main thread every statistics period; the account of every frame that left,
// stage by stage (grab, conversion, waiting for the encoder, encoding, waiting to send, sending),
// summed up per period as medians and 95th percentiles; and the statistics message.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/PeerConnection.hpp"
#include "platform/VideoCompression.hpp"
#include "qel/wire_messages.hpp"
#include "video/FrameTimeline.hpp"

namespace qel::host::frames {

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

  struct Figures {
    double medianMs = 0, p95Ms = 0;
    bool operator==(const Figures&) const = default;
  };
  // The frames that left in one period, stage by stage and over their whole way.
  struct StageAccount {
    std::int64_t frames = 0;
    double firstPts = 0, lastPts = 0;  // seconds on the host clock, of the frames' grabs
    std::array<Figures, video::kFrameStageCount> stages{};
    Figures total;
    bool operator==(const StageAccount&) const = default;
  };
  // Frames kept for one period at most; a period that had more keeps its first ones.
  static constexpr std::size_t kMostFramesAccounted = 1024;

  // Any thread (the encoder queue). A sample outside the limits, NaN included, is not counted.
  void addLatency(double ms);
  void addDropped();
  // Any thread (the encoder and network queues): a frame that left, with its way to the tablet.
  void addFrame(const video::FrameTimeline& timeline);
  // Any thread (the main thread every period): the totals since the last take; they start over.
  Totals take();
  // Any thread (the main thread every period): the account of the frames since the last take;
  // it starts over.
  StageAccount takeStages();

 private:
  std::mutex m_lock;  // held only to copy, add or clear
  Totals m_totals;
  std::mutex m_framesLock;  // the same, for the frames
  std::vector<video::FrameTimeline> m_frames;
};

// The log text of a period's account: "frame stages: frames=N pts=A..B grab=M/P ... total=M/P
// (median/p95 ms)", the stages by their names.
std::string stageAccountText(const StatsAccumulator::StageAccount& account);

// `value` to one decimal, halves away from zero (33.35 -> 33.4, -1.25 -> -1.3).
double roundToTenth(double value);

// The statistics message for the menu and the tablet: the mean latency (none without samples),
// the encoder, the frame rate of the last second and the kind of link (none without a link).
wire::HostStatsMessage makeHostStats(const StatsAccumulator::Totals& totals,
                                     const platform::EncoderInfo& encoder, std::int64_t encodedFPS,
                                     std::optional<link::LinkTransport> link);

}  // namespace qel::host::frames
