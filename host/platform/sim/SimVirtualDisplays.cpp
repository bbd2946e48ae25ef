/*
 * Virtual displays simulated on top of a scripted desktop. Class and selector probes answer yes
 * until a test takes them away. A created display is recorded and, when a desktop is attached, is
 * added to it at the right edge. Release removes it from both and tells the desktop again, so
 * desktop observers see each create and each release as a change.
 */
#include "platform/sim/SimVirtualDisplays.hpp"

#include <algorithm>

namespace qel::platform {

bool SimVirtualDisplays::hasClass(std::string_view className) {
  return !m_missingClasses.contains(className);
}

bool SimVirtualDisplays::respondsTo(std::string_view className, std::string_view selector) {
  return hasClass(className) &&
         !m_missingSelectors.contains(std::pair{std::string(className), std::string(selector)});
}

// Either failure flag, or an empty mode list, gives none; no id is used and nothing is counted.
std::optional<std::uint32_t> SimVirtualDisplays::create(const VirtualDisplayDescriptor& descriptor,
                                                        const VirtualDisplaySettings& settings) {
  if (m_failCreation || m_failApply || settings.modes.empty())
    return std::nullopt;
  Made made{m_nextId++, descriptor, settings};
  ++m_created;
  if (m_desktop) {
    // Placed to the right of every display there is, in points: the first mode at the scale
    // that HiDPI gives.
    const auto& mode = settings.modes.front();
    const double scale = settings.hiDPI ? 2.0 : 1.0;
    // With displays at x 0 width 1440 and x 1440 width 1920, right ends at 3360, and a 2560 by
    // 1440 HiDPI mode gives bounds 3360, 0, 1280, 720 at scale 2. With no displays the new one
    // starts at 0.
    double right = 0;
    for (const auto& d : m_desktop->displays())
      right = std::max(right, d.bounds.x + d.bounds.width);
    auto display = SimDisplay::make(made.id,
                                    {right, 0, static_cast<double>(mode.width) / scale,
                                     static_cast<double>(mode.height) / scale},
                                    scale);
    display.name = descriptor.name;
    display.vendor = kVirtualDisplayVendor;
    display.model = kVirtualDisplayModel;
    m_desktop->addDisplay(std::move(display));
    m_desktop->fireDisplaysChanged();
  }
  m_displays.push_back(std::move(made));
  return m_displays.back().id;
}

void SimVirtualDisplays::release(std::uint32_t id) {
  // Only an id this object made touches the desktop; an unknown or already released id does
  // nothing.
  const auto removed = std::erase_if(m_displays, [id](const Made& made) { return made.id == id; });
  if (removed > 0 && m_desktop) {
    m_desktop->removeDisplay(id);
    m_desktop->fireDisplaysChanged();
  }
}

void SimVirtualDisplays::removeClass(std::string className) {
  m_missingClasses.insert(std::move(className));
}

void SimVirtualDisplays::removeSelector(std::string className, std::string selector) {
  m_missingSelectors.emplace(std::move(className), std::move(selector));
}

void SimVirtualDisplays::failCreation(bool fail) {
  m_failCreation = fail;
}

void SimVirtualDisplays::failApplySettings(bool fail) {
  m_failApply = fail;
}

}  // namespace qel::platform
