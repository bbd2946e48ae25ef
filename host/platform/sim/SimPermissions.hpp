#pragma once

#include "platform/Permissions.hpp"

namespace qel::host::platform {

// Permissions as a test sets them; everything granted at first.
class SimPermissions final : public Permissions {
 public:
  bool trusted = true;
  bool postEvents = true;
  bool screenCapture = true;

  bool processTrusted() override { return trusted; }
  bool postEventPreflight() override { return postEvents; }
  bool screenCapturePreflight() override { return screenCapture; }
};

}  // namespace qel::host::platform
