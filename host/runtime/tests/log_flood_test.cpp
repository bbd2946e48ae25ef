// The program's sink holding back a flood of one kind of line, on a fake clock.
#include "runtime/LogFlood.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/FakeClock.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"

namespace qel::host::runtime {
namespace {

using namespace std::chrono_literals;

class LogFloodTest : public ::testing::Test {
 protected:
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& record : recorded->records())
      out.push_back(record.message);
    return out;
  }

  doubles::FakeClock clock;
  doubles::RecordingLogSink* recorded = nullptr;
  std::unique_ptr<FloodLimitedLogSink> sink = [this] {
    auto inner = std::make_unique<doubles::RecordingLogSink>();
    recorded = inner.get();
    return std::make_unique<FloodLimitedLogSink>(std::move(inner), clock);
  }();
  Logger wire{*sink, kProtocolSubsystem, "wire"};
  Logger session{*sink, kHostSubsystem, "session"};
};

TEST_F(LogFloodTest, AFloodOfOneKindIsSummarisedAndHidesNoOtherLine) {
  constexpr auto kBurst = FloodLimitedLogSink::kLinesPerWindow;
  for (std::uint64_t i = 0; i < 10'000; ++i)
    wire.error("Failed to decode %{public}s: %{public}s", "Hello", std::to_string(i));
  session.info("pairing code for %{public}s: %{public}s", "Tab", "042042");
  auto lines = messages();
  ASSERT_EQ(lines.size(), kBurst + 1);
  EXPECT_EQ(lines.front(), "Failed to decode Hello: 0");
  EXPECT_EQ(lines[kBurst - 1], "Failed to decode Hello: " + std::to_string(kBurst - 1));
  EXPECT_EQ(lines.back(), "pairing code for Tab: 042042");

  // Once the window has passed, the next line of any kind comes after the count.
  clock.advance(FloodLimitedLogSink::kWindow);
  session.info("sessionBegan");
  lines = messages();
  ASSERT_EQ(lines.size(), kBurst + 3);
  EXPECT_EQ(lines[kBurst + 1],
            "Failed to decode \u2026 and " + std::to_string(10'000 - kBurst) + " more");
  EXPECT_EQ(lines[kBurst + 2], "sessionBegan");
  // The summary keeps the kind's subsystem, category and level.
  const auto summary = recorded->records()[kBurst + 1];
  EXPECT_EQ(summary.category, "wire");
  EXPECT_EQ(summary.level, LogLevel::Error);

  // A new window lets the kind through again.
  wire.error("Failed to decode %{public}s: %{public}s", "Hello", "again");
  EXPECT_EQ(messages().back(), "Failed to decode Hello: again");
}

// Forwards to a sink that outlives it, to read what a sink writes as it ends.
class Forward final : public LogSink {
 public:
  explicit Forward(doubles::RecordingLogSink& target) : m_target(target) {}
  void write(const LogRecord& record) override { m_target.write(record); }

 private:
  doubles::RecordingLogSink& m_target;
};

TEST_F(LogFloodTest, WhatIsStillOwedIsWrittenAtTheEnd) {
  doubles::RecordingLogSink outlives;
  {
    FloodLimitedLogSink ending(std::make_unique<Forward>(outlives), clock);
    Logger log(ending, kHostSubsystem, "session");
    for (std::uint64_t i = 0; i < FloodLimitedLogSink::kLinesPerWindow + 7; ++i)
      log.info("accept: new connection refused: %d", 1);
  }
  const auto lines = outlives.records();
  ASSERT_EQ(lines.size(), FloodLimitedLogSink::kLinesPerWindow + 1);
  EXPECT_EQ(lines.back().message, "accept: new connection refused \u2026 and 7 more");
}

}  // namespace
}  // namespace qel::host::runtime
