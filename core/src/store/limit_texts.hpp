// What a store bounded by StoreLimits measures, and the reason it gives for a profile too large.
#pragma once

#include <cstddef>
#include <string>

#include "qel/profile.hpp"

namespace qel::store {

// What StoreLimits::max_profile_bytes measures.
inline std::size_t profile_file_bytes(const profile::Profile& profile) {
  return json::to_pretty_text(profile::to_value(profile)).size();
}

inline std::string profile_too_large(std::size_t bytes, std::size_t most) {
  return "the profile takes " + std::to_string(bytes) + " bytes, more than the " +
         std::to_string(most) + " a profile may take";
}

}  // namespace qel::store
