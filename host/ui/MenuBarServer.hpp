// What the menu window shows of the server and what its controls ask of it. The window reads the
// server's published state itself; the only state of its own is what it derives from that for
// showing. The program hands it the one server; the window's tests give it a server of their own.
// Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/ServerModel.hpp"
#include "settings/HotKeyTypes.hpp"
#include "settings/StreamQuality.hpp"

namespace qel::host::ui {

// What kind of thing is being streamed: each has its own symbol.
enum class StreamedKind : std::uint8_t { display, window, app, area };

// What the window shows that the published state holds in another form.
struct MenuBarState {
  StreamedKind streamedKind = StreamedKind::display;
  std::string streamedDescription;
  // The shortcut of each source action as the user reads it; an action without one is absent.
  std::map<settings::HotKeyAction, std::string> shortcuts;
  std::vector<std::string> displayNames;
  bool operator==(const MenuBarState&) const = default;
};

// The window's derived state: what streams by its kind and description, the shortcuts as the
// user reads them, the displays by name.
MenuBarState menuBarState(const server::PublishedState& published);

class MenuBarServer {
 public:
  virtual ~MenuBarServer() = default;

  // What the server publishes; every assignment tells the subscribers.
  virtual const server::PublishedModel& published() const = 0;

  // The server's copy of the permission states taken afresh.
  virtual void refreshPermissionState() = 0;
  // Goodbye to the connected tablet and its link closed shortly after; nothing without one.
  virtual void disconnect() = 0;
  // What a source action's global shortcut does: the source picker, the area selector, the
  // quick-stamp area or the main display whole.
  virtual void chooseSource(settings::HotKeyAction action) = 0;
  virtual void setQuality(settings::StreamQuality quality) = 0;
  virtual void setRequirePairingCode(bool required) = 0;
  virtual void setShowFitButton(bool show) = 0;
  virtual void forgetPairedDevices() = 0;
};

}  // namespace qel::host::ui
