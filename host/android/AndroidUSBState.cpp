/*
 * Turns adb's device listing and the USB device list into the one state the checklist shows, and
 * that state into a sentence. parseADBDevices cuts the listing at Unicode line breaks and
 * parseLine reads each line into serial, state and model. looksAndroid and hasADBInterface test a
 * USB device by its interfaces and vendor. decideAndroidUSBState ranks adb's devices by state
 * before falling back to the USB devices, names the device through adbName or usbName, and
 * stateText builds the sentence from the result.
 */
#include "android/AndroidUSBState.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "protocol/PayloadText.hpp"

namespace qel::host::android {

namespace {

using Kind = AndroidUSBState::Kind;

// Makers of Android devices whose devices are taken for Android ones by their interfaces alone.
constexpr std::array<std::int64_t, 20> kAndroidVendors{
    0x18D1, 0x04E8, 0x17EF, 0x2717, 0x22B8, 0x12D1, 0x339B, 0x2A70, 0x22D9, 0x2D95,
    0x0FCE, 0x1004, 0x0B05, 0x2E04, 0x1BBB, 0x19D2, 0x1949, 0x0E8D, 0x2207, 0x1782};

// Only space and tab separate fields; line breaks are cut out before lines reach here.
bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits on runs of blanks, so leading, trailing or repeated blanks yield no empty fields, and a
// line of blanks yields none.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at]))
      ++at;
    const auto start = at;
    while (at < line.size() && !isBlank(line[at]))
      ++at;
    if (at > start)
      fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

// Returns none for blank lines, the listing's header, lines starting with "*" and lines of fewer
// than two fields. adb writes "no permissions" as two words, which the blank split turns into the
// fields "no" and "permissions", so a state of "no" is put back together. The later fields are
// searched only for the first one starting with "model:".
std::optional<ADBDevice> parseLine(std::string_view line) {
  while (!line.empty() && isBlank(line.front()))
    line.remove_prefix(1);
  while (!line.empty() && isBlank(line.back()))
    line.remove_suffix(1);
  if (line.empty() || line.starts_with("List of devices") || line.starts_with("*"))
    return std::nullopt;
  const auto fields = fieldsOf(line);
  if (fields.size() < 2)
    return std::nullopt;
  ADBDevice device{.serial = std::string(fields[0]),
                   .state = fields[1] == "no" ? "no permissions" : std::string(fields[1])};
  for (std::size_t i = 2; i < fields.size(); ++i)
    if (fields[i].starts_with("model:")) {
      // Six is the length of "model:", so "model:A_B" gives "A_B"; an empty model stays empty here
      // and adbName then falls back to the serial.
      device.model = std::string(fields[i].substr(6));
      break;
    }
  return device;
}

// The line breaks of Unicode: LF, VT, FF, CR (CR LF as one), NEL, LS and PS.
std::size_t lineBreakAt(std::string_view text, std::size_t from, std::size_t& length) {
  // Returns the offset of the first break at or after `from` and sets `length` to its byte count,
  // or returns npos with length 0 when none is left. The lengths 2 and 3 are those of NEL and of
  // LS or PS in UTF-8. CR followed by LF is one break of length 2, so "a", CR, LF, "b" splits into
  // "a" and "b" with no empty line between them.
  for (auto at = from; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n' || c == '\v' || c == '\f') {
      length = 1;
      return at;
    }
    if (c == '\r') {
      length = at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
      return at;
    }
    // Every byte offset is tested, so a multibyte break is found wherever it starts.
    if (text.substr(at).starts_with("\u0085")) {
      length = 2;
      return at;
    }
    if (text.substr(at).starts_with("\u2028") || text.substr(at).starts_with("\u2029")) {
      length = 3;
      return at;
    }
  }
  length = 0;
  return std::string_view::npos;
}

// Applied to adb models and USB product names before they are shown.
std::string spacesForUnderscores(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// Class and subclass must match exactly; an absent `proto` accepts any protocol, which the
// tethering test in looksAndroid relies on.
bool hasInterface(const USBDeviceInfo& device, std::int64_t interfaceClass, std::int64_t subclass,
                  std::optional<std::int64_t> proto) {
  return std::any_of(
      device.interfaces.begin(), device.interfaces.end(), [&](const USBInterfaceInfo& interface) {
        return interface.interfaceClass == interfaceClass && interface.subclass == subclass &&
               (!proto || interface.proto == *proto);
      });
}

// Case-insensitive for ASCII letters only: "mtp" or "Xyz MTP Device" counts, and an interface with
// no name never does.
bool hasMTPInterface(const USBDeviceInfo& device) {
  return std::any_of(device.interfaces.begin(), device.interfaces.end(),
                     [](const USBInterfaceInfo& interface) {
                       if (!interface.name)
                         return false;
                       std::string upper = *interface.name;
                       std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
                         return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                       });
                       return upper.find("MTP") != std::string::npos;
                     });
}

// The first device in listing order whose state is any of `states`, as a pointer into `listed`, so
// it is valid only as long as `listed` is; null when none matches.
const ADBDevice* firstListed(std::span<const ADBDevice> listed,
                             std::initializer_list<std::string_view> states) {
  for (const auto& device : listed)
    if (std::find(states.begin(), states.end(), device.state) != states.end())
      return &device;
  return nullptr;
}

}  // namespace

AndroidUSBState AndroidUSBState::needsADB(std::string name, bool debuggingOn) {
  return {Kind::needsADB, std::move(name), debuggingOn};
}
AndroidUSBState AndroidUSBState::debuggingOff(std::string name) {
  return {Kind::debuggingOff, std::move(name)};
}
AndroidUSBState AndroidUSBState::unauthorized(std::string name) {
  return {Kind::unauthorized, std::move(name)};
}
AndroidUSBState AndroidUSBState::noPermissions(std::string name) {
  return {Kind::noPermissions, std::move(name)};
}
AndroidUSBState AndroidUSBState::offline(std::string name) {
  return {Kind::offline, std::move(name)};
}
AndroidUSBState AndroidUSBState::heldByOtherADB(std::string name) {
  return {Kind::heldByOtherADB, std::move(name)};
}
AndroidUSBState AndroidUSBState::connected(std::string name) {
  return {Kind::connected, std::move(name)};
}
// noADB and none carry an empty name, which stateText never shows.
AndroidUSBState AndroidUSBState::noADB() {
  return {Kind::noADB, {}};
}
AndroidUSBState AndroidUSBState::none() {
  return {};
}

// "unknown" is returned only for a value outside the enumeration.
std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::needsADB:
      return "needsADB";
    case Kind::debuggingOff:
      return "debuggingOff";
    case Kind::unauthorized:
      return "unauthorized";
    case Kind::noPermissions:
      return "noPermissions";
    case Kind::offline:
      return "offline";
    case Kind::heldByOtherADB:
      return "heldByOtherADB";
    case Kind::connected:
      return "connected";
    case Kind::noADB:
      return "noADB";
    case Kind::none:
      return "none";
  }
  return "unknown";
}

// Every line counts, including a last one without a break. Empty output gives one empty line and
// so no devices; a trailing break leaves an empty final line, which parseLine drops.
std::vector<ADBDevice> parseADBDevices(std::string_view output) {
  std::vector<ADBDevice> devices;
  std::size_t from = 0;
  // The `<=` lets the empty remainder after a final break be read once; the npos result then ends
  // the loop.
  while (from <= output.size()) {
    std::size_t length = 0;
    const auto end = lineBreakAt(output, from, length);
    // With no break left, a count of npos takes the rest of the text.
    const auto line = output.substr(from, end == std::string_view::npos ? end : end - from);
    if (auto device = parseLine(line))
      devices.push_back(std::move(*device));
    if (end == std::string_view::npos)
      break;
    // Skips the whole break, so CR LF leaves no empty line behind.
    from = end + length;
  }
  return devices;
}

bool hasADBInterface(const USBDeviceInfo& device) {
  return hasInterface(device, 255, 66, 1);
}

// An MTP-named or adb interface is enough on its own, as is the accessory product range of vendor
// 0x18D1. The three further interfaces count only for a vendor in kAndroidVendors, so an unlisted
// vendor with only those interfaces is not taken for Android.
bool looksAndroid(const USBDeviceInfo& device) {
  if (hasMTPInterface(device) || hasADBInterface(device))
    return true;
  if (device.vendorID == 0x18D1 && device.productID >= 0x2D00 && device.productID <= 0x2D05)
    return true;  // accessory mode
  if (std::find(kAndroidVendors.begin(), kAndroidVendors.end(), device.vendorID) ==
      kAndroidVendors.end())
    return false;
  // Picture transfer, Microsoft's MTP-over-vendor class, or a network tethering interface.
  return hasInterface(device, 6, 1, 1) || hasInterface(device, 224, 1, 3) ||
         hasInterface(device, 2, 13, std::nullopt);
}

std::string adbName(const ADBDevice& device) {
  // A model that is present but empty falls back to the serial, as a missing one does.
  if (device.model && !device.model->empty())
    return spacesForUnderscores(*device.model);
  return device.serial;
}

std::string usbName(const USBDeviceInfo& device) {
  if (device.product && !device.product->empty())
    return spacesForUnderscores(*device.product);
  if (device.serial)
    return device.serial->empty() ? "Android device" : *device.serial;
  // Both IDs are masked to 16 bits, so each prints as at most four hex digits and the text fits
  // the buffer.
  char ids[32];
  std::snprintf(ids, sizeof ids, "%04llX:%04llX",
                static_cast<unsigned long long>(device.vendorID & 0xFFFF),
                static_cast<unsigned long long>(device.productID & 0xFFFF));
  return ids;
}

// Without adb, a device offering adb wins over any other Android device, so needsADB names the
// device with debugging on. With adb, the listing decides by state in a fixed order (connected,
// then unauthorized, then noPermissions, then offline), whatever order adb lists the devices in.
// An offline tablet listed before a ready one still gives connected. Only when adb lists nothing
// do the USB devices decide, and then only the first one that looks Android.
AndroidUSBState decideAndroidUSBState(bool adbFound, std::span<const ADBDevice> listed,
                                      std::span<const USBDeviceInfo> usbDevices, bool ownADB) {
  // Found once up front; used by the no-adb branch and by the checks after an empty listing.
  const auto android = std::find_if(usbDevices.begin(), usbDevices.end(), looksAndroid);
  if (!adbFound) {
    const auto withADB =
        std::find_if(usbDevices.begin(), usbDevices.end(), [](const USBDeviceInfo& device) {
          return looksAndroid(device) && hasADBInterface(device);
        });
    if (withADB != usbDevices.end())
      return AndroidUSBState::needsADB(usbName(*withADB), true);
    if (android != usbDevices.end())
      return AndroidUSBState::needsADB(usbName(*android), false);
    return AndroidUSBState::noADB();
  }
  if (const auto* ready = firstListed(listed, {"device"}))
    return AndroidUSBState::connected(adbName(*ready));
  if (const auto* asking = firstListed(listed, {"unauthorized", "authorizing"}))
    return AndroidUSBState::unauthorized(adbName(*asking));
  if (const auto* refused = firstListed(listed, {"no permissions"}))
    return AndroidUSBState::noPermissions(adbName(*refused));
  // Any other state is shown as offline, named after the first listed device.
  if (!listed.empty())
    return AndroidUSBState::offline(adbName(listed.front()));
  if (android == usbDevices.end())
    return AndroidUSBState::none();
  // Not listed and showing no adb interface: shown as debugging off.
  if (!hasADBInterface(*android))
    return AndroidUSBState::debuggingOff(usbName(*android));
  // Not listed although it offers adb. With the own copy, whose server has a port of its own,
  // another adb's server is taken to hold the device; with any other adb, the device is shown as
  // offline.
  return ownADB ? AndroidUSBState::heldByOtherADB(usbName(*android))
                : AndroidUSBState::offline(usbName(*android));
}

// Sentences that name a device begin with the name, wrapped by protocol::bidiIsolated.
std::string stateText(const AndroidUSBState& state) {
  const auto named = [&](std::string_view rest) {
    return protocol::bidiIsolated(state.name()) + std::string(rest);
  };
  switch (state.kind()) {
    case Kind::needsADB:
      return named(
          " is plugged in, but Qelhost doesn't have adb yet, the Android tool the USB cable "
          "needs. Download… gets it from Google.");
    case Kind::debuggingOff:
      return named(
          " is plugged in, but USB debugging is off on it, so Qelhost can't use the cable. Turn "
          "it on with the steps below.");
    case Kind::unauthorized:
      return named(
          " is plugged in but hasn't allowed this computer yet. Unlock it and tap Allow on "
          "“Allow USB debugging?”.");
    case Kind::noPermissions:
      return named(
          " is plugged in, but this computer doesn't let Qelhost open it over USB. Add the udev "
          "rule and the group below, log out and in again, then unplug the tablet and plug it "
          "in again.");
    case Kind::offline:
      return named(" isn't answering over USB. Unplug it and plug it in again.");
    case Kind::heldByOtherADB:
      return named(
          " has USB debugging on, but another adb, such as Android Studio's, may be holding it. "
          "Quit that adb or run “adb kill-server” in a terminal, then unplug the tablet and plug "
          "it in again.");
    case Kind::connected:
      return named(" is connected with USB debugging on.");
    case Kind::noADB:
      return "Optional. Qelhost doesn't have adb yet, the Android tool the USB cable needs. "
             "Download… gets it from Google. Wi-Fi works without it.";
    case Kind::none:
      return "Optional. For the cable, an Android tablet needs USB debugging on. Wi-Fi works "
             "without it.";
  }
  // Reached only for a value outside the enumeration, and then gives an empty sentence.
  return {};
}

}  // namespace qel::host::android
