/*
 * Checks for and starts a system tray on a test's X server: startTray launches trayer on that
 * display and polls trayRunning until the tray selection has an owner.
 */
#include "TrayOnX.hpp"

#include "XServer.hpp"

// Last: Xlib's macros would otherwise rename what the headers above declare.
#include <X11/Xlib.h>

namespace qel::host::app {

bool trayRunning(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x)
    return false;
  // A nonzero owner means some client holds screen 0's tray selection; the connection is closed
  // either way before answering.
  const bool owned = XGetSelectionOwner(x, XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False)) != 0;
  XCloseDisplay(x);
  return owned;
}

std::unique_ptr<testing::ChildProcess> startTray(const std::string& display,
                                                 const std::filesystem::path& outputFolder,
                                                 std::string& refused) {
  using namespace std::chrono_literals;
  const auto trayer = testing::findProgram("trayer");
  if (!trayer) {
    refused = "trayer is not installed";
    return nullptr;
  }
  auto tray = std::make_unique<testing::ChildProcess>(
      std::vector<std::string>{*trayer, "--edge", "top", "--align", "right", "--widthtype",
                               "request", "--height", "32", "--SetDockType", "true"},
      std::map<std::string, std::optional<std::string>>{{"DISPLAY", display}}, outputFolder);
  // Waits up to twenty seconds, then gives up with trayer's error output as the reason, dropping
  // the child object on return.
  if (!testing::waitFor([&] { return trayRunning(display); }, 20s)) {
    refused = "trayer did not take the tray: " + tray->errors();
    return nullptr;
  }
  return tray;
}

}  // namespace qel::host::app
