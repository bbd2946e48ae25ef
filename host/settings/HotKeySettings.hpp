// The global shortcuts as the user defaults keep them under kHotKeys: a JSON object with a
// {"keyCode":…,"carbonModifiers":…} object for each action by its name.
#pragma once

#include "platform/UserDefaults.hpp"
#include "settings/SettingKeys.hpp"

namespace qel::host::settings {

// Each action's stored shortcut, and the default for an action that has none. Stored data that
// is not an object of shortcut objects throughout is not used at all: one bad member spoils them
// all. Members of unknown names are ignored.
HotKeyBindings loadHotKeys(platform::UserDefaults& defaults);
// Stores every action's shortcut (the defaults for actions `bindings` lacks), as compact JSON.
void saveHotKeys(platform::UserDefaults& defaults, const HotKeyBindings& bindings);

}  // namespace qel::host::settings
