// What the desktop lets this program do: post input and capture the screen. Every call asks
// afresh, so a child process started to probe sees the state of that moment.
#pragma once

namespace qel::host::platform {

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
};

}  // namespace qel::host::platform
