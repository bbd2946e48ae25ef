// Matching against an app key normalised once, for the scans over many profiles. Internal to the
// core.
#pragma once

#include <string_view>

#include "qel/profile.hpp"

namespace qel::profile {

// profile_applies_to for a key that is already the result of normalize_app_key.
bool applies_to_normalized(const Profile& profile, std::string_view normalized);

}  // namespace qel::profile
