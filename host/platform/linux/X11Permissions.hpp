// Permissions on X11, which has no consent prompts: whatever the X server lets a client do is
// allowed. Trust and screen capture follow whether the server accepts a connection and hands out
// the root window's pixels; posting input needs the XTEST extension as well.
#pragma once

#include <string>

#include "platform/Permissions.hpp"

namespace qel::host::platform {

class X11Permissions final : public Permissions {
 public:
  // `displayName` empty: $DISPLAY. Each question opens a short connection of its own.
  explicit X11Permissions(std::string displayName);
  bool processTrusted() override;
  bool postEventPreflight() override;
  bool screenCapturePreflight() override;

 private:
  std::string m_displayName;
};

}  // namespace qel::host::platform
