/*
 * Keeps scripted layouts in a map keyed by identifier, which the current, ASCII-capable, find and
 * translate queries look up. A current or ASCII-capable name that matches no layout answers none.
 * translate counts each lookup that finds a layout. Change handlers sit in a shared block that
 * subscriptions reach weakly, and fireChange calls them on demand. SimKeyTranslator is a plain
 * table from native scan code and modifiers to a Mac key event.
 */
#include "doubles/platform/SimKeyboardLayouts.hpp"

#include <utility>
#include <vector>

namespace qel::host::doubles {

void SimKeyboardLayouts::addLayout(platform::InputSourceInfo info,
                                   std::optional<platform::LayerTexts> texts) {
  std::string id = info.id;
  // The id is copied before info is moved into the Layout. Replacing a layout resets its translate
  // count to 0.
  m_layouts.insert_or_assign(std::move(id), Layout{std::move(info), std::move(texts), 0});
}

void SimKeyboardLayouts::setCurrent(std::optional<std::string> id) {
  m_current = std::move(id);
}

void SimKeyboardLayouts::setCurrentAsciiCapable(std::optional<std::string> id) {
  m_asciiCapable = std::move(id);
}

void SimKeyboardLayouts::fireChange() {
  // Handlers are copied first, so one may subscribe or unsubscribe during the call.
  std::vector<std::function<void()>> handlers;
  for (const auto& [id, handler] : m_handlers->byId)
    handlers.push_back(handler);
  for (const auto& handler : handlers)
    handler();
}

int SimKeyboardLayouts::translateCount(std::string_view id) const {
  // std::less<> on the map lets a string_view find a key without building a string.
  const auto found = m_layouts.find(id);
  return found == m_layouts.end() ? 0 : found->second.translations;
}

std::optional<platform::InputSourceInfo> SimKeyboardLayouts::currentLayout() {
  return m_current ? findLayout(*m_current) : std::nullopt;
}

std::optional<platform::InputSourceInfo> SimKeyboardLayouts::currentAsciiCapableLayout() {
  return m_asciiCapable ? findLayout(*m_asciiCapable) : std::nullopt;
}

std::optional<platform::InputSourceInfo> SimKeyboardLayouts::findLayout(std::string_view id) {
  const auto found = m_layouts.find(id);
  if (found == m_layouts.end())
    return std::nullopt;
  return found->second.info;
}

std::optional<platform::LayerTexts> SimKeyboardLayouts::translate(std::string_view id) {
  const auto found = m_layouts.find(id);
  if (found == m_layouts.end())
    return std::nullopt;
  // Counted for every known layout, including one without key data.
  ++found->second.translations;
  return found->second.texts;
}

base::Subscription SimKeyboardLayouts::onSelectedLayoutChanged(std::function<void()> changed) {
  const std::uint64_t id = m_handlers->next++;
  m_handlers->byId.emplace(id, std::move(changed));
  // Weak, so ending a subscription after the layouts are gone does nothing.
  return base::Subscription([weak = std::weak_ptr<Handlers>(m_handlers), id] {
    if (const auto handlers = weak.lock())
      handlers->byId.erase(id);
  });
}

void SimKeyTranslator::define(std::uint32_t nativeScanCode, std::uint32_t nativeModifiers,
                              platform::MacKeyEvent event) {
  // Defining the same scan code and modifiers again replaces the event.
  m_events.insert_or_assign({nativeScanCode, nativeModifiers}, std::move(event));
}

std::optional<platform::MacKeyEvent> SimKeyTranslator::fromNative(std::uint32_t nativeScanCode,
                                                                  std::uint32_t nativeModifiers) {
  const auto found = m_events.find({nativeScanCode, nativeModifiers});
  if (found == m_events.end())
    return std::nullopt;
  return found->second;
}

}  // namespace qel::host::doubles
