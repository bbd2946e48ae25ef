// Vocabulary of the events the input injector posts.
#pragma once

#include <cstdint>

namespace qel::host::input::SyntheticEvents {

// The tool a tablet announces in proximity.
enum class PenTool : std::uint8_t { Pen, Eraser };

// Who the synthetic tablet says it is, in its proximity and point events.
struct TabletIdentity {
  std::int64_t vendorID = 0x2955;
  std::int64_t tabletID = 0x5154;
  std::int64_t deviceID = 0x8123;
  std::int64_t systemTabletID = 1;
  std::int64_t serialNumber = 0x51454C;
  std::int64_t uniqueID = 0x51454C0001;
  // Device id, absolute x and y, buttons, tilt x and y, pressure, rotation.
  std::int64_t capabilityMask = 0x25C7;
  bool operator==(const TabletIdentity&) const = default;
};

}  // namespace qel::host::input::SyntheticEvents
