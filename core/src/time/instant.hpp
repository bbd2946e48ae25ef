// Stamps as instants, for the core's own sources: the 128-bit arithmetic stays out of the public
// headers. Pure functions of their arguments, except wall_clock_now. Any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qel::time {

// Nanoseconds since 1970-01-01T00:00:00Z, negative before. 64 bits of nanoseconds end in 2262,
// short of the year 9999 that stamps may name. __extension__: a deliberate GCC and Clang type,
// which -Wpedantic would otherwise flag.
__extension__ using Instant = __int128;

inline constexpr Instant kNanosPerMilli = 1'000'000;
inline constexpr Instant kNanosPerSecond = 1'000'000'000;

// Reads an RFC 3339 date-time: "YYYY-MM-DD", "T", "t" or a space, "hh:mm:ss", an optional
// fraction of at least one digit (digits after the ninth are ignored), then "Z", "z" or "+hh:mm" /
// "-hh:mm". Dates are proleptic Gregorian with real month lengths; a second of 60 counts as 60
// seconds, without a leap-second table. None for anything else, trailing bytes included.
std::optional<Instant> parse_rfc3339(std::string_view text) noexcept;

// The 24-character UTC form the system writes, milliseconds truncated toward the past:
// "2026-03-01T09:05:07.042Z". A year outside 0000..9999 prints with more digits or a leading
// minus, which parse_rfc3339 refuses.
std::string format_rfc3339(Instant instant);

// A clock reading as an instant; a reading before 1970 counts as 1970-01-01T00:00:00Z.
Instant instant_from_clock(std::chrono::system_clock::time_point reading) noexcept;
// The wall clock, read as above.
Instant wall_clock_now() noexcept;

}  // namespace qel::time
