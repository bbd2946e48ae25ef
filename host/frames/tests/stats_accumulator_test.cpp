// The frames' account: the statistics counters and their rounding, the stage-by-stage account of
// the frames that left, and the statistics message.
#include "frames/StatsAccumulator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace qel::host::frames {
namespace {

TEST(StatsAccumulator_Latency, MeanIsRoundedToTenthsHalvesAwayFromZero) {
  struct Case {
    std::vector<double> samples;
    std::optional<double> mean;
  };
  // Each case checks the rounded mean: 0.05 is 0.5 tenths and rounds up to 0.1, 0.04 is 0.4 tenths
  // and rounds down to 0.0, and (16 + 17) / 2 = 16.5 is already a whole tenth.
  const Case cases[] = {
      {{50.0, 50.0, 0.25}, 33.4},  // 100.25 / 3 = 33.4166...
      {{1.25}, 1.3},               // exactly half a tenth: away from zero
      {{0.05}, 0.1},
      {{0.04}, 0.0},
      {{16.0, 17.0}, 16.5},
      {{}, std::nullopt},  // no samples: no latency member
  };
  for (const auto& c : cases) {
    StatsAccumulator acc;
    for (double ms : c.samples)
      acc.addLatency(ms);
    // Default encoder info, 60 fps and no link; only the latency member is checked here.
    auto stats = makeHostStats(acc.take(), {}, 60, std::nullopt);
    EXPECT_EQ(stats.capture_to_send_ms, c.mean) << c.samples.size() << " samples";
  }
  // Negative halves also round away from zero.
  EXPECT_EQ(roundToTenth(-1.25), -1.3);
}

TEST(StatsAccumulator_Latency, SamplesOutsideZeroToTwoSecondsAreNotCounted) {
  StatsAccumulator acc;
  // -0.001 is below zero, 2000 sits on the excluded upper bound, NaN fails every comparison and
  // 1e300 is far above, so none of them reaches the sum.
  for (double ms : {-0.001, 2000.0, 2500.0, std::nan(""), 1e300})
    acc.addLatency(ms);
  acc.addLatency(0);
  acc.addLatency(1999.9);
  // Only 0 and 1999.9 count: a sum of 1999.9 over 2 samples, with no drops.
  EXPECT_EQ(acc.take(), (StatsAccumulator::Totals{0, 1999.9, 2}));
}

TEST(StatsAccumulator_Take, EmptiesTheCounters) {
  StatsAccumulator acc;
  acc.addDropped();
  acc.addDropped();
  acc.addLatency(10);
  EXPECT_EQ(acc.take(), (StatsAccumulator::Totals{2, 10, 1}));
  // A second take right after the first finds nothing.
  EXPECT_EQ(acc.take(), StatsAccumulator::Totals{});
}

TEST(StatsAccumulator_Take, ConcurrentAddsAreAllCountedOnce) {
  StatsAccumulator acc;
  StatsAccumulator::Totals seen;
  std::atomic<bool> done = false;
  // These adds race with the takes in the loop below. Each take swaps the totals under the lock,
  // so the sum of every take plus the final one must come to exactly 20000 of each counter.
  std::thread encoder([&] {
    for (int i = 0; i < 20000; ++i) {
      acc.addDropped();
      acc.addLatency(1);
    }
    done = true;
  });
  while (!done) {
    auto t = acc.take();
    seen.dropped += t.dropped;
    seen.latencyCount += t.latencyCount;
  }
  encoder.join();
  // Collects whatever was added after the loop's last take.
  auto t = acc.take();
  EXPECT_EQ(seen.dropped + t.dropped, 20000);
  EXPECT_EQ(seen.latencyCount + t.latencyCount, 20000);
}

TEST(StatsAccumulator_Message, CarriesEncoderRateLinkAndDropped) {
  const std::pair<std::optional<link::LinkTransport>, std::optional<std::string>> links[] = {
      {link::LinkTransport::wired, "usb"},
      {link::LinkTransport::wifi, "wifi"},
      {link::LinkTransport::other, "other"},
      {std::nullopt, std::nullopt}};
  for (const auto& [link, name] : links) {
    // Totals {3, 0, 0} means three drops and no latency samples; the encoder is hardware with the
    // given name, at 59 fps.
    auto stats = makeHostStats({3, 0, 0}, {true, "HEVC (x)"}, 59, link);
    EXPECT_EQ(stats.link, name);
    EXPECT_EQ(stats.encoder, "hardware");
    EXPECT_EQ(stats.encoder_name, "HEVC (x)");
    EXPECT_EQ(stats.fps, 59.0);
    EXPECT_EQ(stats.dropped, 3u);
  }
  // A negative drop count is reported as 0.
  EXPECT_EQ(makeHostStats({-4, 0, 0}, {false, "H.264"}, 0, std::nullopt).dropped, 0u);
  EXPECT_EQ(makeHostStats({}, {false, "H.264"}, 0, std::nullopt).encoder, "software");
}

// A frame whose stages took `ms` (grab, conversion, encoder wait, encoding, send wait, sending),
// its grab starting at `start`.
video::FrameTimeline frameTaking(base::MonoTime start, std::array<int, 6> ms) {
  // Each timestamp follows the previous one by the given milliseconds, so stage k lasts exactly
  // ms[k].
  video::FrameTimeline t;
  t.grabStarted = start;
  t.grabbed = t.grabStarted + std::chrono::milliseconds(ms[0]);
  t.converted = t.grabbed + std::chrono::milliseconds(ms[1]);
  t.encodeStarted = t.converted + std::chrono::milliseconds(ms[2]);
  t.encoded = t.encodeStarted + std::chrono::milliseconds(ms[3]);
  t.sendStarted = t.encoded + std::chrono::milliseconds(ms[4]);
  t.sent = t.sendStarted + std::chrono::milliseconds(ms[5]);
  return t;
}

TEST(StatsAccumulator_Stages, MediansAndPercentilesOfEachStageOverThePeriodsFrames) {
  StatsAccumulator acc;
  EXPECT_EQ(acc.takeStages(), StatsAccumulator::StageAccount{}) << "no frames: an empty account";
  const base::MonoTime t0{std::chrono::seconds(100)};
  // Encoding takes 1 to 21 ms over 21 frames, added out of order; the rest is fixed.
  for (int i = 0; i < 21; ++i) {
    // 8 and 21 share no factor, so i * 8 mod 21 hits each of 0..20 once. Encoding therefore takes
    // 1, 9, 17, 4, ... and every value from 1 to 21 exactly once.
    const int encoding = (i * 8) % 21 + 1;
    acc.addFrame(frameTaking(t0 + std::chrono::milliseconds(16 * i), {2, 1, 0, encoding, 0, 3}));
  }
  const auto account = acc.takeStages();
  EXPECT_EQ(account.frames, 21);
  EXPECT_DOUBLE_EQ(account.firstPts, 100.0);
  // The last grab belongs to frame 20, at 16 * 20 = 320 ms after t0.
  EXPECT_DOUBLE_EQ(account.lastPts, 100.32);
  using Figures = StatsAccumulator::Figures;
  EXPECT_EQ(account.stages[0], (Figures{2, 2}));
  EXPECT_EQ(account.stages[1], (Figures{1, 1}));
  EXPECT_EQ(account.stages[2], (Figures{0, 0}));
  // Sorted 1..21: rank 10 gives the median 11 and rank 19 gives 20, with no interpolation needed.
  EXPECT_EQ(account.stages[3], (Figures{11, 20})) << "the 95th percentile of 1..21 ms is 20";
  EXPECT_EQ(account.stages[5], (Figures{3, 3}));
  // Each total is 2 + 1 + 0 + encoding + 0 + 3 = encoding + 6, which spans 7..27, so the median is
  // 17 and the p95 is 26.
  EXPECT_EQ(account.total, (Figures{17, 26}));
  EXPECT_EQ(acc.takeStages().frames, 0) << "a take starts the account over";

  EXPECT_EQ(stageAccountText(account),
            "frame stages: frames=21 pts=100.000..100.320 grab=2.00/2.00 conversion=1.00/1.00 "
            "encoder_wait=0.00/0.00 encoding=11.00/20.00 send_wait=0.00/0.00 sending=3.00/3.00 "
            "total=17.00/26.00 (median/p95 ms)");
}

TEST(StatsAccumulator_Stages, APeriodKeepsABoundedNumberOfFrames) {
  StatsAccumulator acc;
  const base::MonoTime t0{std::chrono::seconds(1)};
  // Adds 10 frames beyond the cap; only the first kMostFramesAccounted are kept.
  for (std::size_t i = 0; i < StatsAccumulator::kMostFramesAccounted + 10; ++i)
    acc.addFrame(frameTaking(t0 + std::chrono::milliseconds(i), {1, 1, 1, 1, 1, 1}));
  const auto account = acc.takeStages();
  EXPECT_EQ(account.frames, static_cast<std::int64_t>(StatsAccumulator::kMostFramesAccounted));
  // The last kept frame is number 1023, grabbed 1.023 s after t0, which shows that the extra late
  // frames were dropped, not the early ones.
  EXPECT_DOUBLE_EQ(account.lastPts, 1.0 + 0.001 * (StatsAccumulator::kMostFramesAccounted - 1));
}

}  // namespace
}  // namespace qel::host::frames
