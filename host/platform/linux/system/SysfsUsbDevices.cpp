/*
 * Lists USB devices from the kernel's sysfs tree. enumerate walks the root's subfolders in sorted
 * name order, keeps those with no colon that hold an idVendor, and reads each one's hexadecimal
 * ids and texts; interfacesOf then walks that device's own subfolders named after it with a colon.
 * Unreadable or malformed numbers become 0, unreadable texts stay absent, and an unreadable folder
 * yields an empty list rather than an error.
 */
#include "platform/linux/system/SysfsUsbDevices.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>

namespace qel::host::linux_system {

namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute; none when it cannot be read.
std::optional<std::string> attribute(const fs::path& folder, const char* name) {
  std::ifstream in(folder / name);
  if (!in)
    return std::nullopt;
  std::string line;
  // getline drops the newline sysfs ends values with; an empty file reads as an empty text, since
  // only badbit counts as a failure.
  std::getline(in, line);
  if (in.bad())
    return std::nullopt;
  return line;
}

std::optional<std::int64_t> hexAttribute(const fs::path& folder, const char* name) {
  const auto text = attribute(folder, name);
  if (!text)
    return std::nullopt;
  std::string_view digits(*text);
  // Example: "046d\n" reads as "046d" and parses to 1133. A "0x12" stops after the 0, so end falls
  // short and the value is none.
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\r'))
    digits.remove_suffix(1);
  std::int64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return value;
}

std::vector<fs::path> sortedFolders(const fs::path& root) {
  std::vector<fs::path> folders;
  std::error_code error;
  // An error opening or advancing ends the walk quietly, keeping what was found; a missing root
  // gives no folders.
  for (fs::directory_iterator entry(root, error), end; !error && entry != end;
       entry.increment(error))
    if (entry->is_directory(error))
      folders.push_back(entry->path());
  // Sorting is by path text, so "1-10" comes before "1-2".
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::vector<platform::USBInterfaceInfo> interfacesOf(const fs::path& device) {
  const std::string prefix = device.filename().string() + ":";
  std::vector<platform::USBInterfaceInfo> interfaces;
  for (const auto& folder : sortedFolders(device)) {
    // Only folders named "<device>:", such as "1-2:1.0", are interfaces; other subfolders are
    // skipped.
    if (!folder.filename().string().starts_with(prefix))
      continue;
    const auto interfaceClass = hexAttribute(folder, "bInterfaceClass");
    // An interface without a readable class is left out; subclass and protocol default to 0.
    if (!interfaceClass)
      continue;
    interfaces.push_back({.interfaceClass = *interfaceClass,
                          .subclass = hexAttribute(folder, "bInterfaceSubClass").value_or(0),
                          .proto = hexAttribute(folder, "bInterfaceProtocol").value_or(0),
                          .name = attribute(folder, "interface")});
  }
  return interfaces;
}

class SysfsUsbDevices final : public platform::UsbDevices {
 public:
  explicit SysfsUsbDevices(fs::path root) : m_root(std::move(root)) {}

  std::vector<platform::USBDeviceInfo> enumerate() override {
    std::vector<platform::USBDeviceInfo> devices;
    for (const auto& folder : sortedFolders(m_root)) {
      // Interfaces are listed beside the devices too ("1-2:1.0"); a device has an idVendor.
      if (folder.filename().string().find(':') != std::string::npos ||
          !fs::exists(folder / "idVendor"))
        continue;
      devices.push_back({.vendorID = hexAttribute(folder, "idVendor").value_or(0),
                         .productID = hexAttribute(folder, "idProduct").value_or(0),
                         .product = attribute(folder, "product"),
                         .serial = attribute(folder, "serial"),
                         .interfaces = interfacesOf(folder)});
    }
    return devices;
  }

 private:
  fs::path m_root;
};

}  // namespace

std::unique_ptr<platform::UsbDevices> makeSysfsUsbDevices(fs::path root) {
  return std::make_unique<SysfsUsbDevices>(std::move(root));
}

}  // namespace qel::host::linux_system
