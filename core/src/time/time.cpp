#include "qel/time.hpp"

#include "instant.hpp"

#include <algorithm>
#include <cstddef>

namespace qel::time {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kDaysPer400Years = 146'097;
// Days from 0000-03-01 to 1970-01-01: the civil algorithms below count years from March so
// that the leap day ends the year.
constexpr std::int64_t kEpochShiftDays = 719'468;

struct DivMod {
  Instant quotient;
  Instant remainder;  // 0 <= remainder < divisor
};

// Division rounded toward negative infinity; never overflows, even for the smallest instant.
constexpr DivMod floor_divmod(Instant value, Instant divisor) {
  DivMod r{value / divisor, value % divisor};
  if (r.remainder < 0) {
    r.remainder += divisor;
    r.quotient -= 1;
  }
  return r;
}

constexpr Instant floor_to_milli(Instant instant) {
  return instant - floor_divmod(instant, kNanosPerMilli).remainder;
}

constexpr bool is_leap_year(int year) {
  return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

constexpr int days_in_month(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (year 0..9999 here).
constexpr std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kDaysPer400Years + day_of_era - kEpochShiftDays;
}

struct CivilDate {
  Instant year;
  int month;
  int day;
};

// The inverse of days_from_civil, for any day count an instant can reach.
constexpr CivilDate civil_from_days(Instant days) {
  const DivMod era = floor_divmod(days + kEpochShiftDays, kDaysPer400Years);
  const auto day_of_era = static_cast<std::int64_t>(era.remainder);
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 is March
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const Instant year = era.quotient * 400 + year_of_era + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// Reads `count` decimal digits at `pos`; the caller has checked that they are within the text.
bool read_digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

void append_padded(std::string& out, Instant value, int width) {
  if (value < 0) {
    out += '-';
    // Years reach nowhere near the smallest value, so negating cannot overflow.
    value = -value;
  }
  char digits[40];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value > 0);
  for (int i = count; i < width; ++i)
    out += '0';
  while (count > 0)
    out += digits[--count];
}

}  // namespace

std::optional<Instant> parse_rfc3339(std::string_view text) noexcept {
  if (text.size() < 20)
    return std::nullopt;

  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!read_digits(text, 0, 4, year) || text[4] != '-' || !read_digits(text, 5, 2, month) ||
      text[7] != '-' || !read_digits(text, 8, 2, day)) {
    return std::nullopt;
  }
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ')
    return std::nullopt;
  if (!read_digits(text, 11, 2, hour) || text[13] != ':' || !read_digits(text, 14, 2, minute) ||
      text[16] != ':' || !read_digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }

  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (text[pos] == '.') {
    ++pos;
    int digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (digits < 9)
        nanos = nanos * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0)
      return std::nullopt;
    for (; digits < 9; ++digits)
      nanos *= 10;
  }

  if (pos >= text.size())
    return std::nullopt;
  std::int64_t offset_seconds = 0;
  const char zone = text[pos];
  if (zone == 'Z' || zone == 'z') {
    if (pos + 1 != text.size())
      return std::nullopt;
  } else if (zone == '+' || zone == '-') {
    int offset_hour = 0, offset_minute = 0;
    if (text.size() - pos != 6 || !read_digits(text, pos + 1, 2, offset_hour) ||
        text[pos + 3] != ':' || !read_digits(text, pos + 4, 2, offset_minute) || offset_hour > 23 ||
        offset_minute > 59) {
      return std::nullopt;
    }
    offset_seconds = offset_hour * 3600 + offset_minute * 60;
    // Local time ahead of UTC: the same instant is earlier on the UTC axis.
    if (zone == '+')
      offset_seconds = -offset_seconds;
  } else {
    return std::nullopt;
  }

  const std::int64_t seconds = days_from_civil(year, month, day) * kSecondsPerDay + hour * 3600 +
                               minute * 60 + second + offset_seconds;
  return static_cast<Instant>(seconds) * kNanosPerSecond + nanos;
}

bool is_rfc3339(std::string_view text) noexcept {
  return parse_rfc3339(text).has_value();
}

std::string format_rfc3339(Instant instant) {
  const DivMod seconds = floor_divmod(instant, kNanosPerSecond);
  const int millis = static_cast<int>(seconds.remainder / kNanosPerMilli);
  const DivMod days = floor_divmod(seconds.quotient, kSecondsPerDay);
  const int second_of_day = static_cast<int>(days.remainder);
  const CivilDate date = civil_from_days(days.quotient);

  std::string out;
  out.reserve(24);
  append_padded(out, date.year, 4);
  out += '-';
  append_padded(out, date.month, 2);
  out += '-';
  append_padded(out, date.day, 2);
  out += 'T';
  append_padded(out, second_of_day / 3600, 2);
  out += ':';
  append_padded(out, second_of_day / 60 % 60, 2);
  out += ':';
  append_padded(out, second_of_day % 60, 2);
  out += '.';
  append_padded(out, millis, 3);
  out += 'Z';
  return out;
}

std::int32_t compare_timestamps(std::string_view a, std::string_view b) noexcept {
  const std::optional<Instant> left = parse_rfc3339(a);
  const std::optional<Instant> right = parse_rfc3339(b);
  if (left && right) {
    if (*left == *right)
      return 0;
    return *left < *right ? -1 : 1;
  }
  if (left)
    return 1;
  if (right)
    return -1;
  return 0;
}

Instant instant_from_clock(std::chrono::system_clock::time_point reading) noexcept {
  using Period = std::chrono::system_clock::period;
  const Instant ticks = reading.time_since_epoch().count();
  // In 128 bits the scaling cannot overflow for any 64-bit tick count and common period.
  const Instant nanos = ticks * kNanosPerSecond * Period::num / Period::den;
  return std::max<Instant>(nanos, 0);
}

Instant wall_clock_now() noexcept {
  return instant_from_clock(std::chrono::system_clock::now());
}

std::string profile_timestamp_now() {
  return format_rfc3339(wall_clock_now());
}

Expected<std::string> profile_timestamp_after(std::optional<std::string_view> previous,
                                              std::optional<std::string_view> now) {
  Instant chosen = 0;
  if (now) {
    const std::optional<Instant> given = parse_rfc3339(*now);
    if (!given) {
      return std::unexpected(
          StreamInputError::invalid_message("now must be an RFC 3339 timestamp"));
    }
    chosen = *given;
  } else {
    // Used as an instant rather than as its text: a clock past 9999 must be reported as out of
    // range, not as a bad `now` that the caller never gave.
    chosen = wall_clock_now();
  }
  chosen = floor_to_milli(chosen);

  if (previous) {
    if (const std::optional<Instant> before = parse_rfc3339(*previous)) {
      chosen = std::max(chosen, floor_to_milli(*before) + kNanosPerMilli);
    }
  }

  std::string stamp = format_rfc3339(chosen);
  if (!is_rfc3339(stamp)) {
    return std::unexpected(
        StreamInputError::invalid_message("profile timestamp exceeds the RFC 3339 year range"));
  }
  return stamp;
}

}  // namespace qel::time
