// USB devices as the kernel shows them under /sys/bus/usb/devices, written into a test's folder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/UsbDevices.hpp"

namespace qel::host::android::testing {

// Each plug writes one device and each unplug removes it with its interface links, so a test can
// change what is attached between two reads of root.
class SysfsFixture {
 public:
  explicit SysfsFixture(std::filesystem::path root) : m_root(std::move(root)) {
    std::filesystem::create_directories(m_root);
  }
  const std::filesystem::path& root() const { return m_root; }

  // A device folder ("1-2") and a folder per interface ("1-2:1.0", ...), with the interfaces
  // also listed beside the devices, as the kernel does.
  void plug(const std::string& port, const platform::USBDeviceInfo& device) {
    const auto folder = m_root / port;
    std::filesystem::create_directories(folder);
    // Values are lowercase hex, zero-padded to 4 digits for IDs and 2 for interface codes; for
    // example, vendor 0x04E8 becomes "04e8".
    write(folder / "idVendor", hex(device.vendorID, 4));
    write(folder / "idProduct", hex(device.productID, 4));
    // A product or serial that is absent from the device info leaves no file at all.
    if (device.product)
      write(folder / "product", *device.product);
    if (device.serial)
      write(folder / "serial", *device.serial);
    // Interfaces are numbered in order under configuration 1: port "1-2" gives "1-2:1.0", then
    // "1-2:1.1".
    int number = 0;
    for (const auto& interface : device.interfaces) {
      const auto name = port + ":1." + std::to_string(number++);
      const auto inner = folder / name;
      std::filesystem::create_directories(inner);
      write(inner / "bInterfaceClass", hex(interface.interfaceClass, 2));
      write(inner / "bInterfaceSubClass", hex(interface.subclass, 2));
      write(inner / "bInterfaceProtocol", hex(interface.proto, 2));
      if (interface.name)
        write(inner / "interface", *interface.name);
      // The top-level entry is a link to the interface folder inside the device folder.
      std::filesystem::create_directory_symlink(inner, m_root / name);
    }
  }
  // remove_all takes the device folder with its interfaces; the loop then removes the links named
  // "<port>:…", which now point nowhere.
  void unplug(const std::string& port) {
    std::filesystem::remove_all(m_root / port);
    for (const auto& entry : std::filesystem::directory_iterator(m_root))
      if (entry.path().filename().string().starts_with(port + ":"))
        std::filesystem::remove(entry.path());
  }

 private:
  static std::string hex(std::int64_t value, int digits) {
    char text[24];
    // %0*llx pads to `digits`; a value wider than that is printed in full.
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
  }
  static void write(const std::filesystem::path& file, const std::string& line) {
    // Each value ends in a newline, as sysfs attributes do.
    std::ofstream(file) << line << "\n";
  }

  std::filesystem::path m_root;
};

// Interfaces of the devices in the tests.
inline const platform::USBInterfaceInfo kADBInterface{255, 66, 1, "ADB Interface"};
inline const platform::USBInterfaceInfo kMTPInterface{255, 255, 0, "MTP"};
inline const platform::USBInterfaceInfo kStorage{8, 6, 80, std::nullopt};

// With debugging false the device has only the MTP interface. True adds the ADB interface after
// it, which plug writes as interface 1.1.
inline platform::USBDeviceInfo tablet(bool debugging,
                                      std::optional<std::string> product = "SM_X710") {
  platform::USBDeviceInfo device{
      .vendorID = 0x04E8, .productID = 0x6860, .product = product, .serial = "R52W1"};
  device.interfaces.push_back(kMTPInterface);
  if (debugging)
    device.interfaces.push_back(kADBInterface);
  return device;
}

// A single interface of USB class 3 (HID) and no serial: an attached device that is not a tablet.
inline platform::USBDeviceInfo keyboard() {
  return {.vendorID = 0x046D,
          .productID = 0xC31C,
          .product = "USB Keyboard",
          .serial = std::nullopt,
          .interfaces = {{3, 1, 1, std::nullopt}}};
}

}  // namespace qel::host::android::testing
