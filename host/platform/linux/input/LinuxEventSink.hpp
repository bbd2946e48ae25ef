// The real program's event sink: XTest on the X server, and for the pen a tablet device of its
// own through uinput where the user wants one, the device file opens and the X server takes the
// device. Made once at start-up; the report line says which it is and, without the device, why.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/EventSink.hpp"
#include "platform/PenTablet.hpp"
#include "platform/linux/input/UinputDevice.hpp"

namespace qel::host::linux_input {

struct LinuxEventSinkRequest {
  std::string displayName;  // $DISPLAY when empty
  bool penTabletWanted = true;
  std::filesystem::path uinputFile = kUinputDeviceFile;
  // How long the X server has to take a new device in, at the most.
  base::Duration serverWait = std::chrono::seconds(2);
};

struct LinuxEventSink {
  std::unique_ptr<platform::EventSink> sink;
  platform::PenTabletStatus penTablet;
  // The start-up report's line for event posting.
  std::string report;
};

LinuxEventSink makeLinuxEventSink(const LinuxEventSinkRequest& request);

}  // namespace qel::host::linux_input
