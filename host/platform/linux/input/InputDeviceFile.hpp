// The write side of an input device: what its driver sends the kernel, in whole reports. The
// real one is a uinput device; tests keep what was written, to read every event back.
#pragma once

#include <linux/input.h>

#include <span>

namespace qel::host::linux_input {

class InputDeviceFile {
 public:
  virtual ~InputDeviceFile() = default;
  // Whole reports, each closed by its sync report. False when the device refused them.
  virtual bool write(std::span<const input_event> reports) = 0;
};

}  // namespace qel::host::linux_input
