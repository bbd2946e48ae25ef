/*
 * Checks the self-test switch and one self-test run in the simulated server world. The switch
 * turns on only for the exact text "1", and a run posts a 40-step cursor sweep and then one
 * pressed-and-released stroke, logging each finished phase.
 */
#include "app/SelfTest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/support/server/ServerWorld.hpp"

namespace qel::host::app {
namespace {

// Padding, a leading zero, other words, empty text and a null pointer all leave the switch off.
TEST(SelfTestSwitch, OnlyExactlyOneSwitchesItOn) {
  EXPECT_TRUE(selfTestRequested("1"));
  for (const char* value : {"true", "01", "1 ", " 1", "", "0", "2"})
    EXPECT_FALSE(selfTestRequested(value)) << '"' << value << '"';
  EXPECT_FALSE(selfTestRequested(nullptr));
}

class SelfTestRun : public ::testing::Test, public testing::ServerWorld {};

TEST_F(SelfTestRun, SweepsTheCursorThenDrawsOneStrokeOnTheMainDisplay) {
  auto& inject = loop.makeQueue("qelhost.inject");
  const auto start = loop.clock().now();
  // The pause advances the simulated clock instead of sleeping, so each 30 ms step shows up as an
  // exact timestamp.
  runSelfTest({.sink = *sim.events,
               .displays = *context->platform().displayCatalog,
               .layout = context->layoutService(),
               .logs = *context->platform().logSink,
               .clock = loop.clock(),
               .injectQueue = inject,
               .pause = [this](base::Duration step) { loop.advanceBy(step); }});
  const auto posted = sim.events->posted();
  ASSERT_GT(posted.size(), 40u);
  // The sweep: 40 moves 30 ms apart on a circle of 200 points round the centre (720, 450).
  for (std::size_t i = 0; i < 40; ++i) {
    const auto& event = posted[i].event;
    EXPECT_EQ(event.type, platform::EventType::MouseMoved);
    EXPECT_EQ(event.source, platform::SourceState::HidSystem);
    // For example, i = 10 gives an angle of π/2, so the expected point is (720, 650).
    const double angle = 2 * std::numbers::pi * static_cast<double>(i) / 40;
    EXPECT_NEAR(event.location.x, 720 + 200 * std::cos(angle), 1e-9);
    EXPECT_NEAR(event.location.y, 450 + 200 * std::sin(angle), 1e-9);
    // Move i is posted 30·i ms after the start, so the last move (i = 39) comes at 1170 ms.
    EXPECT_EQ(posted[i].time - start, std::chrono::milliseconds(30) * i);
  }
  // The stroke: pressed at (0.3, 0.3) of the display, released at (0.7, 0.5).
  auto first = [&](platform::EventType type) {
    for (const auto& entry : posted)
      if (entry.event.type == type)
        return entry.event.location;
    // A type that was never posted yields (-1, -1), which fails the checks below.
    return base::PointD{-1, -1};
  };
  // The expected values fit a 1440×900 display: 0.3 of it gives 432 and 270, and 0.7 and 0.5 give
  // 1008 and 450.
  EXPECT_NEAR(first(platform::EventType::LeftDown).x, 432, 1e-3);
  EXPECT_NEAR(first(platform::EventType::LeftDown).y, 270, 1e-3);
  EXPECT_NEAR(first(platform::EventType::LeftUp).x, 1008, 1e-3);
  EXPECT_NEAR(first(platform::EventType::LeftUp).y, 450, 1e-3);
  std::vector<std::string> lines;
  // Only messages in the "input" category are kept, in their logged order.
  for (const auto& record : sim.logs->records())
    if (record.category == "input")
      lines.push_back(record.message);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"selftest sweep complete", "selftest tablet path complete"}));
}

}  // namespace
}  // namespace qel::host::app
