// Extra monitors that the host makes itself, of a size it chooses. The facility is looked up at
// run time, so the host first asks which of its classes and selectors are present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::platform {

// The vendor and model the display catalog reports for a display made here ('unkn', 'virt'): how
// the host tells its own displays from real ones.
inline constexpr std::uint32_t kVirtualDisplayVendor = 0x756E6B6E;
inline constexpr std::uint32_t kVirtualDisplayModel = 0x76697274;

struct VirtualDisplayDescriptor {
  std::string name;
  std::uint32_t maxPixelsWide = 0, maxPixelsHigh = 0;
  base::SizeD sizeInMillimeters;
  std::uint32_t serialNum = 0, productID = 0, vendorID = 0;
  // The serial queue on which the facility reports the display's own events.
  std::string queueLabel;
  bool operator==(const VirtualDisplayDescriptor&) const = default;
};

struct VirtualDisplayMode {
  std::uint32_t width = 0, height = 0;
  double refreshRate = 0;
  bool operator==(const VirtualDisplayMode&) const = default;
};

struct VirtualDisplaySettings {
  std::vector<VirtualDisplayMode> modes;
  bool hiDPI = false;
  bool operator==(const VirtualDisplaySettings&) const = default;
};

// Main thread.
class VirtualDisplays {
 public:
  virtual ~VirtualDisplays() = default;
  virtual bool hasClass(std::string_view className) = 0;
  // Whether instances of the class answer the selector (false when the class is missing).
  virtual bool respondsTo(std::string_view className, std::string_view selector) = 0;
  // Makes a display and applies the settings; the new display's id, or none when either fails (a
  // display whose settings failed is gone again).
  virtual std::optional<std::uint32_t> create(const VirtualDisplayDescriptor& descriptor,
                                              const VirtualDisplaySettings& settings) = 0;
  // Removes the display; an unknown id is ignored.
  virtual void release(std::uint32_t id) = 0;
};

}  // namespace qel::host::platform
