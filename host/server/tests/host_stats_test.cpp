// The host statistics of a running session: every two seconds from the counters the video output
// fills, for the menu always and for the tablet that asked for them, until the session ends.
#include <gtest/gtest.h>

#include <qel/constants.hpp>

#include "DispatchFixture.hpp"

namespace qel::host::server {
namespace {

class SessionStatsTest : public server::DispatchFixture {
 protected:
  // One frame at the start and none after it: the counters hold only what a test adds.
  SessionStatsTest() {
    doubles::SimCaptureScript still;
    still.kind = doubles::SimCaptureScript::Kind::Still;
    sim.screenCapture->setScript(7, still);
  }

  // A session streaming the main display, past its first statistics (which take the start's
  // frame).
  void startSession(std::vector<std::string> capabilities) {
    connect(std::move(capabilities));
    hello();
    ASSERT_TRUE(loop.runUntil([&] { return server->published().state().isStreaming; },
                              testing::kRealTimeout));
    advance(frames::StatsAccumulator::kPeriod);
    ASSERT_TRUE(server->published().state().hostStats);
  }

  void advance(base::Duration by) {
    loop.advanceBy(by);
    loop.runUntilIdle();
  }

  // What the tablet has received, once everything sent before has reached it.
  std::vector<wire::HostStatsMessage> sentStats() {
    roundTrip();
    std::vector<wire::HostStatsMessage> out;
    for (const auto& text : textsOf(protocol::MessageType::hostStats))
      if (auto stats = wire::decode_host_stats(text))
        out.push_back(*stats);
    return out;
  }
};

TEST_F(SessionStatsTest, TheMeanLatencyIsRoundedToATenthHalvesAwayFromZero) {
  ASSERT_NO_FATAL_FAILURE(startSession({std::string(constants::capability_host_stats())}));
  struct Case {
    std::vector<double> samplesMs;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {{33.0, 33.5, 33.75}, 33.4},  // 100.25 / 3 = 33.41...
      {{1.25}, 1.3},                // a half goes up
      {{}, std::nullopt},           // no samples, no member
  };
  for (const auto& c : cases) {
    for (double ms : c.samplesMs)
      server->stream().video().statistics().addLatency(ms);
    advance(frames::StatsAccumulator::kPeriod);
    const auto published = server->published().state().hostStats;
    ASSERT_TRUE(published);
    EXPECT_EQ(published->capture_to_send_ms, c.expected) << c.samplesMs.size() << " samples";
    EXPECT_EQ(published->link, "other");
    EXPECT_EQ(published->encoder_name, server->encoder().encoderInfo().name);
    const auto sent = sentStats();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), *published);
  }
}

TEST_F(SessionStatsTest, ATabletWithoutTheCapabilityGetsNoneWhileTheMenuHasThem) {
  sim.linkTypes->setKind(asio::ip::address_v4::loopback(), platform::InterfaceKind::Wifi);
  ASSERT_NO_FATAL_FAILURE(startSession({}));
  server->stream().video().statistics().addDropped();
  advance(frames::StatsAccumulator::kPeriod);
  const auto published = server->published().state().hostStats;
  ASSERT_TRUE(published);
  EXPECT_EQ(published->dropped, 1u);
  EXPECT_EQ(published->link, "wifi");
  EXPECT_TRUE(sentStats().empty());
}

TEST_F(SessionStatsTest, TheSessionsEndClearsThemAndStopsTheTicks) {
  ASSERT_NO_FATAL_FAILURE(startSession({std::string(constants::capability_host_stats())}));
  tablet->close();
  ASSERT_TRUE(loop.runUntil([&] { return server->connection().acceptor().peer() == nullptr; },
                            testing::kRealTimeout));
  EXPECT_FALSE(server->published().state().hostStats);
  server->stream().video().statistics().addLatency(5);
  advance(3 * frames::StatsAccumulator::kPeriod);
  EXPECT_FALSE(server->published().state().hostStats);
  // No tick took it: it waits for the next session's first statistics.
  EXPECT_EQ(server->stream().video().statistics().take().latencyCount, 1);
}

}  // namespace
}  // namespace qel::host::server
