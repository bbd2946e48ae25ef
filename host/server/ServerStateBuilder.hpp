// The server state a tablet receives: every member from a snapshot of the controller's state,
// the coded notices in their order, and the name of what is streamed. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/SessionRecords.hpp"
#include "qel/wire_messages.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::server {

struct ServerStateInputs {
  std::vector<protocol::DisplayInfo> displays;
  std::optional<std::uint32_t> activeDisplayID;
  // Each entry of the virtual display's availability: a requirement and whether it holds.
  std::vector<std::pair<std::string, bool>> virtualDisplayAvailability;
  bool isStreaming = false;
  video::CaptureSource activeSource = video::CaptureSource::display(0);
  std::optional<std::string> lastError;
  bool hasScreenRecording = true;
  bool hasAccessibility = true;
  std::string screenRecordingState = "granted";  // granted, notGranted, stale, needsRelaunch
  std::string accessibilityState = "granted";
  // The permission monitor's notices for missing or stale permissions, in its order.
  std::vector<wire::ServerNotice> permissionNotices;
  bool localNetworkDenied = false;
  std::string availability = "ready";  // ready, locked, loginWindow, displayAsleep
  std::string osVersion;
  std::optional<std::string> shortVersion;  // of this program, when it has one
  // The notice book's contents.
  std::optional<std::string> pendingNotice;
  std::vector<wire::ServerNotice> pendingNotices;
  std::optional<wire::ServerNotice> lastErrorNotice;
};

protocol::ServerState buildServerState(const ServerStateInputs& inputs);

// The permission notices, local network, availability and the last error's notice (while the
// stream is stopped with an error), then each pending notice that is not already among them.
std::vector<wire::ServerNotice> stateNotices(const ServerStateInputs& inputs);

// What is streamed, as the tablet names it: "display" with the display's name, "window" with
// "App — Title" (the application alone for an empty title), "app" with its name, "area" with
// its size in whole points ("800×600").
wire::SourceInfo sourceInfo(const video::CaptureSource& source,
                            const std::vector<protocol::DisplayInfo>& displays);

}  // namespace qel::host::server
