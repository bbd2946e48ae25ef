#include "doubles/platform/SimUsbDevices.hpp"

namespace qel::host::platform {

void SimUsbDevices::setDevices(std::vector<USBDeviceInfo> devices) {
  std::lock_guard lock(m_mutex);
  m_devices = std::move(devices);
}

std::vector<USBDeviceInfo> SimUsbDevices::enumerate() {
  std::lock_guard lock(m_mutex);
  return m_devices;
}

}  // namespace qel::host::platform
