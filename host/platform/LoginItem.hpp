// Whether the host starts by itself when the user logs in.
#pragma once

#include <expected>
#include <string>

namespace qel::host::platform {

// Main thread.
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  // Registered and not switched off.
  virtual bool enabled() = 0;
  // Registers (true) or unregisters (false) the host; a failure's text is for people.
  virtual std::expected<void, std::string> setEnabled(bool enabled) = 0;
};

}  // namespace qel::host::platform
