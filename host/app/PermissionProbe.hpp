// The one-shot permission probe: a newly started copy of the program says what it may do, free
// of anything the running copy has cached.
#pragma once

#include <span>

#include "platform/Permissions.hpp"
#include "ui/PermissionModel.hpp"

namespace qel::host::app {

// Whether any argument, the program's path included, is exactly "--probe-permissions".
bool wantsPermissionProbe(std::span<const char* const> arguments);

// Accessibility needs trust and event posting both; event posting is not asked about without
// trust.
ui::FreshPermissionProbe probePermissions(platform::Permissions& permissions);

}  // namespace qel::host::app
