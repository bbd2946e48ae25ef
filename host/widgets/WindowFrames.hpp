// Windows that come back where the user left them: a window's frame is kept in the user defaults
// under its identifier (settings::windowFrameKey) and put back when the window is made again.
//
//   auto* window = new QWidget;                    // made once, kept when closed
//   window->resize(860, 600);                      // the size for a first launch
//   if (!widgets::rememberFrame(*window, "SetupWindow", defaults))
//     widgets::centreOnScreen(*window);
//
// Main thread.
#pragma once

#include <QWidget>
#include <string>

#include "platform/UserDefaults.hpp"

namespace qel::host::widgets {

// Puts back the frame saved under `identifier`, if one is, and from now on saves the window's
// frame whenever it moves, is resized or is hidden. True when a saved frame was put back; a
// stored value that is not a saved frame counts as none. `defaults` outlives the window.
bool rememberFrame(QWidget& window, const std::string& identifier,
                   platform::UserDefaults& defaults);

// Whether the frame saved under `identifier` lies at the very origin of the screen, as a frame
// that was never placed does: such a frame counts as none, and the window is centred as on a
// first launch.
bool savedFrameAtOrigin(platform::UserDefaults& defaults, const std::string& identifier);

// Moves the window to the middle of the screen it is on (the primary screen when it is on none),
// within the part of that screen that panels leave free.
void centreOnScreen(QWidget& window);

// Shows the window in front and active. With `centre` (no saved frame), it is centred once shown,
// when its decorations exist and its frame is whole.
void showInFront(QWidget& window, bool centre);

}  // namespace qel::host::widgets
