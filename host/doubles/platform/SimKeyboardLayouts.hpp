// Keyboard layouts filled in by a test: layouts with hand-made key texts, which one is current,
// which one is the ASCII-capable one, and layout changes fired on demand.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "platform/KeyboardLayouts.hpp"

namespace qel::host::doubles {

// Main thread, as the interface.
class SimKeyboardLayouts final : public platform::KeyboardLayouts {
 public:
  // Adds or replaces a layout; `texts` none makes a layout without key data.
  void addLayout(platform::InputSourceInfo info, std::optional<platform::LayerTexts> texts);
  // Identifiers of added layouts, or none.
  void setCurrent(std::optional<std::string> id);
  void setCurrentAsciiCapable(std::optional<std::string> id);
  // Calls every change handler, as the system does after the user picked a layout.
  void fireChange();
  // How often `translate` was asked for that layout.
  int translateCount(std::string_view id) const;

  std::optional<platform::InputSourceInfo> currentLayout() override;
  std::optional<platform::InputSourceInfo> currentAsciiCapableLayout() override;
  std::optional<platform::InputSourceInfo> findLayout(std::string_view id) override;
  std::optional<platform::LayerTexts> translate(std::string_view id) override;
  base::Subscription onSelectedLayoutChanged(std::function<void()> changed) override;

 private:
  struct Layout {
    platform::InputSourceInfo info;
    std::optional<platform::LayerTexts> texts;
    int translations = 0;
  };
  std::map<std::string, Layout, std::less<>> m_layouts;
  std::optional<std::string> m_current;
  std::optional<std::string> m_asciiCapable;
  struct Handlers {
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void()>> byId;
  };
  std::shared_ptr<Handlers> m_handlers = std::make_shared<Handlers>();
};

// Native key events scripted by a test.
class SimKeyTranslator final : public platform::KeyTranslator {
 public:
  void define(std::uint32_t nativeScanCode, std::uint32_t nativeModifiers,
              platform::MacKeyEvent event);
  std::optional<platform::MacKeyEvent> fromNative(std::uint32_t nativeScanCode,
                                                  std::uint32_t nativeModifiers) override;

 private:
  std::map<std::tuple<std::uint32_t, std::uint32_t>, platform::MacKeyEvent> m_events;
};

}  // namespace qel::host::doubles
