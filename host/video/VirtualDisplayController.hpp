// Gives the machine one extra, virtual monitor of a size the caller chooses: a tablet-shaped
// screen for a machine without one, or the display a tablet asks for. The facility behind it is
// looked up at run time, so the controller first checks that all of it is there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/VirtualDisplays.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::video {

struct VirtualDisplayAvailability {
  std::string key;  // "virtualDisplay.class.<class>" or "virtualDisplay.selector.<class>.<sel>"
  bool available = false;
  bool operator==(const VirtualDisplayAvailability&) const = default;
};

// True when every entry is available (also for none).
bool virtualDisplayAvailable(const std::vector<VirtualDisplayAvailability>& entries);

// The monitor's name, as the system's display settings show it.
inline constexpr const char* kVirtualDisplayName = "Qel Display";

// Main thread. Holds at most one display; releasing it (or ending the controller) removes the
// monitor.
class VirtualDisplayController {
 public:
  // The sides a tablet may ask for.
  static constexpr std::int64_t kMinSide = 1, kMaxSide = 16384;

  // `displays` outlives the controller; `log` reports refused requests.
  VirtualDisplayController(platform::VirtualDisplays& displays, runtime::Logger log);
  ~VirtualDisplayController();
  VirtualDisplayController(const VirtualDisplayController&) = delete;
  VirtualDisplayController& operator=(const VirtualDisplayController&) = delete;

  // One entry per class, the classes sorted by name, each followed by its selectors.
  std::vector<VirtualDisplayAvailability> availability();

  // Replaces the held display with a new one of `width` x `height` pixels: its id, or none (then
  // no display is held, unless the facility is incomplete, which leaves the held one alone).
  std::optional<std::uint32_t> create(std::uint32_t width, std::uint32_t height, bool hiDPI);
  // The same for sides a tablet sent: outside kMinSide..kMaxSide nothing is made or released,
  // and the refusal is logged.
  std::optional<std::uint32_t> createRequested(std::int64_t width, std::int64_t height, bool hiDPI);
  void release();

  // The held display's id.
  std::optional<std::uint32_t> displayID() const { return m_display; }

 private:
  platform::VirtualDisplays& m_displays;
  runtime::Logger m_log;
  std::optional<std::uint32_t> m_display;
};

}  // namespace qel::host::video
