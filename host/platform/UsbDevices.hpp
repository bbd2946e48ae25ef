// The USB devices attached to this machine, with their interfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel::host::platform {

struct USBInterfaceInfo {
  std::int64_t interfaceClass = 0;
  std::int64_t subclass = 0;  // 0 when the device gives none
  std::int64_t proto = 0;     // 0 when the device gives none
  std::optional<std::string> name = std::nullopt;
  bool operator==(const USBInterfaceInfo&) const = default;
};

struct USBDeviceInfo {
  std::int64_t vendorID = 0;   // 0 when the device gives none
  std::int64_t productID = 0;  // 0 when the device gives none
  std::optional<std::string> product = std::nullopt;
  std::optional<std::string> serial = std::nullopt;
  std::vector<USBInterfaceInfo> interfaces = {};
  bool operator==(const USBDeviceInfo&) const = default;
};

// Any thread (the USB bridge's queue).
class UsbDevices {
 public:
  virtual ~UsbDevices() = default;
  // Every device seen now, in a stable order; none when they cannot be listed. A device whose
  // interfaces cannot be read is listed without them.
  virtual std::vector<USBDeviceInfo> enumerate() = 0;
};

}  // namespace qel::host::platform
