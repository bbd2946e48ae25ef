// What the desktop lets this program do: post input and capture the screen, and what the
// permission machinery needs around those answers (the live accessibility query, whether other
// programs' window names show, the build's identity, the reset tool), with the facts the setup
// checklist explains them by (the kind of session, whether the discovery daemon answers). A newly
// started copy of the program may see answers this running copy does not: the running copy keeps
// what it learnt.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::platform {

// The answer of a live accessibility query with a short time-out.
enum class LiveAccessibility : unsigned char { works, denied, undecided };
// Whether other programs' normal windows show their names to this program (a program allowed to
// record the screen sees them).
enum class OtherWindowNames : unsigned char { shown, hidden, undecided };
// The graphical session this program runs in: an X11 one, a Wayland one (where an X client reaches
// only the other X clients), or none it can reach.
enum class DisplaySession : unsigned char { x11, wayland, none };

// Main thread (and the probe's child process).
class Permissions {
 public:
  virtual ~Permissions() = default;
  // The program is trusted to control other applications.
  virtual bool processTrusted() = 0;
  // The program may post synthetic input events.
  virtual bool postEventPreflight() = 0;
  // The program may capture the screen.
  virtual bool screenCapturePreflight() = 0;
  virtual LiveAccessibility liveAccessibilityQuery(base::Duration timeout) = 0;
  virtual OtherWindowNames otherWindowNames() = 0;
  // The owners of the windows on screen, in stacking order; the desktop's own request windows
  // among them.
  virtual std::vector<std::string> onScreenWindowOwners() = 0;
  // Ask the desktop for trust, event posting or screen capture; it may show its own request.
  virtual void requestTrust() = 0;
  virtual void requestPostEvent() = 0;
  virtual void requestScreenCapture() = 0;
  // The identity of this build, under which a grant is remembered; none when it has none or where
  // grants belong to no build.
  virtual std::optional<std::string> codeRequirement() = 0;
  // The program's own identifier; none when it has none.
  virtual std::optional<std::string> bundleIdentifier() = 0;
  // The program that clears the desktop's entry for this program; empty: there is none.
  virtual std::filesystem::path resetToolPath() = 0;
  // Runs `changed` (main thread) when the desktop says the accessibility grants changed.
  virtual base::Subscription onAccessibilityChanged(std::function<void()> changed) = 0;
  virtual DisplaySession displaySession() = 0;
  // Whether the daemon that announces services on the local network answers now; asked afresh
  // each time (it may be started or stopped while the program runs).
  virtual bool discoveryDaemonAnswers() = 0;
};

}  // namespace qel::host::platform
