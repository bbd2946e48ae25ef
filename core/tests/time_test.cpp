#include "qel/time.hpp"

#include "time/instant.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace qel::time {
namespace {

constexpr Instant at(std::int64_t seconds, std::int64_t nanos = 0) {
  return static_cast<Instant>(seconds) * kNanosPerSecond + nanos;
}

// Seconds since 1970 of some dates the cases use.
constexpr std::int64_t k2000 = 946'684'800;            // 2000-01-01T00:00:00Z
constexpr std::int64_t k2024LeapNoon = 1'709'208'000;  // 2024-02-29T12:00:00Z
constexpr std::int64_t kYear0 = -62'167'219'200;       // 0000-01-01T00:00:00Z
constexpr std::int64_t kYear10000 = 253'402'300'800;   // 10000-01-01T00:00:00Z

// Without a printer for 128-bit integers, failures show the instant as a stamp instead.
std::string show(std::optional<Instant> instant) {
  return instant
             ? format_rfc3339(*instant) + " (+" +
                   std::to_string(static_cast<std::int64_t>(*instant % kNanosPerSecond)) + " ns)"
             : "none";
}

TEST(ParseRfc3339, AcceptedForms_GiveTheirInstant) {
  struct Case {
    std::string_view text;
    Instant instant;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2000-01-01T00:00:00Z", at(k2000)},
      {"2000-01-01t00:00:00Z", at(k2000)},
      {"2000-01-01 00:00:00Z", at(k2000)},
      {"2000-01-01T00:00:00z", at(k2000)},
      {"2000-01-01T00:00:00-00:00", at(k2000)},
      {"2000-01-01T00:00:00+00:00", at(k2000)},
      {"2000-01-01T05:30:00+05:30", at(k2000)},
      {"1999-12-31T18:31:00-05:29", at(k2000)},
      {"2000-01-01T00:00:00+23:59", at(k2000 - 23 * 3600 - 59 * 60)},
      {"2024-02-29T12:00:00Z", at(k2024LeapNoon)},
      {"2000-02-29T00:00:00Z", at(k2000 + 59 * 86400)},
      // A second of 60 is plain arithmetic: the next minute's first second.
      {"1998-12-31T23:59:60Z", at(915'148'800)},
      {"2000-01-01T00:00:00.5Z", at(k2000, 500'000'000)},
      {"2000-01-01T00:00:00.000000001Z", at(k2000, 1)},
      {"2000-01-01T00:00:00.123456789Z", at(k2000, 123'456'789)},
      {"2000-01-01T00:00:00.123456789999Z", at(k2000, 123'456'789)},
      {"2000-01-01T00:00:00.000000000000000000000000000009Z", at(k2000)},
      {"2000-01-01T00:00:00.25+01:00", at(k2000 - 3600, 250'000'000)},
      {"0000-01-01T00:00:00Z", at(kYear0)},
      {"0000-01-01T00:00:00+23:00", at(kYear0 - 23 * 3600)},
      {"9999-12-31T23:59:59.999999999Z", at(kYear10000 - 1, 999'999'999)},
      {"9999-12-31T23:59:59-23:59", at(kYear10000 - 1 + 23 * 3600 + 59 * 60)},
  };
  for (const Case& c : cases) {
    const std::optional<Instant> parsed = parse_rfc3339(c.text);
    EXPECT_TRUE(parsed && *parsed == c.instant)
        << c.text << " gave " << show(parsed) << ", expected " << show(c.instant);
    EXPECT_TRUE(is_rfc3339(c.text)) << c.text;
  }
}

TEST(ParseRfc3339, RefusedTexts_AnswerNone) {
  using namespace std::string_view_literals;
  const std::string_view refused[] = {
      ""sv,
      "2000-01-01T00:00:00"sv,    // no zone
      "2000-01-01T00:00Z"sv,      // no seconds
      "2000-01-01T00:00:00.Z"sv,  // dot without digits
      "2000-01-01T00:00:00.aZ"sv,
      "2000-01-01T00:00:00."sv,
      "2000-01-01T00:00:00.5"sv,  // fraction, then nothing
      "2000-01-01T00:00:00ZZ"sv,
      "2000-01-01T00:00:00Z "sv,
      "2000-01-01T00:00:00Z\0"sv,
      " 2000-01-01T00:00:00Z"sv,
      "2000-01-01T00:00:00Q"sv,
      "2000-01-01T00:00:00+24:00"sv,
      "2000-01-01T00:00:00+00:60"sv,
      "2000-01-01T00:00:00+0530"sv,
      "2000-01-01T00:00:00+05:3"sv,
      "2000-01-01T00:00:00+05:300"sv,
      "2000-01-01T00:00:00+05-30"sv,
      "2000-01-01T00:00:00+5:30"sv,
      "2000-01-01T00:00:00+a5:30"sv,
      "2000-01-01T00:00:00 05:30"sv,
      "2000-01-01T00:00:00+05:30Z"sv,
      "2023-02-29T12:00:00Z"sv,
      "1900-02-29T00:00:00Z"sv,  // century, not divisible by 400
      "2100-02-29T00:00:00Z"sv,
      "2000-02-30T00:00:00Z"sv,
      "2000-04-31T00:00:00Z"sv,
      "2000-12-32T00:00:00Z"sv,
      "2000-13-01T00:00:00Z"sv,
      "2000-00-01T00:00:00Z"sv,
      "2000-01-00T00:00:00Z"sv,
      "2000-01-01T24:00:00Z"sv,
      "2000-01-01T00:60:00Z"sv,
      "2000-01-01T00:00:61Z"sv,
      "2000-01-01X00:00:00Z"sv,
      "2000-01-01_00:00:00Z"sv,
      "2000/01/01T00:00:00Z"sv,
      "2000-01-01T00.00.00Z"sv,
      "2000-1-01T00:00:00Z"sv,
      "20000-01-01T00:00:00Z"sv,  // five year digits
      "+2000-01-01T00:00:00Z"sv,
      "-0001-01-01T00:00:00Z"sv,
      "-2000-01-01T00:00:00Z"sv,
      "2000-01-01T0:00:00Z"sv,
      "2000-01-0１T00:00:00Z"sv,  // a digit beyond ASCII
      "2000-01-01T00:00:0 Z"sv,
      "200a-01-01T00:00:00Z"sv,
      "yesterday"sv,
  };
  for (std::string_view text : refused) {
    EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
    EXPECT_FALSE(is_rfc3339(text)) << text;
  }
}

TEST(ParseRfc3339, EveryShorterPrefix_IsRefused) {
  for (std::string_view text : {"2000-01-01T00:00:00.123456789+05:30", "2000-01-01T00:00:00.5Z"}) {
    ASSERT_TRUE(is_rfc3339(text));
    for (std::size_t length = 0; length < text.size(); ++length) {
      // A copy of exactly `length` bytes, so that a read past the end is a sanitizer finding.
      const std::string prefix(text.substr(0, length));
      EXPECT_FALSE(is_rfc3339(prefix)) << prefix;
    }
  }
}

TEST(FormatRfc3339, Instants_GiveTheTwentyFourCharacterStamp) {
  struct Case {
    Instant instant;
    std::string_view text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {at(-1, 999'999), "1969-12-31T23:59:59.000Z"},
      {at(0, 1'999'999), "1970-01-01T00:00:00.001Z"},
      {at(k2000), "2000-01-01T00:00:00.000Z"},
      {at(k2000 + 59 * 86400 + 9 * 3600 + 5 * 60 + 7, 42'000'000), "2000-02-29T09:05:07.042Z"},
      {at(k2024LeapNoon, 999'999'999), "2024-02-29T12:00:00.999Z"},
      {at(kYear0), "0000-01-01T00:00:00.000Z"},
      {at(kYear10000) - 1, "9999-12-31T23:59:59.999Z"},
      // Outside four digits: readable to a person, refused by the parser.
      {at(kYear10000), "10000-01-01T00:00:00.000Z"},
      {at(kYear0) - 1, "-0001-12-31T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_rfc3339(c.instant), c.text);
  }
}

TEST(FormatRfc3339, ExtremeInstants_DoNotOverflow) {
  const Instant largest = ~(static_cast<Instant>(1) << 127);
  const Instant smallest = -largest - 1;
  for (Instant instant : {largest, smallest}) {
    const std::string text = format_rfc3339(instant);
    EXPECT_GT(text.size(), 24u) << text;
    EXPECT_FALSE(is_rfc3339(text)) << text;
  }
  EXPECT_EQ(format_rfc3339(smallest).front(), '-');
}

// Walks the calendar a day at a time with its own month arithmetic, so that the era formulas of
// both directions are checked against a model that shares nothing with them.
TEST(FormatRfc3339, EveryDayOfYears0000To9999_RoundTripsThroughTheParser) {
  auto leap = [](int y) { return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0); };
  const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::int64_t days = kYear0 / 86400;
  char expected[64];
  for (int year = 0; year <= 9999; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int length = month_days[month - 1] + (month == 2 && leap(year) ? 1 : 0);
      for (int day = 1; day <= length; ++day, ++days) {
        // A time of day that moves with the date, so that each field is exercised.
        const std::int64_t second_of_day = ((days * 7919) % 86400 + 86400) % 86400;
        const Instant instant = at(days * 86400 + second_of_day, 123'456'789);
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d.123Z", year, month,
                      day, static_cast<int>(second_of_day / 3600),
                      static_cast<int>(second_of_day / 60 % 60),
                      static_cast<int>(second_of_day % 60));
        const std::string text = format_rfc3339(instant);
        ASSERT_EQ(text, expected);
        const std::optional<Instant> parsed = parse_rfc3339(text);
        ASSERT_TRUE(parsed && *parsed == instant - 456'789) << text;
      }
    }
  }
  EXPECT_EQ(days, kYear10000 / 86400);
}

TEST(CompareTimestamps, Pairs_OrderByInstantWithUnreadableFirst) {
  struct Case {
    std::string_view a;
    std::string_view b;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"2000-01-01T01:00:00+01:00", "2000-01-01T00:00:00Z", 0},
      {"2000-01-01T00:00:00.1234567891Z", "2000-01-01T00:00:00.123456789Z", 0},
      {"2000-01-01T00:00:00.5Z", "2000-01-01T00:00:00.500Z", 0},
      {"1998-12-31T23:59:60Z", "1999-01-01T00:00:00Z", 0},
      {"2000-01-01T00:00:00.000000001Z", "2000-01-01T00:00:00Z", 1},
      {"2000-01-01T00:00:00Z", "2000-01-01T00:00:00.000000001Z", -1},
      {"2000-01-01T00:00:00+00:01", "1999-12-31T23:59:59.999Z", -1},
      {"2000-01-02T00:00:00Z", "2000-01-01T00:00:00Z", 1},
      {"0000-01-01T00:00:00Z", "1970-01-01T00:00:00Z", -1},
      {"garbage", "2000-01-01T00:00:00Z", -1},
      {"2000-01-01T00:00:00Z", "garbage", 1},
      {"0000-01-01T00:00:00Z", "", 1},
      {"garbage", "", 0},
      {"2000-01-01T00:00:00", "2000-01-01T00:00:00+24:00", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_timestamps(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(ProfileTimestampAfter, GivenNow_BeatsPreviousOrFailsInOrder) {
  struct Case {
    std::optional<std::string_view> previous;
    std::optional<std::string_view> now;
    std::string_view expected;  // the stamp, or the failure's detail
    bool fails;
  };
  constexpr std::string_view kBadNow = "now must be an RFC 3339 timestamp";
  constexpr std::string_view kOutOfRange = "profile timestamp exceeds the RFC 3339 year range";
  const Case cases[] = {
      // The same millisecond as the previous version: one millisecond after it.
      {"2000-01-01T00:00:00Z", "2000-01-01T00:00:00Z", "2000-01-01T00:00:00.001Z", false},
      // A clock behind the previous version: one millisecond after its millisecond.
      {"2030-01-01T00:00:00.0005Z", "2020-01-01T00:00:00Z", "2030-01-01T00:00:00.001Z", false},
      {"2030-01-01T00:00:00.500Z", "2020-01-01T00:00:00Z", "2030-01-01T00:00:00.501Z", false},
      // Already a millisecond or more later: now itself, truncated and in UTC.
      {"2000-01-01T00:00:00.000Z", "2000-01-01T00:00:00.001Z", "2000-01-01T00:00:00.001Z", false},
      {"2000-01-01T00:00:00Z", "2000-01-01T00:00:01.9999999Z", "2000-01-01T00:00:01.999Z", false},
      {std::nullopt, "2000-01-01T02:00:00.123456+02:00", "2000-01-01T00:00:00.123Z", false},
      {"garbage", "2000-01-01T00:00:00Z", "2000-01-01T00:00:00.000Z", false},
      {"", "2000-01-01T00:00:00Z", "2000-01-01T00:00:00.000Z", false},
      // Before 1970 the millisecond is still the one below.
      {std::nullopt, "1969-12-31T23:59:59.9995Z", "1969-12-31T23:59:59.999Z", false},
      {std::nullopt, "0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z", false},
      {"1998-12-31T23:59:60Z", "1998-12-31T23:59:59Z", "1999-01-01T00:00:00.001Z", false},
      {std::nullopt, "9999-12-31T23:59:59.999999Z", "9999-12-31T23:59:59.999Z", false},
      // Failures: a now that does not read, checked before anything else...
      {std::nullopt, "yesterday", kBadNow, true},
      {"2000-01-01T00:00:00Z", "", kBadNow, true},
      {"9999-12-31T23:59:59.999Z", "2000-01-01T00:00:00", kBadNow, true},
      // ...then a stamp outside the years 0000 to 9999.
      {"9999-12-31T23:59:59.999Z", "2000-01-01T00:00:00Z", kOutOfRange, true},
      {std::nullopt, "9999-12-31T23:00:00-01:00", kOutOfRange, true},
      {std::nullopt, "0000-01-01T00:00:00+00:01", kOutOfRange, true},
  };
  for (const Case& c : cases) {
    const Expected<std::string> stamp = profile_timestamp_after(c.previous, c.now);
    const std::string label =
        std::string(c.previous.value_or("(none)")) + " / " + std::string(c.now.value_or("(none)"));
    if (c.fails) {
      ASSERT_FALSE(stamp.has_value()) << label << " gave " << *stamp;
      EXPECT_EQ(stamp.error().kind(), StreamInputError::Kind::InvalidMessage) << label;
      EXPECT_EQ(stamp.error().detail(), c.expected) << label;
    } else {
      ASSERT_TRUE(stamp.has_value()) << label << ": " << stamp.error().text();
      EXPECT_EQ(*stamp, c.expected) << label;
    }
  }
}

TEST(ProfileTimestampAfter, ChainedEdits_StrictlyIncrease) {
  // The first edit carries over into the next second.
  std::string previous = "2000-01-01T00:00:00.999999Z";
  for (int edit = 0; edit < 5; ++edit) {
    const Expected<std::string> next = profile_timestamp_after(previous, "2000-01-01T00:00:00Z");
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(compare_timestamps(*next, previous), 1) << *next << " after " << previous;
    previous = *next;
  }
  EXPECT_EQ(previous, "2000-01-01T00:00:01.004Z");
}

TEST(ProfileTimestampAfter, WallClock_IsUsedWhenNowIsAbsent) {
  const Instant before = wall_clock_now();
  const Expected<std::string> plain = profile_timestamp_after(std::nullopt, std::nullopt);
  const Instant after = wall_clock_now();
  ASSERT_TRUE(plain.has_value());
  const std::optional<Instant> instant = parse_rfc3339(*plain);
  ASSERT_TRUE(instant.has_value());
  EXPECT_GE(*instant, before - before % kNanosPerMilli);
  EXPECT_LE(*instant, after);

  // A previous version far in the future still wins over the clock.
  EXPECT_EQ(profile_timestamp_after("2999-06-01T00:00:00.250Z", std::nullopt),
            Expected<std::string>("2999-06-01T00:00:00.251Z"));
}

TEST(ProfileTimestampNow, WallClock_GivesAReadableMillisecondStamp) {
  const Instant before = wall_clock_now();
  const std::string stamp = profile_timestamp_now();
  const Instant after = wall_clock_now();
  ASSERT_EQ(stamp.size(), 24u) << stamp;
  EXPECT_EQ(stamp.back(), 'Z');
  const std::optional<Instant> instant = parse_rfc3339(stamp);
  ASSERT_TRUE(instant.has_value()) << stamp;
  EXPECT_EQ(*instant % kNanosPerMilli, 0);
  EXPECT_GE(*instant, before - before % kNanosPerMilli);
  EXPECT_LE(*instant, after);
}

TEST(InstantFromClock, Readings_CountFrom1970AndNeverBefore) {
  using std::chrono::system_clock;
  using namespace std::chrono_literals;
  const system_clock::time_point epoch{};
  EXPECT_TRUE(instant_from_clock(epoch) == 0);
  EXPECT_TRUE(instant_from_clock(epoch + 1500ms) == at(1, 500'000'000));
  EXPECT_TRUE(instant_from_clock(epoch + 946'684'800s) == at(k2000));
  EXPECT_TRUE(instant_from_clock(epoch - 1ms) == 0);
  EXPECT_TRUE(instant_from_clock(system_clock::time_point::min()) == 0);
  EXPECT_EQ(format_rfc3339(instant_from_clock(epoch - 24h * 365)), "1970-01-01T00:00:00.000Z");
  EXPECT_GT(instant_from_clock(system_clock::time_point::max()), at(k2000));
}

}  // namespace
}  // namespace qel::time
