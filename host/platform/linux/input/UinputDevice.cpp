#include "platform/linux/input/UinputDevice.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qel::host::linux_input {

platform::PenTabletStatus uinputRefusal(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return {platform::PenTabletState::moduleMissing, std::strerror(error)};
    case EACCES:
    case EPERM:
      return {platform::PenTabletState::noPermission, std::strerror(error)};
    default:
      return {platform::PenTabletState::failed, std::strerror(error)};
  }
}

std::expected<std::unique_ptr<UinputDevice>, platform::PenTabletStatus> UinputDevice::make(
    const libevdev& description, const std::filesystem::path& deviceFile) {
  const int file = ::open(deviceFile.c_str(), O_WRONLY | O_CLOEXEC);
  if (file < 0)
    return std::unexpected(uinputRefusal(errno));
  libevdev_uinput* device = nullptr;
  const int made = libevdev_uinput_create_from_device(&description, file, &device);
  if (made != 0) {
    ::close(file);
    return std::unexpected(
        platform::PenTabletStatus{platform::PenTabletState::failed, std::strerror(-made)});
  }
  return std::unique_ptr<UinputDevice>(new UinputDevice(file, device));
}

UinputDevice::~UinputDevice() {
  libevdev_uinput_destroy(m_device);
  ::close(m_file);
}

bool UinputDevice::write(std::span<const input_event> report) {
  // One write for the whole report: the kernel takes any number of events at once.
  const auto* bytes = reinterpret_cast<const char*>(report.data());
  std::size_t left = report.size_bytes();
  while (left > 0) {
    const ssize_t written = ::write(m_file, bytes, left);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace qel::host::linux_input
