// The X server's keyboard layouts: which layout of the server's keymap is selected, its changes
// (setxkbmap, a group switch), and the texts of any layout of xkeyboard-config. Uses its own X
// connection, read on the main executor.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyboardLayouts.hpp"
#include "platform/linux/x11/XkbLayouts.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::linux_x11 {
class XConnection;
}

namespace qel::host::linux_x11 {

// The layouts and variants named in the server's _XKB_RULES_NAMES property, and the selected
// group.
struct ServerLayouts {
  std::vector<LayoutName> layouts;
  std::uint32_t group = 0;
  bool operator==(const ServerLayouts&) const = default;
};

// Main thread: constructed, used and destroyed there.
class X11KeyboardLayouts final : public platform::KeyboardLayouts {
 public:
  // `displayName` empty: $DISPLAY. Without a display every query
  // answers none and no change is reported. `main` outlives this object.
  X11KeyboardLayouts(runtime::Executor& main, const std::string& displayName = {});
  ~X11KeyboardLayouts() override;
  X11KeyboardLayouts(const X11KeyboardLayouts&) = delete;
  X11KeyboardLayouts& operator=(const X11KeyboardLayouts&) = delete;

  bool connected() const { return m_connection != nullptr; }

  std::optional<platform::InputSourceInfo> currentLayout() override;
  std::optional<platform::InputSourceInfo> currentAsciiCapableLayout() override;
  std::optional<platform::InputSourceInfo> findLayout(std::string_view id) override;
  std::optional<platform::LayerTexts> translate(std::string_view id) override;
  base::Subscription onSelectedLayoutChanged(std::function<void()> changed) override;

 private:
  struct Handlers {
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void()>> byId;
  };

  std::optional<ServerLayouts> readServerLayouts();
  void readEvents();
  void readEventsSoon();

  runtime::Executor& m_main;
  std::unique_ptr<XConnection> m_connection;
  int m_xkbEventBase = 0;
  unsigned long m_rulesAtom = 0;
  XkbLayouts m_xkb;
  std::optional<ServerLayouts> m_reported;  // what handlers were last told about
  std::shared_ptr<Handlers> m_handlers = std::make_shared<Handlers>();
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  base::Subscription m_watch;
};

// X key events as Mac key events: `nativeScanCode` is an X key code, `nativeModifiers` an X state
// mask (Control is command, Alt and AltGr option, Super control); the texts are those of the
// current layout. Main thread.
class X11KeyTranslator final : public platform::KeyTranslator {
 public:
  // `layouts` outlives the translator.
  explicit X11KeyTranslator(platform::KeyboardLayouts& layouts) : m_layouts(layouts) {}
  std::optional<platform::MacKeyEvent> fromNative(std::uint32_t nativeScanCode,
                                                  std::uint32_t nativeModifiers) override;

 private:
  platform::KeyboardLayouts& m_layouts;
};

}  // namespace qel::host::linux_x11
