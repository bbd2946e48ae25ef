// The value model every piece of the permission machinery speaks: the state of each permission,
// the setup items in their fixed order, the combined setup status with what is still missing and
// the notices the tablet is sent, the texts of each setup item, and the one-line answer of a
// freshly started copy of the program with its reader. Pure functions; any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qel/wire_messages.hpp>

#include "ports/PermissionStates.hpp"

namespace qel::host::ui {

// The permission states themselves are the ports' vocabulary: the permission monitor reports them
// to the server.
using host::ports::LocalNetworkState;
using host::ports::localNetworkStateFrom;
using host::ports::PermissionState;
using host::ports::permissionStateFrom;
using host::ports::rawValue;

enum class SetupItem : unsigned char { accessibility, screenRecording, localNetwork };
consteval auto wire_names(SetupItem) {
  return std::array<std::string_view, 3>{"accessibility", "screenRecording", "localNetwork"};
}
inline constexpr std::array<SetupItem, 3> kAllSetupItems{
    SetupItem::accessibility, SetupItem::screenRecording, SetupItem::localNetwork};
std::string_view rawValue(SetupItem item);
std::optional<SetupItem> setupItemFrom(std::string_view raw);

struct SetupStatus {
  PermissionState accessibility = PermissionState::notGranted;
  PermissionState screenRecording = PermissionState::notGranted;
  LocalNetworkState localNetwork = LocalNetworkState::checking;

  // One state per item; the local network has none while it is still being checked.
  std::optional<ports::PermissionState> state(SetupItem item) const;
  // The items still to do, in item order; empty once setup is complete. A local network still
  // being checked is not missing.
  std::vector<SetupItem> missing() const;
  // What the tablet is told about the two permissions, in order: needs relaunch, accessibility
  // missing, screen recording missing. The local network adds nothing here.
  std::vector<wire::ServerNotice> notices() const;
  bool operator==(const SetupStatus&) const = default;
};

// Which names the desktop's privacy panes carry: the later system renamed the accessibility
// pane.
enum class PaneNames : unsigned char { current, renamed };

// The texts a setup row shows.
std::string_view title(SetupItem item, PaneNames names = PaneNames::current);
std::string_view detail(SetupItem item, const SetupStatus& status);
std::string_view panePath(SetupItem item, PaneNames names = PaneNames::current);
std::string_view instruction(SetupItem item);
// The address that opens the item's privacy pane.
std::string settingsURL(SetupItem item);

// What a newly started copy of the program reports.
struct FreshPermissionProbe {
  bool accessibility = false;    // trusted and allowed to post events
  bool screenRecording = false;  // allowed to capture the screen
  // "accessibility=true screen=false", without a line end.
  std::string text() const;
  bool operator==(const FreshPermissionProbe&) const = default;
};

// Reads the probe's output: white-space separated key=value pieces whose value is exactly "true"
// or "false"; the first value of each key counts; none unless both keys are there.
std::optional<FreshPermissionProbe> parseProbeOutput(std::string_view output);

}  // namespace qel::host::ui
