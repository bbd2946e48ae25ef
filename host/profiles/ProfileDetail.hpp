// The texts and choices of the profile detail pane and the profile rows that depend on no widget:
// the three tabs, where an entry comes from (as a row's badge and as the pane's caption), and the
// line naming this computer's keyboard layout. Main thread (translated texts).
#pragma once

#include <QString>
#include <optional>
#include <span>
#include <string_view>

#include "input/KeyboardLayoutMap.hpp"
#include "profiles/ProfileLibrary.hpp"

namespace qel::host::profiles {

enum class ProfileDetailTab : unsigned char { quickKeys, gestures, pen };
std::span<const ProfileDetailTab> allDetailTabs();
std::string_view rawValue(ProfileDetailTab tab);
std::optional<ProfileDetailTab> detailTabFromRaw(std::string_view raw);
QString title(ProfileDetailTab tab);

// "Built-in", "Edited", "Yours".
QString originBadge(ProfileOrigin origin);
// What the origin means for editing, under "Applies to".
QString originCaption(ProfileOrigin origin);

// "Keyboard on this computer: Français (AZERTY)"; the family is left out when the name holds it.
QString keyboardLayoutLine(const input::KeyboardLayoutMap* current);

}  // namespace qel::host::profiles
