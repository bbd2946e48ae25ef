// The keyboard layouts of xkeyboard-config, without a display: each layout compiled with
// xkbcommon into the texts its keys type, and its name from the layout registry. Layouts are
// named "xkb:<layout>" or "xkb:<layout>(<variant>)", as setxkbmap's arguments.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/KeyboardLayouts.hpp"

struct xkb_context;
struct rxkb_context;

namespace qel::host::linux_x11 {

struct LayoutName {
  std::string layout;   // "fr", "us"
  std::string variant;  // "dvorak"; empty for the base layout
  bool operator==(const LayoutName&) const = default;
};

std::string layoutId(const LayoutName& name);
// None for text that is not such an identifier.
std::optional<LayoutName> parseLayoutId(std::string_view id);

// Whether the plain keys type every letter a to z and the shifted keys every letter A to Z.
bool typesEveryLetter(const platform::LayerTexts& texts);

// One thread at a time (the main thread).
class XkbLayouts {
 public:
  XkbLayouts();
  ~XkbLayouts();
  XkbLayouts(const XkbLayouts&) = delete;
  XkbLayouts& operator=(const XkbLayouts&) = delete;

  // A layout the registry knows, with its localised name and whether it is ASCII-capable.
  std::optional<platform::InputSourceInfo> find(std::string_view id);
  // What its keys type by Mac key code, compiled once per identifier. The plain and Shift layers
  // are levels 1 and 2, Option and Shift-Option the levels that the third-level shift
  // (AltGr) reaches, and the Command layers levels 1 and 2 of the first ASCII-capable group of the
  // layout followed by "us", as desktop applications read shortcuts on a Latin layout. Keypad
  // keys type with Num Lock on.
  std::optional<platform::LayerTexts> translate(std::string_view id);

 private:
  std::optional<platform::LayerTexts> compile(const LayoutName& name);
  void loadRegistry();

  struct ContextDeleter {
    void operator()(xkb_context* context) const;
  };
  struct RegistryDeleter {
    void operator()(rxkb_context* context) const;
  };
  std::unique_ptr<xkb_context, ContextDeleter> m_context;
  bool m_registryLoaded = false;
  std::map<std::string, std::string, std::less<>> m_descriptions;  // by identifier
  std::map<std::string, std::optional<platform::LayerTexts>, std::less<>> m_translations;
};

}  // namespace qel::host::linux_x11
