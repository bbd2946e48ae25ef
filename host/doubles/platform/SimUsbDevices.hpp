#pragma once

#include <mutex>
#include <vector>

#include "platform/UsbDevices.hpp"

namespace qel::host::doubles {

// The USB devices a test plugs in; none at first. Any thread.
class SimUsbDevices final : public platform::UsbDevices {
 public:
  void setDevices(std::vector<platform::USBDeviceInfo> devices);
  std::vector<platform::USBDeviceInfo> enumerate() override;

 private:
  std::mutex m_mutex;
  std::vector<platform::USBDeviceInfo> m_devices;
};

}  // namespace qel::host::doubles
