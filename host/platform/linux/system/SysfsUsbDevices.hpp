#pragma once

#include <filesystem>
#include <memory>

#include "platform/UsbDevices.hpp"

namespace qel::host::linux_system {

// The kernel's view under `root` (the system's is /sys/bus/usb/devices): a folder per device
// ("1-2", "usb1": idVendor and idProduct in hexadecimal, product, serial) holding a folder per
// interface of its active configuration ("1-2:1.0": bInterfaceClass, bInterfaceSubClass and
// bInterfaceProtocol in hexadecimal, interface). Devices in the order of their folder names.
std::unique_ptr<platform::UsbDevices> makeSysfsUsbDevices(
    std::filesystem::path root = "/sys/bus/usb/devices");

}  // namespace qel::host::linux_system
