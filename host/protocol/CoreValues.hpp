// Values of the core that the host's windows and server use as they are: made once on first use
// (thread-safe), then only read.
#pragma once

#include <string_view>
#include <vector>

#include "qel/keys.hpp"
#include "qel/profile.hpp"

namespace qel::host::protocol {

// Every named key in the core's order.
const std::vector<keys::NamedKey>& namedKeyList();
// An action that does nothing (type "none"), every other member absent: where a new action starts.
const profile::ProfileAction& emptyProfileAction();
const profile::ProfileGestures& emptyProfileGestures();
const profile::ProfilePen& emptyProfilePen();
// The app key of the profile for every application without its own: "*".
std::string_view everyOtherAppKeyValue();

}  // namespace qel::host::protocol
