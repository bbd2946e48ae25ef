// Global shortcuts as the user records and reads them.
#pragma once

#include <string>

#include "platform/KeyboardLayouts.hpp"
#include "settings/HotKeyTypes.hpp"

namespace qel::host::sources {

// The shortcut of a key press: its key code, and command, option, control and shift as hot-key
// bits (Caps Lock and the rest are not kept).
settings::RecordedShortcut recordedShortcut(const platform::MacKeyEvent& press);

// Its label as this computer presses it ("Ctrl+Alt+Super+P"): the key is named by the first key of
// the key catalog with that key code, else "key " and the code.
std::string displayString(const settings::RecordedShortcut& shortcut);

}  // namespace qel::host::sources
