// A profile's "updatedAt" as an instant, for the profile rules and their tests.
#pragma once

#include <optional>

#include "qel/profile.hpp"
#include "time/instant.hpp"

namespace qel::profile {

// The instant of "updatedAt", none when it is not an RFC 3339 date-time.
std::optional<time::Instant> updated_instant(const Profile& profile);

}  // namespace qel::profile
