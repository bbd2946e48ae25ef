// The host statistics of a running session: every two seconds from the counters the video output
// fills, for the menu always and for the tablet that asked for them, until the session ends.
#include <gtest/gtest.h>

#include <qel/constants.hpp>

#include "ServerWorld.hpp"
#include "WorldTablets.hpp"

namespace qel::host {
namespace {

using namespace std::chrono_literals;
using tablet::TabletSim;

class SessionStatsTest : public ::testing::Test, public fakes::ServerWorld {
 protected:
  // One frame at the start and none after it: the counters hold only what a test adds.
  SessionStatsTest()
      : ServerWorld([](platform::SimPlatform& simulated) {
          platform::SimCaptureScript still;
          still.kind = platform::SimCaptureScript::Kind::Still;
          simulated.screenCapture->setScript(7, still);
        }) {}

  // A session streaming the main display, past its first statistics (which take the start's
  // frame).
  std::unique_ptr<TabletSim> startSession(std::vector<std::string> capabilities,
                                          bool viaCable = true) {
    server = makeServer();
    TabletSim::Options options;
    options.capabilities = std::move(capabilities);
    auto tablet = tablets.connect(std::move(options), viaCable);
    EXPECT_TRUE(tablet && tablets.hello(*tablet));
    EXPECT_TRUE(loop.runUntil([&] { return server->published().isStreaming; },
                              fakes::WorldTablets::kRealTimeout));
    advance(StatsAccumulator::kPeriod);
    EXPECT_TRUE(server->published().hostStats);
    return tablet;
  }

  void advance(platform::Duration by) {
    loop.advanceBy(by);
    loop.runUntilIdle();
  }

  // Waits until everything the server sent before now has reached the tablet: a ping's pong
  // comes after it on the link.
  void roundTrip(TabletSim& tablet) {
    const auto pongs = fakes::WorldTablets::countOf(tablet, MessageType::pong);
    const std::uint8_t payload[] = {1, 2, 3, 4};
    tablet.ping(payload);
    EXPECT_TRUE(tablets.waitFor(tablet, MessageType::pong, pongs + 1));
  }

  std::vector<wire::HostStatsMessage> statsOf(TabletSim& tablet) {
    roundTrip(tablet);
    std::vector<wire::HostStatsMessage> out;
    for (const auto& text : fakes::WorldTablets::textsOf(tablet, MessageType::hostStats))
      if (auto stats = wire::decode_host_stats(text))
        out.push_back(*stats);
    return out;
  }

  fakes::WorldTablets tablets{*this};
  std::shared_ptr<ServerController> server;
};

TEST_F(SessionStatsTest, TheMeanLatencyIsRoundedToATenthHalvesAwayFromZero) {
  auto tablet = startSession({std::string(constants::capability_host_stats())});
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
      server->statistics().addLatency(ms);
    advance(StatsAccumulator::kPeriod);
    const auto published = server->published().hostStats;
    ASSERT_TRUE(published);
    EXPECT_EQ(published->capture_to_send_ms, c.expected) << c.samplesMs.size() << " samples";
    EXPECT_EQ(published->link, "usb");
    EXPECT_EQ(published->encoder, "software");
    const auto sent = statsOf(*tablet);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), *published);
  }
}

TEST_F(SessionStatsTest, ATabletWithoutTheCapabilityGetsNoneWhileTheMenuHasThem) {
  platform::SimLinkTypes& linkTypes = *sim.linkTypes;
  linkTypes.setKind(asio::ip::address_v4::loopback(), platform::InterfaceKind::Wifi);
  auto tablet = startSession({}, false);
  server->statistics().addDropped();
  advance(StatsAccumulator::kPeriod);
  const auto published = server->published().hostStats;
  ASSERT_TRUE(published);
  EXPECT_EQ(published->dropped, 1u);
  EXPECT_EQ(published->link, "wifi");
  EXPECT_TRUE(statsOf(*tablet).empty());
}

TEST_F(SessionStatsTest, TheSessionsEndClearsThemAndStopsTheTicks) {
  auto tablet = startSession({std::string(constants::capability_host_stats())});
  const auto before = statsOf(*tablet).size();
  tablet->close();
  ASSERT_TRUE(loop.runUntil([&] { return server->acceptor().peer() == nullptr; },
                            fakes::WorldTablets::kRealTimeout));
  EXPECT_FALSE(server->published().hostStats);
  server->statistics().addLatency(5);
  advance(3 * StatsAccumulator::kPeriod);
  EXPECT_FALSE(server->published().hostStats);
  // Not taken by a tick: still there for the next session's first statistics.
  EXPECT_EQ(server->statistics().take().latencyCount, 1);
  EXPECT_EQ(fakes::WorldTablets::countOf(*tablet, MessageType::hostStats), before);
}

}  // namespace
}  // namespace qel::host
