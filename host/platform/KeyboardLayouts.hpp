// The keyboard layouts of the desktop and the texts their keys type, and the translation of the
// desktop's own key events (X key codes) into the host's key codes. Keys are the key codes of
// platform/KeyCodes.hpp here as everywhere above the platform layer; the tablet names a key on the
// wire by its HID usage (keyboard page, US position), which those key codes map to and from.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Types.hpp"

namespace qel::host::platform {

struct InputSourceInfo {
  std::string id;             // stable for the layout, such as "xkb:fr" or "xkb:us(dvorak)"
  std::string localizedName;  // the layout's name for people; empty when it has none
  bool asciiCapable = false;  // its plain and Shift levels type every letter a-z and A-Z
  bool operator==(const InputSourceInfo&) const = default;
};

// The raw UTF-8 text each Mac key code 0 to 127 types, per modifier layer in this order: plain,
// Shift, Option, Shift-Option, Command, Command-Shift. Empty where a key types nothing. Dead keys
// give their spacing character. Nothing is filtered yet.
using LayerTexts = std::array<std::array<std::string, 128>, 6>;

// Main thread.
class KeyboardLayouts {
 public:
  virtual ~KeyboardLayouts() = default;

  // The layout the user types with now; none when the desktop has none.
  virtual std::optional<InputSourceInfo> currentLayout() = 0;
  // The current layout when it is ASCII-capable, else an ASCII-capable layout the user has set up
  // beside it; none when there is none.
  virtual std::optional<InputSourceInfo> currentAsciiCapableLayout() = 0;
  // Any layout the system knows by that identifier, selected or not.
  virtual std::optional<InputSourceInfo> findLayout(std::string_view id) = 0;
  // What the keys of that layout type; none for an unknown layout or one without key data.
  virtual std::optional<LayerTexts> translate(std::string_view id) = 0;
  // Calls `changed` on the main thread whenever the current layout may have changed.
  virtual base::Subscription onSelectedLayoutChanged(std::function<void()> changed) = 0;
};

// A key event of the desktop in the host's terms: its key code, the modifiers held, and what the
// key types on the current layout.
struct MacKeyEvent {
  std::uint16_t keyCode = 0;
  std::uint8_t modifiers = 0;          // literal bits: shift 1, control 2, option 4, command 8
  std::string charsNoModifiers;        // what the key types without any modifier
  std::string charsIgnoringModifiers;  // what it types with Shift alone, when Shift is held
  bool operator==(const MacKeyEvent&) const = default;
};

// Main thread.
class KeyTranslator {
 public:
  virtual ~KeyTranslator() = default;
  // A native key event (Qt's nativeScanCode, the X key code, and nativeModifiers, the X modifier
  // state) in the host's terms; none for a key with no HID usage or no key code for its usage.
  virtual std::optional<MacKeyEvent> fromNative(std::uint32_t nativeScanCode,
                                                std::uint32_t nativeModifiers) = 0;
};

}  // namespace qel::host::platform
