// A system tray on the test's X server: trayer, started and ended by process id (the object
// ends it), and the wait until it owns the tray selection, since only then does a program that
// starts find a tray.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ChildProcess.hpp"

namespace qel::host::app {

// Whether a tray owns the selection programs look for on `display`'s first screen.
bool trayRunning(const std::string& display);

// The tray, running; none, with the reason in `refused`, where trayer is missing or does not
// come up.
std::unique_ptr<testing::ChildProcess> startTray(const std::string& display,
                                                 const std::filesystem::path& outputFolder,
                                                 std::string& refused);

}  // namespace qel::host::app
