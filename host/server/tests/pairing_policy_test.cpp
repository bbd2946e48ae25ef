// Pairing codes and the decision a hello earns, without any link.
#include "server/PairingPolicy.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <set>
#include <vector>

namespace qel::host::server {
namespace {

class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::deque<std::uint64_t> values) : m_values(std::move(values)) {}
  std::uint64_t next64() override {
    const auto value = m_values.front();
    m_values.pop_front();
    ++draws;
    return value;
  }
  int draws = 0;

 private:
  std::deque<std::uint64_t> m_values;
};

TEST(PairingCode, DrawsAreScaledAndTheBiasedLowEndIsDrawnAgain) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  // 2^64 mod 10^6 = 551616: draws whose scaled low half falls below it are refused. Draw 0 is
  // one of them, so the second draw decides.
  ScriptedRandom random({0, max});
  EXPECT_EQ(drawPairingNumber(random), 999'999u);
  EXPECT_EQ(random.draws, 2);

  // 2^63 scales to exactly 500000 with a low half of 0: refused too.
  ScriptedRandom half({std::uint64_t{1} << 63, (std::uint64_t{1} << 63) + 1000});
  EXPECT_EQ(drawPairingNumber(half), 500'000u);
  EXPECT_EQ(half.draws, 2);
  // The smallest draw that scales to 7, ceil(7 * 2^64 / 10^6), leaves 138688 below: refused;
  // the next one is taken.
  ScriptedRandom seven({129'127'208'515'967, 129'127'208'515'968});
  EXPECT_EQ(drawPairingNumber(seven), 7u);
  EXPECT_EQ(seven.draws, 2);
}

TEST(PairingCode, AlwaysSixDigitsWithLeadingZeros) {
  EXPECT_EQ(formatPairingCode(7), "000007");
  EXPECT_EQ(formatPairingCode(0), "000000");
  EXPECT_EQ(formatPairingCode(999'999), "999999");
  SecureRandomSource secure;
  std::set<std::string> codes;
  for (int i = 0; i < 200; ++i) {
    const auto code = formatPairingCode(drawPairingNumber(secure));
    ASSERT_EQ(code.size(), 6u) << code;
    ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    codes.insert(code);
  }
  // 200 draws from a million: a repeat is rare (2%), many would mean a broken source.
  EXPECT_GE(codes.size(), 198u);
}

TEST(PairingCode, PairedListKeepsEachDeviceOnceInFirstOrder) {
  EXPECT_EQ(distinctDevices({"B", "A", "B", "C", "A"}), (std::vector<std::string>{"B", "A", "C"}));
}

TEST(PairedDevices, KeptAreTheLastPairedOnesAHelloCouldStillMatch) {
  std::vector<std::string> stored;
  for (int i = 0; i < 70; ++i)
    stored.push_back("D" + std::to_string(i));
  stored.insert(stored.begin() + 10, std::string(protocol::kMaxIdentityBytes + 1, 'x'));
  stored.push_back("D69");
  const auto kept = keptDevices(stored);
  ASSERT_EQ(kept.size(), kMaxPairedDevices);
  // The oldest go: D0 to D5 of 70.
  EXPECT_EQ(kept.front(), "D6");
  EXPECT_EQ(kept.back(), "D69");
  EXPECT_EQ(keptDevices({std::string(protocol::kMaxIdentityBytes, 'y'), "A"}).size(), 2u);
}

// The waits between checks of a code: nothing for the first wrong codes, then doubling to a cap.
TEST(PairingThrottle, WaitsDoubleAfterTheFreeWrongCodesUpToTheLongestWait) {
  using std::chrono::seconds;
  const std::pair<int, base::Duration> table[] = {
      {0, seconds(0)},    {1, seconds(0)},      {2, seconds(0)},           {3, seconds(1)},
      {4, seconds(2)},    {5, seconds(4)},      {10, seconds(128)},        {11, seconds(256)},
      {12, seconds(300)}, {1000, seconds(300)}, {1'000'000, seconds(300)},
  };
  for (const auto& [wrong, wait] : table)
    EXPECT_EQ(PairingThrottle::waitAfter(wrong), wait) << wrong << " wrong codes";
}

// One try per check, each against a fresh code of a million: a guesser that waits as it must
// needs days for a thousand tries, which find the code one time in a thousand.
TEST(PairingThrottle, GuessingTakesDaysNotSeconds) {
  PairingThrottle throttle;
  const base::MonoTime start{std::chrono::hours(1)};
  base::MonoTime now = start;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (!throttle.mayCheck(now))
      now = *throttle.nextCheck();
    ASSERT_TRUE(throttle.mayCheck(now));
    throttle.wrongCode(now);
  }
  EXPECT_GT(now - start, std::chrono::hours(24 * 3));
  // A right code starts over: the next may be checked at once.
  throttle.rightCode();
  EXPECT_TRUE(throttle.mayCheck(now));
  EXPECT_EQ(throttle.wrongCodes(), 0);
}

protocol::Hello helloFrom(std::string deviceID, std::int64_t version = 1) {
  protocol::Hello hello;
  hello.protocolVersion = version;
  hello.deviceName = "Tab";
  hello.deviceID = std::move(deviceID);
  return hello;
}

TEST(HelloDecision, TrustThenBusyInTheirOrder) {
  using Kind = HelloVerdict::Kind;
  const std::vector<std::string> paired{"KNOWN"};
  struct Case {
    const char* what;
    std::string deviceID;
    std::int64_t version;
    std::optional<std::string> token;
    bool forceTakeover;
    PairingContext context;
    Kind kind;
    bool addToPaired;
    HelloVerdict::Check check = HelloVerdict::Check::none;
  };
  const PairingContext open{paired, std::nullopt, false, false, false, std::nullopt};
  const PairingContext coded{paired, "042042", true, false, false, std::nullopt};
  const PairingContext inUse{paired, std::nullopt, true, false, true, "Other"};
  const Case cases[] = {
      {"another protocol", "KNOWN", 2, {}, false, open, Kind::mismatch, false},
      {"paired, code required", "KNOWN", 1, {}, false, coded, Kind::accept, false},
      {"new, no code required", "NEW", 1, {}, false, open, Kind::accept, true},
      {"new, right code", "NEW", 1, "042042", false, coded, Kind::accept, true,
       HelloVerdict::Check::right},
      {"new, wrong code", "NEW", 1, "42042", false, coded, Kind::needCode, false,
       HelloVerdict::Check::wrong},
      {"new, no token: the shown code stays", "NEW", 1, {}, false, coded, Kind::needCode, false},
      {"new, no token, none shown",
       "NEW",
       1,
       {},
       false,
       PairingContext{paired, std::nullopt, true, false, false, std::nullopt},
       Kind::needCode,
       false},
      {"new, the right code while codes wait", "NEW", 1, "042042", false,
       PairingContext{paired, "042042", true, false, false, std::nullopt, false}, Kind::wait,
       false},
      {"new, no token while codes wait",
       "NEW",
       1,
       {},
       false,
       PairingContext{paired, "042042", true, false, false, std::nullopt, false},
       Kind::needCode,
       false},
      {"paired while codes wait", "KNOWN", 1, "123", false,
       PairingContext{paired, "042042", true, false, false, std::nullopt, false}, Kind::accept,
       false},
      {"paired, session in use", "KNOWN", 1, {}, false, inUse, Kind::busy, false},
      {"paired, takeover", "KNOWN", 1, {}, true, inUse, Kind::accept, false},
      {"in use, but the hello is the active link's",
       "KNOWN",
       1,
       {},
       false,
       PairingContext{paired, std::nullopt, true, true, true, "Other"},
       Kind::accept,
       false},
      {"accepted session without a name",
       "KNOWN",
       1,
       {},
       false,
       PairingContext{paired, std::nullopt, true, false, true, std::nullopt},
       Kind::accept,
       false},
  };
  for (const auto& c : cases) {
    protocol::Hello hello = helloFrom(c.deviceID, c.version);
    hello.pairingToken = c.token;
    hello.forceTakeover = c.forceTakeover;
    ScriptedRandom random({(std::uint64_t{1} << 62) + 1000});
    const auto verdict = decideHello(hello, c.context, random);
    EXPECT_EQ(verdict.kind, c.kind) << c.what;
    EXPECT_EQ(verdict.addToPaired, c.addToPaired) << c.what;
    // A fresh code for a wrong one or when none is shown; else the code shown stays.
    const bool keepsShown = c.kind == Kind::needCode && !c.token && c.context.shownCode;
    const std::string code =
        c.kind != Kind::needCode ? "" : (keepsShown ? *c.context.shownCode : "250000");
    EXPECT_EQ(verdict.code, code) << c.what;
    EXPECT_EQ(verdict.check, c.check) << c.what;
  }
}

}  // namespace
}  // namespace qel::host::server
