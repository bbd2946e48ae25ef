// An input device made through uinput (libevdev's uinput interface) from a libevdev description:
// it exists while this object lives, and what is written to it reaches every reader of the
// device's event node, libinput and the display server among them.
#pragma once

#include <libevdev/libevdev-uinput.h>

#include <expected>
#include <filesystem>
#include <memory>

#include "platform/PenTablet.hpp"
#include "platform/linux/input/InputDeviceFile.hpp"

namespace qel::host::linux_input {

inline constexpr char kUinputDeviceFile[] = "/dev/uinput";

class UinputDevice final : public InputDeviceFile {
 public:
  // Opens `deviceFile` for writing and makes the device on it. A refusal says why in the terms
  // of the setup checklist: the module is missing, the user may not open it, or another failure.
  static std::expected<std::unique_ptr<UinputDevice>, platform::PenTabletStatus> make(
      const libevdev& description, const std::filesystem::path& deviceFile);
  ~UinputDevice() override;
  UinputDevice(const UinputDevice&) = delete;
  UinputDevice& operator=(const UinputDevice&) = delete;

  bool write(std::span<const input_event> report) override;

 private:
  UinputDevice(int file, libevdev_uinput* device) : m_file(file), m_device(device) {}
  int m_file;
  libevdev_uinput* m_device;
};

// What a failure to open the uinput device file means for the user: no such file or no device
// behind it is a module that is not loaded; a refusal is a permission a udev rule can grant.
platform::PenTabletStatus uinputRefusal(int error);

}  // namespace qel::host::linux_input
