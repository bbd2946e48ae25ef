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

namespace qel::host::platform {

// Main thread, as the interface.
class SimKeyboardLayouts final : public KeyboardLayouts {
 public:
  // Adds or replaces a layout; `texts` none makes a layout without key data.
  void addLayout(InputSourceInfo info, std::optional<LayerTexts> texts);
  // Identifiers of added layouts, or none.
  void setCurrent(std::optional<std::string> id);
  void setCurrentAsciiCapable(std::optional<std::string> id);
  // Calls every change handler, as the system does after the user picked a layout.
  void fireChange();
  // How often `translate` was asked for that layout.
  int translateCount(std::string_view id) const;

  std::optional<InputSourceInfo> currentLayout() override;
  std::optional<InputSourceInfo> currentAsciiCapableLayout() override;
  std::optional<InputSourceInfo> findLayout(std::string_view id) override;
  std::optional<LayerTexts> translate(std::string_view id) override;
  Subscription onSelectedLayoutChanged(std::function<void()> changed) override;

 private:
  struct Layout {
    InputSourceInfo info;
    std::optional<LayerTexts> texts;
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
class SimKeyTranslator final : public KeyTranslator {
 public:
  void define(std::uint32_t nativeScanCode, std::uint32_t nativeModifiers, MacKeyEvent event);
  std::optional<MacKeyEvent> fromNative(std::uint32_t nativeScanCode,
                                        std::uint32_t nativeModifiers) override;

 private:
  std::map<std::tuple<std::uint32_t, std::uint32_t>, MacKeyEvent> m_events;
};

}  // namespace qel::host::platform
