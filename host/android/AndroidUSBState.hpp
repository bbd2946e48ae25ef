// What this machine knows about an Android tablet on a cable, and how it decides it: adb's device
// listing, the test whether a USB device is an Android device and offers adb, the one state
// shown for Android over USB, the name a device goes by and the sentence for each state. Pure
// functions; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UsbDevices.hpp"

namespace qel::host::android {

using platform::USBDeviceInfo;
using platform::USBInterfaceInfo;

// One line of adb's "devices -l".
struct ADBDevice {
  std::string serial;
  std::string state;  // "device", "unauthorized", "offline", "no permissions", ... as adb says
  std::optional<std::string> model = std::nullopt;
  bool operator==(const ADBDevice&) const = default;
};

class AndroidUSBState {
 public:
  enum class Kind : unsigned char {
    needsADB,        // no adb here, an Android device is plugged in
    debuggingOff,    // adb is here, the device shows no adb interface
    unauthorized,    // adb lists it as unauthorized or authorizing
    noPermissions,   // adb lists it as "no permissions": this user may not open the USB device
    offline,         // adb lists it in another state, or does not list a device showing adb
    heldByOtherADB,  // the own copy's server does not list a device that shows adb
    connected,       // adb lists it as ready
    noADB,           // no adb and no Android device
    none,            // adb is here and no Android device is plugged in
  };

  static AndroidUSBState needsADB(std::string name, bool debuggingOn);
  static AndroidUSBState debuggingOff(std::string name);
  static AndroidUSBState unauthorized(std::string name);
  static AndroidUSBState noPermissions(std::string name);
  static AndroidUSBState offline(std::string name);
  static AndroidUSBState heldByOtherADB(std::string name);
  static AndroidUSBState connected(std::string name);
  static AndroidUSBState noADB();
  static AndroidUSBState none();

  AndroidUSBState() = default;  // none
  Kind kind() const { return m_kind; }
  // The device's name; empty for noADB and none.
  const std::string& name() const { return m_name; }
  // needsADB only: whether the device shows an adb interface.
  bool debuggingOn() const { return m_debuggingOn; }
  // The same case with the same name (and, for needsADB, the same debuggingOn).
  bool operator==(const AndroidUSBState&) const = default;

 private:
  AndroidUSBState(Kind kind, std::string name, bool debuggingOn = false)
      : m_kind(kind), m_name(std::move(name)), m_debuggingOn(debuggingOn) {}
  Kind m_kind = Kind::none;
  std::string m_name;
  bool m_debuggingOn = false;
};

std::string_view kindName(AndroidUSBState::Kind kind);

// Every line of the listing that names a device, in order.
std::vector<ADBDevice> parseADBDevices(std::string_view output);

// Class 255, subclass 66, protocol 1.
bool hasADBInterface(const USBDeviceInfo& device);
bool looksAndroid(const USBDeviceInfo& device);

// The model with spaces for underscores, else the serial.
std::string adbName(const ADBDevice& device);
// The product name with spaces for underscores, else the serial number, else the vendor and
// product IDs ("18D1:4EE7"); a serial number that is there but empty gives "Android device".
std::string usbName(const USBDeviceInfo& device);

AndroidUSBState decideAndroidUSBState(bool adbFound, std::span<const ADBDevice> listed,
                                      std::span<const USBDeviceInfo> usbDevices, bool ownADB);

// The sentence the setup checklist shows for the state, the device's name isolated.
std::string stateText(const AndroidUSBState& state);

// The commands that let this user open Android devices over USB: a udev rule for every device
// offering adb, and the group it names.
inline constexpr std::string_view kAndroidUdevCommands =
    "echo 'SUBSYSTEM==\"usb\", ENV{ID_USB_INTERFACES}==\"*:ff4201:*\", MODE=\"0660\", "
    "GROUP=\"plugdev\", TAG+=\"uaccess\"' | sudo tee /etc/udev/rules.d/51-android.rules\n"
    "sudo udevadm control --reload-rules\n"
    "sudo usermod -aG plugdev \"$USER\"";

}  // namespace qel::host::android
