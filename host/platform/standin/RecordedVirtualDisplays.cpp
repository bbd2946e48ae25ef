/*
 * Virtual displays recorded without a system behind them. Probes answer yes until a class or
 * selector is removed. Create and release keep a list of live displays and tell the two optional
 * callbacks, which is how whatever shows the displays learns of them.
 */
#include "platform/standin/RecordedVirtualDisplays.hpp"

namespace qel::host::standin {

bool RecordedVirtualDisplays::hasClass(std::string_view className) {
  return !m_missingClasses.contains(className);
}

bool RecordedVirtualDisplays::respondsTo(std::string_view className, std::string_view selector) {
  return hasClass(className) &&
         !m_missingSelectors.contains(std::pair{std::string(className), std::string(selector)});
}

std::optional<std::uint32_t> RecordedVirtualDisplays::create(
    const platform::VirtualDisplayDescriptor& descriptor,
    const platform::VirtualDisplaySettings& settings) {
  // Refused sizes match the first mode only: with 1920 by 1080 refused, modes 1280 by 720 then
  // 1920 by 1080 are still made.
  if (m_failCreation || m_failApply || settings.modes.empty() ||
      m_refusedSizes.contains({settings.modes.front().width, settings.modes.front().height}))
    return std::nullopt;
  Made made{m_nextId++, descriptor, settings};
  ++m_created;
  // The callback sees the record before it is listed, so displays() called from inside it does not
  // include it yet.
  if (onMade)
    onMade(made);
  m_displays.push_back(std::move(made));
  return m_displays.back().id;
}

void RecordedVirtualDisplays::release(std::uint32_t id) {
  const auto removed = std::erase_if(m_displays, [id](const Made& made) { return made.id == id; });
  if (removed > 0 && onReleased)
    onReleased(id);
}

void RecordedVirtualDisplays::removeClass(std::string className) {
  m_missingClasses.insert(std::move(className));
}

void RecordedVirtualDisplays::removeSelector(std::string className, std::string selector) {
  m_missingSelectors.emplace(std::move(className), std::move(selector));
}

void RecordedVirtualDisplays::failCreation(bool fail) {
  m_failCreation = fail;
}

void RecordedVirtualDisplays::failApplySettings(bool fail) {
  m_failApply = fail;
}

void RecordedVirtualDisplays::refuseSize(std::uint32_t width, std::uint32_t height) {
  m_refusedSizes.emplace(width, height);
}

}  // namespace qel::host::standin
