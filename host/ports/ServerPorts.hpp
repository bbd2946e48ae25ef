// The services around the server that it calls but does not own: small interfaces, so that the
// server can be built and tested before (and without) the windows, monitors and bridges behind
// them. The program gives working stand-ins; tests give fakes that record what they are asked.
// Everything here is called on the main thread unless a declaration says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qel/store.hpp>
#include <qel/wire_messages.hpp>

#include "base/Types.hpp"
#include "link/Listeners.hpp"
#include "ports/FitButtonPort.hpp"
#include "ports/PermissionStates.hpp"
#include "ports/SourcePickerPort.hpp"
#include "settings/HotKeyTypes.hpp"
#include "settings/SettingKeys.hpp"

namespace qel::host::ports {

// The permission states of the whole program, one instance shared by everyone who shows them.
class PermissionMonitorPort {
 public:
  virtual ~PermissionMonitorPort() = default;
  virtual ports::PermissionState screen() const = 0;
  virtual ports::PermissionState accessibility() const = 0;
  virtual ports::LocalNetworkState localNetwork() const = 0;
  virtual void setLocalNetwork(ports::LocalNetworkState state) = 0;
  // The server's listeners, as they stand after starting and after each change.
  virtual void setListeningPorts(ports::ListeningPorts ports) = 0;
  // The states are pinned and not changed from outside.
  virtual bool fixed() const = 0;
  // Recomputes the states; onChange runs when one changed.
  virtual void refresh() = 0;
  // Remembers that the permission works for this build (a stream's first frame proves it for
  // the screen).
  virtual void recordWorkedRequirement(ports::PermissionKind kind) = 0;
  // Set by the server.
  std::function<void()> onChange;

  // When the user last declined a capture; the screen's state shows it for a while. None once a
  // stream's frame went out or the permission was reset.
  std::optional<base::MonoTime> captureDeclinedAt() const { return m_captureDeclinedAt; }
  void noteCaptureDeclined(base::MonoTime when) { m_captureDeclinedAt = when; }
  void forgetCaptureDeclined() { m_captureDeclinedAt.reset(); }

 private:
  std::optional<base::MonoTime> m_captureDeclinedAt;
};

// A tablet that uses this computer's profiles, as the App Profiles window lists it.
struct ProfileTablet {
  std::string name;
  bool usesProfiles = false;  // it takes every profile change live
  bool operator==(const ProfileTablet&) const = default;
};

// The profile library: the profiles in effect, kept in the core's store and in the profiles file.
class ProfileLibraryPort {
 public:
  virtual ~ProfileLibraryPort() = default;
  // Any thread: the store guards itself.
  virtual store::ProfileStore& store() = 0;
  // A tablet's profile, stored by the core's rules; the file is saved when the store changed,
  // and a profile kept out is logged.
  virtual store::UpsertOutcome upsert(const profile::Profile& profile) = 0;
  // A tablet's deletion; the file is saved when a profile went.
  virtual store::DeleteOutcome deleteProfile(std::string_view appKey) = 0;
  // Rebuilds what the App Profiles window shows from the store.
  virtual void reload() = 0;
  // The tablets the App Profiles window lists.
  virtual void setTablets(std::vector<ProfileTablet> tablets) = 0;
  // Set by the server; runs after an edit made on this computer, with whether the tablets need
  // a full snapshot as well.
  std::function<void(const wire::ProfileChangedMessage&, bool sendSnapshot)> onLocalChange;
};

// Keeps a reverse rule from every Android tablet on a cable to the cable port.
class UsbBridgePort {
 public:
  virtual ~UsbBridgePort() = default;
  // Starts the periodic poll unless it runs.
  virtual void start() = 0;
  // At quit: ends the poll and the program's own adb server, if it started one.
  virtual void stopOwnServer() = 0;
  // Looks for an adb unless one is known (after any poll in progress); `done` runs on the main
  // thread with whether one is known now.
  virtual void rescanADB(std::function<void(bool known)> done) = 0;
};

// The download of the program's own adb, which asks the bridge whether the copy it installed is
// found.
class AdbDownloadPort {
 public:
  virtual ~AdbDownloadPort() = default;
  // Set by the server once the bridge polls; none while it does not.
  std::function<void(std::function<void(bool known)> done)> rescan;
};

// System-wide keyboard shortcuts.
class HotKeyRegistry {
 public:
  virtual ~HotKeyRegistry() = default;
  // Replaces whatever is registered under `name`. 0 on success, else the system's error code
  // (-1 when no registration came back); only on success does `handler` run, on the main thread,
  // when the shortcut is pressed.
  virtual int registerHotKey(std::string_view name, settings::RecordedShortcut shortcut,
                             std::function<void()> handler) = 0;
  // Lets go of whatever is registered under `name`; nothing when it holds nothing.
  virtual void unregisterHotKey(std::string_view name) = 0;
  // Whether the desktop uses the combination itself (one of its enabled system shortcuts); false
  // when the desktop cannot say.
  virtual bool isSystemShortcut(settings::RecordedShortcut shortcut) = 0;
};

// Shows a short message to the person at this computer in a panel of its own, for a few
// seconds, in place of the one shown.
class NoticePresenter {
 public:
  virtual ~NoticePresenter() = default;
  virtual void show(std::string message, bool isError) = 0;
};

// The area selector: the person drags out the area of a display to stream.
class RegionSelectorPort {
 public:
  using Completion = std::function<void(std::optional<settings::ScreenArea>)>;
  virtual ~RegionSelectorPort() = default;
  // Opens it with `remembered` selected on its display. `completion` runs once, after the
  // selector is gone, with the area chosen or none when cancelled. Does nothing while open.
  virtual void show(std::optional<settings::ScreenArea> remembered, Completion completion) = 0;
};

// The quick-stamp area: an area of a fixed size that follows the pointer until it is stamped.
class QuickRegionPort {
 public:
  using OnResize = std::function<void(base::SizeD)>;
  using OnPreview = std::function<void(const settings::ScreenArea&)>;
  using Completion = std::function<void(std::optional<settings::ScreenArea>)>;
  virtual ~QuickRegionPort() = default;
  // Opens it at `size`. `onResize` hears each new size; `onPreview` the area under the pointer as
  // it moves (at most every 0.05 s) and after each resize; `completion` runs once, after it is
  // gone, with the area stamped or none when cancelled. Does nothing while open.
  virtual void begin(base::SizeD size, OnResize onResize, OnPreview onPreview,
                     Completion completion) = 0;
};

// Every port the server is built with; each outlives the server.
struct ServerPorts {
  PermissionMonitorPort& permissions;
  ProfileLibraryPort& profiles;
  UsbBridgePort& usbBridge;
  AdbDownloadPort& adbDownload;
  HotKeyRegistry& hotKeys;
  link::ListenerFactory& listeners;
  NoticePresenter& notices;
  RegionSelectorPort& regionSelector;
  QuickRegionPort& quickRegion;
  SourcePickerPort& sourcePicker;
  FitButtonPort& fitButton;
};

}  // namespace qel::host::ports
