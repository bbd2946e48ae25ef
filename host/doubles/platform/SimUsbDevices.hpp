#pragma once

#include <mutex>
#include <vector>

#include "platform/UsbDevices.hpp"

namespace qel::host::platform {

// The USB devices a test plugs in; none at first. Any thread.
class SimUsbDevices final : public UsbDevices {
 public:
  void setDevices(std::vector<USBDeviceInfo> devices);
  std::vector<USBDeviceInfo> enumerate() override;

 private:
  std::mutex m_mutex;
  std::vector<USBDeviceInfo> m_devices;
};

}  // namespace qel::host::platform
