// Profile stamps: RFC 3339 date-times that decide which of two versions of a profile is newer
// (last writer wins). A profile keeps its stamp as the text it arrived with, so that it is written
// back unchanged; this module only interprets stamps and makes new ones.
//
// Pure functions of their arguments, except the ones that read the wall clock. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qel/error.hpp"

namespace qel::time {

// Whether `text` is an RFC 3339 date-time: "YYYY-MM-DD", "T", "t" or a space, "hh:mm:ss", an
// optional fraction of at least one digit, then "Z", "z" or "+hh:mm" / "-hh:mm", with real month
// lengths and nothing after it.
bool is_rfc3339(std::string_view text) noexcept;

// -1, 0 or 1 as a's instant is earlier than, equal to or later than b's. A text that does not
// read sorts before every one that does, so it never wins last-writer-wins; two such texts are
// equal.
std::int32_t compare_timestamps(std::string_view a, std::string_view b) noexcept;

// The stamp of the wall clock's current time.
std::string profile_timestamp_now();

// The stamp for an edit: `now` (the wall clock when absent) truncated to its millisecond, but at
// least one millisecond after the millisecond of `previous` when that reads, so that an edit
// beats the version it replaces even when the clock has not moved or runs behind. An absent or
// unreadable `previous` sets no bound. Fails with InvalidMessage when `now` does not read or the
// stamp would fall outside the years 0000..9999.
Expected<std::string> profile_timestamp_after(std::optional<std::string_view> previous,
                                              std::optional<std::string_view> now);

}  // namespace qel::time
