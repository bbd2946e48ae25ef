/*
 * Holds the device list a test sets, and each enumeration returns a copy of it under the mutex.
 */
#include "doubles/platform/SimUsbDevices.hpp"

namespace qel::host::doubles {

void SimUsbDevices::setDevices(std::vector<platform::USBDeviceInfo> devices) {
  std::lock_guard lock(m_mutex);
  m_devices = std::move(devices);
}

std::vector<platform::USBDeviceInfo> SimUsbDevices::enumerate() {
  std::lock_guard lock(m_mutex);
  return m_devices;
}

}  // namespace qel::host::doubles
