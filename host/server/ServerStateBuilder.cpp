/*
 * Turns a snapshot of the controller's state into the server state a tablet receives.
 * buildServerState copies the plain fields and derives the flags from the capture source. It then
 * adds the notice list from stateNotices and the source's name from sourceInfo.
 * makeTextsWellFormed runs last, over the finished state, so every text filled in above is
 * covered. Each function here works only from its arguments.
 */
#include "server/ServerStateBuilder.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/Utf8Text.hpp"
#include "qel/constants.hpp"

namespace qel::host::server {

namespace {

// A notice that carries only its code, with no parameters.
wire::ServerNotice plainNotice(std::string_view code) {
  return wire::ServerNotice{std::string(code), {}};
}

// Truncates toward zero, so 800.7 becomes "800" and 599.9 becomes "599".
std::string wholePoints(double value) {
  return std::to_string(static_cast<std::int64_t>(value));
}

// An absent text stays absent; only a present one is converted.
std::optional<std::string> wellFormed(const std::optional<std::string>& text) {
  if (!text)
    return std::nullopt;
  return base::wellFormedUtf8(*text);
}

// Texts from this computer (its names, versions and error texts, which a locale or a file may
// give in another encoding) become well-formed UTF-8: a tablet cannot read a state that is not.
void makeTextsWellFormed(protocol::ServerState& state) {
  for (auto& display : state.displays)
    display.name = base::wellFormedUtf8(display.name);
  state.sourceDescription = wellFormed(state.sourceDescription);
  state.errorDescription = wellFormed(state.errorDescription);
  state.notice = wellFormed(state.notice);
  state.hostOSVersion = wellFormed(state.hostOSVersion);
  state.hostApp = wellFormed(state.hostApp);
  for (auto& notice : state.notices)
    for (auto& [name, value] : notice.params)
      value = base::wellFormedUtf8(value);
  if (state.source)
    state.source->name = wellFormed(state.source->name);
}

}  // namespace

// Builds the list in a fixed order: permission notices, then local network, then availability,
// then the last error. The pending notices are checked only against that first part. For example,
// with permissions [A] and the local network denied, the base is [A, L]. Pending notices [L, P]
// then add only P, giving [A, L, P].
std::vector<wire::ServerNotice> stateNotices(const ServerStateInputs& inputs) {
  std::vector<wire::ServerNotice> notices = inputs.permissionNotices;
  if (inputs.localNetworkDenied)
    notices.push_back(plainNotice(constants::notice_local_network_missing()));
  // "locked" and "loginWindow" share one notice; the display-asleep notice is added only when
  // neither of them applies.
  if (inputs.availability == "locked" || inputs.availability == "loginWindow")
    notices.push_back(plainNotice(constants::notice_computer_locked()));
  else if (inputs.availability == "displayAsleep")
    notices.push_back(plainNotice(constants::notice_display_asleep()));
  // The error's notice shows only while the stream is stopped, and only when both the error text
  // and its notice are set.
  if (!inputs.isStreaming && inputs.lastError && inputs.lastErrorNotice)
    notices.push_back(*inputs.lastErrorNotice);
  const std::size_t baseCount = notices.size();
  for (const auto& pending : inputs.pendingNotices) {
    // Both iterators are taken afresh on each pass because push_back can reallocate the vector and
    // invalidate any iterator kept from an earlier pass.
    const auto base = notices.begin();
    const auto baseEnd = notices.begin() + static_cast<std::ptrdiff_t>(baseCount);
    if (std::find(base, baseEnd, pending) == baseEnd)
      notices.push_back(pending);
  }
  return notices;
}

wire::SourceInfo sourceInfo(const video::CaptureSource& source,
                            const std::vector<protocol::DisplayInfo>& displays) {
  using video::CaptureSource;
  // An application "Editor" with the title "notes" gives "Editor — notes"; an empty title gives
  // just "Editor".
  if (const auto* window = source.as<CaptureSource::Window>()) {
    std::string name = window->target.appName;
    if (!window->target.title.empty())
      name += " \u2014 " + window->target.title;
    return {"window", std::move(name)};
  }
  if (const auto* app = source.as<CaptureSource::App>())
    return {"app", app->target.name};
  if (const auto* region = source.as<CaptureSource::Region>())
    return {"area", wholePoints(region->rect.width) + "\u00D7" + wholePoints(region->rect.height)};
  // Any source that is not a window, application or area is read as a display. An id that is not
  // among the displays gives "display" with no name.
  const auto id = source.as<CaptureSource::Display>()->id;
  const auto display =
      std::find_if(displays.begin(), displays.end(),
                   [id](const protocol::DisplayInfo& info) { return info.id == id; });
  if (display == displays.end())
    return {"display", std::nullopt};
  return {"display", display->name};
}

protocol::ServerState buildServerState(const ServerStateInputs& inputs) {
  using video::CaptureSource;
  protocol::ServerState state;
  state.displays = inputs.displays;
  state.activeDisplayID = inputs.activeDisplayID;
  // all_of over an empty list yields true. The controller passes one entry whose value is false,
  // so the tablet is told no virtual display is available.
  state.virtualDisplayAvailable = std::all_of(inputs.virtualDisplayAvailability.begin(),
                                              inputs.virtualDisplayAvailability.end(),
                                              [](const auto& entry) { return entry.second; });
  state.streaming = inputs.isStreaming;
  state.sourceDescription = inputs.activeSource.description();
  // Any source other than a whole display counts as special.
  state.sourceIsSpecial = inputs.activeSource.as<CaptureSource::Display>() == nullptr;
  // An error is reported only while not streaming, which matches the condition stateNotices uses
  // for the error's notice.
  state.errorDescription = inputs.isStreaming ? std::nullopt : inputs.lastError;
  state.sourceSupportsFit = inputs.activeSource.as<CaptureSource::Window>() != nullptr ||
                            inputs.activeSource.as<CaptureSource::App>() != nullptr;
  state.notice = inputs.pendingNotice;
  state.hasScreenRecording = inputs.hasScreenRecording;
  state.hasAccessibility = inputs.hasAccessibility;
  state.availability = inputs.availability;
  // The tablets know Mac and Windows hosts; everything but Windows gets the Mac's conventions,
  // which the key mapping of this host follows.
  state.hostOS = "macOS";
  state.hostOSVersion = inputs.osVersion;
  // Without a short version the text becomes "Qelhost " with a trailing space.
  state.hostApp = "Qelhost " + inputs.shortVersion.value_or("");
  for (const auto name : wire::capability_names())
    state.capabilities.emplace_back(name);
  state.screenRecordingState = inputs.screenRecordingState;
  state.accessibilityState = inputs.accessibilityState;
  state.notices = stateNotices(inputs);
  state.source = sourceInfo(inputs.activeSource, inputs.displays);
  makeTextsWellFormed(state);
  return state;
}

}  // namespace qel::host::server
