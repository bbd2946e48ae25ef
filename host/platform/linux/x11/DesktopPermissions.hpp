// Permissions on Linux. The X server's facts are read once, at the first question, and the running
// copy keeps what it learnt for its whole life: what the X server allows after that shows only in a
// newly started copy (the probe's child), and no X connection is opened per question.
//
// A simulated permissions file (for tests and for trying the states by hand) stands over those
// facts; it is read again whenever it changes. Every member is optional:
//   {"trusted": true, "postEvents": true, "screenCapture": false,
//    "liveAccessibility": "works" | "denied" | "undecided",
//    "windowNames": "shown" | "hidden" | "undecided", "windowOwners": ["..."],
//    "codeRequirement": "build 2" | null, "bundleIdentifier": "com.vosk.qelhost" | null,
//    "session": "x11" | "wayland" | "none", "discoveryDaemon": true,
//    "fresh": {"trusted": true, "postEvents": true, "screenCapture": true}}
// "fresh" is what a newly started copy sees instead (a grant the running copy cannot use yet).
// Without a "codeRequirement" the build has no identity: what the X server allows belongs to no
// build, so no grant is remembered under one, and no upgrade makes one look earlier.
// A file whose screen capture is refused hides other programs' window names unless it says
// otherwise. A file that cannot be read as such is reported once and counts as absent.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Permissions.hpp"
#include "platform/linux/x11/X11Permissions.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::linux_x11 {

enum class PermissionsCopy : unsigned char { running, fresh };

struct SimulatedPermissions {
  std::optional<bool> trusted, postEvents, screenCapture;
  std::optional<platform::LiveAccessibility> live;
  std::optional<platform::OtherWindowNames> windowNames;
  std::vector<std::string> windowOwners;
  // Present with none: the file says the build has no identity (or no identifier).
  std::optional<std::optional<std::string>> codeRequirement, bundleIdentifier;
  std::optional<platform::DisplaySession> session;
  std::optional<bool> discoveryDaemon;
};

// The file's text as the given copy of the program sees it; the error says what is wrong.
std::expected<SimulatedPermissions, std::string> parseSimulatedPermissions(std::string_view text,
                                                                           PermissionsCopy copy);

class DesktopPermissions final : public platform::Permissions {
 public:
  struct Options {
    std::string displayName = {};  // empty: $DISPLAY
    std::optional<std::filesystem::path> simulatedFile = std::nullopt;
    std::filesystem::path resetTool = {};  // empty: none
    PermissionsCopy copy = PermissionsCopy::running;
    std::string sessionType = {};  // $XDG_SESSION_TYPE
  };
  DesktopPermissions(Options options, runtime::Logger log);

  bool processTrusted() override;
  bool postEventPreflight() override;
  bool screenCapturePreflight() override;
  platform::LiveAccessibility liveAccessibilityQuery(base::Duration timeout) override;
  platform::OtherWindowNames otherWindowNames() override;
  std::vector<std::string> onScreenWindowOwners() override;
  // X11 asks nobody: a request changes nothing.
  void requestTrust() override {}
  void requestPostEvent() override {}
  void requestScreenCapture() override {}
  // None unless the file names one.
  std::optional<std::string> codeRequirement() override;
  std::optional<std::string> bundleIdentifier() override;
  std::filesystem::path resetToolPath() override { return m_options.resetTool; }
  // The X server sends no such news; the file is read again at the next question anyway.
  base::Subscription onAccessibilityChanged(std::function<void()>) override { return {}; }
  platform::DisplaySession displaySession() override;
  // The Avahi daemon, asked on the system bus.
  bool discoveryDaemonAnswers() override;

 private:
  const X11PermissionFacts& facts();
  // The file's current content; none without a file or with one that cannot be read.
  const SimulatedPermissions* simulated();

  Options m_options;
  runtime::Logger m_log;
  std::optional<X11PermissionFacts> m_facts;
  std::optional<SimulatedPermissions> m_simulated;
  // What the file was when last read (modification time and size), so that it is read again
  // only once it changed.
  std::optional<std::pair<timespec, off_t>> m_fileStamp;
  bool m_readOnce = false;
};

}  // namespace qel::host::linux_x11
