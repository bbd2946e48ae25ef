#include "platform/linux/input/LinuxEventSink.hpp"

#include <string_view>
#include <thread>

#include "platform/linux/input/PenTabletDescription.hpp"
#include "platform/linux/input/PenTabletEventSink.hpp"
#include "platform/linux/input/X11EventSink.hpp"
#include "platform/linux/x11/X11ScreenSize.hpp"
#include "platform/linux/x11/XConnection.hpp"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/extensions/XInput2.h>

namespace qel::host::linux_input {

namespace {

using namespace std::chrono_literals;

// How long the display server gets to read a report before an event of the other way follows.
constexpr auto kDeviceReadTime = 4ms;
constexpr auto kServerPoll = 25ms;

PenTabletGeometry screenGeometry(Display* display) {
  const int screen = DefaultScreen(display);
  return {DisplayWidth(display, screen), DisplayHeight(display, screen),
          DisplayWidthMM(display, screen), DisplayHeightMM(display, screen)};
}

// Whether the X server lists an input device of that name (the server may add a tool's name to
// it) or runs under a Wayland compositor, which reads the kernel's devices itself and lists its
// own instead.
bool serverListsDevice(Display* display, std::string_view name) {
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  if (!devices)
    return false;
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    const std::string_view deviceName = devices[i].name ? devices[i].name : "";
    found = deviceName.starts_with(name) || deviceName.starts_with("xwayland-");
  }
  XIFreeDeviceInfo(devices);
  return found;
}

bool serverTakesDevice(Display* display, base::Duration wait) {
  int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success)
    return false;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (serverListsDevice(display, kPenTabletName))
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(kServerPoll);
  }
}

std::string withoutDevice(const platform::PenTabletStatus& status,
                          const std::filesystem::path& file) {
  const std::string path = file.string();
  switch (status.state) {
    case platform::PenTabletState::turnedOff:
      return "the pen tablet device is turned off in the settings";
    case platform::PenTabletState::moduleMissing:
      return path + " is missing: the uinput module is not loaded (sudo modprobe uinput)";
    case platform::PenTabletState::noPermission:
      return path + " may not be opened (" + status.reason + "): the udev rule " +
             std::string(platform::kUinputUdevRule) + " in " +
             std::string(platform::kUinputUdevRuleFile) + " grants it";
    case platform::PenTabletState::notTaken:
      return "the X server did not take the pen tablet device (it adds no input devices while "
             "it runs, as Xvfb and VNC servers do not)";
    case platform::PenTabletState::failed:
      return "the pen tablet device could not be made: " + status.reason;
    case platform::PenTabletState::active:
    case platform::PenTabletState::notNeeded:
      break;
  }
  return {};
}

// The device, made and taken by the X server, or why not.
std::expected<std::unique_ptr<UinputDevice>, platform::PenTabletStatus> makeDevice(
    Display* display, const LinuxEventSinkRequest& request, const PenTabletGeometry& geometry) {
  const auto description = describePenTablet(geometry);
  if (!description)
    return std::unexpected(
        platform::PenTabletStatus{platform::PenTabletState::failed, "no memory for libevdev"});
  auto device = UinputDevice::make(*description, request.uinputFile);
  if (device && !serverTakesDevice(display, request.serverWait))
    return std::unexpected(platform::PenTabletStatus{platform::PenTabletState::notTaken, {}});
  return device;
}

}  // namespace

LinuxEventSink makeLinuxEventSink(const LinuxEventSinkRequest& request) {
  auto xtest = std::make_unique<linux_input::X11EventSink>(request.displayName);
  if (!xtest->connected())
    return {std::move(xtest),
            {platform::PenTabletState::failed, "no X display"},
            "event posting: none (no X display with XTest)"};
  platform::PenTabletStatus status{platform::PenTabletState::turnedOff, {}};
  if (request.penTabletWanted) {
    auto screen = linux_x11::X11ScreenSize::open(request.displayName);
    if (!screen) {
      status = {platform::PenTabletState::failed, "no X display"};
    } else {
      Display* display = screen->connection().get();
      const auto geometry = screenGeometry(display);
      auto device = makeDevice(display, request, geometry);
      if (device) {
        linux_input::X11EventSink* desktop = xtest.get();
        auto watch = std::make_shared<linux_x11::X11ScreenSize>(std::move(*screen));
        PenTabletEventSink::Hooks hooks{
            .awaitDesktop = [desktop] { desktop->awaitDelivery(); },
            .awaitDevice =
                [](base::MonoTime lastReport) {
                  std::this_thread::sleep_until(lastReport + kDeviceReadTime);
                },
            .screenSize = [watch] { return watch->current(); }};
        return {std::make_unique<PenTabletEventSink>(std::move(xtest), std::move(*device), geometry,
                                                     std::move(hooks)),
                {platform::PenTabletState::active, {}},
                "event posting: pen tablet device \"" + std::string(kPenTabletName) +
                    "\" (uinput) for the pen; X server (XTest) for keys, text, scrolls and "
                    "clicks"};
      }
      status = device.error();
    }
  }
  return {std::move(xtest), status,
          "event posting: X server (XTest); pen pressure, tilt and proximity do not reach "
          "applications: " +
              withoutDevice(status, request.uinputFile)};
}

}  // namespace qel::host::linux_input
