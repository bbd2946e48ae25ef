/*
 * Compiles xkeyboard-config layouts with xkbcommon into the texts each key types, indexed by Mac
 * key code, and reads their localised descriptions from the rxkb registry. find loads the registry
 * once, then calls translate, which caches compile's result per identifier, failures included.
 * compile builds a keymap of the layout followed by "us". From it, it reads the plain and shifted
 * texts through xkb states, the Option layers where LevelThree changes a key's level, and the
 * Command layers from the first group that types every Latin letter. Identifiers go to and from
 * names through layoutId and parseLayoutId.
 */
#include "platform/linux/x11/XkbLayouts.hpp"

#include <libintl.h>
#include <xkbcommon/xkbcommon.h>
#include <xkbcommon/xkbregistry.h>

#include <array>
#include <set>

#include "platform/linux/x11/X11KeyCodes.hpp"

namespace qel::host::linux_x11 {
namespace {

constexpr std::string_view kPrefix = "xkb:";

struct KeymapDeleter {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateDeleter {
  void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;
using State = std::unique_ptr<xkb_state, StateDeleter>;

// xkb gives a dead key's keysym no text: the key is counted as typing its accent on its own, the
// spacing form (dead_circumflex types ^), so that it still has a text to show on its label.
struct DeadKey {
  xkb_keysym_t keysym;
  char32_t spacing;
};
constexpr auto kDeadKeys = std::to_array<DeadKey>({
    {XKB_KEY_dead_grave, U'`'},
    {XKB_KEY_dead_acute, U'\u00B4'},
    {XKB_KEY_dead_circumflex, U'^'},
    {XKB_KEY_dead_tilde, U'~'},
    {XKB_KEY_dead_macron, U'\u00AF'},
    {XKB_KEY_dead_breve, U'\u02D8'},
    {XKB_KEY_dead_abovedot, U'\u02D9'},
    {XKB_KEY_dead_diaeresis, U'\u00A8'},
    {XKB_KEY_dead_abovering, U'\u02DA'},
    {XKB_KEY_dead_doubleacute, U'\u02DD'},
    {XKB_KEY_dead_caron, U'\u02C7'},
    {XKB_KEY_dead_cedilla, U'\u00B8'},
    {XKB_KEY_dead_ogonek, U'\u02DB'},
    {XKB_KEY_dead_iota, U'\u037A'},
    {XKB_KEY_dead_voiced_sound, U'\u309B'},
    {XKB_KEY_dead_semivoiced_sound, U'\u309C'},
});

// A dead keysym is first replaced by the keysym of its spacing character, so that
// xkb_keysym_to_utf8 has a character to write.
std::string textOf(xkb_keysym_t keysym) {
  for (const auto& dead : kDeadKeys) {
    if (dead.keysym == keysym)
      keysym = xkb_utf32_to_keysym(dead.spacing);
  }
  // A code point takes at most four UTF-8 bytes plus the NUL, so eight bytes is enough.
  std::array<char, 8> buffer{};
  const int written = xkb_keysym_to_utf8(keysym, buffer.data(), buffer.size());
  if (written <= 1)  // nothing but the terminating NUL
    return {};
  // written counts the NUL: 'a' gives 2, and the text is "a".
  return std::string(buffer.data(), static_cast<std::size_t>(written - 1));
}

// A keymap state with these modifiers held and the group locked; keypads type digits.
State makeState(xkb_keymap* keymap, xkb_layout_index_t group, xkb_mod_mask_t held) {
  // Null when xkbcommon cannot make a state; callers check the state before they read from it.
  State state(xkb_state_new(keymap));
  if (!state)
    return state;
  // Num Lock is locked so that keypad keys give digits; a keymap without it locks nothing.
  xkb_mod_mask_t locked = 0;
  if (const auto numLock = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_NUM);
      numLock != XKB_MOD_INVALID)
    locked |= 1u << numLock;
  // The held modifiers go in as depressed and Num Lock as locked, and the group goes in as the
  // locked layout.
  xkb_state_update_mask(state.get(), held, 0, locked, 0, 0, group);
  return state;
}

// 0 for a modifier the keymap lacks; compile skips the Option layers when LevelThree is 0.
xkb_mod_mask_t maskOf(xkb_keymap* keymap, const char* name) {
  const auto index = xkb_keymap_mod_get_index(keymap, name);
  return index == XKB_MOD_INVALID ? 0 : 1u << index;
}

struct KeyText {
  std::string text;
  xkb_level_index_t level = 0;
};

// The level is what compile compares to tell whether a modifier changed the key.
KeyText keyText(xkb_state* state, xkb_keycode_t keycode, xkb_layout_index_t group) {
  return {textOf(xkb_state_key_get_one_sym(state, keycode)),
          xkb_state_key_get_level(state, keycode, group)};
}

}  // namespace

// {"us", "dvorak"} gives "xkb:us(dvorak)"; {"us", ""} gives "xkb:us".
std::string layoutId(const LayoutName& name) {
  std::string id(kPrefix);
  id += name.layout;
  if (!name.variant.empty())
    id += "(" + name.variant + ")";
  return id;
}

std::optional<LayoutName> parseLayoutId(std::string_view id) {
  if (!id.starts_with(kPrefix))
    return std::nullopt;
  id.remove_prefix(kPrefix.size());
  LayoutName name;
  if (const auto open = id.find('('); open != std::string_view::npos) {
    // A variant must close the text and hold at least one character: after the prefix, "us()" has
    // the parenthesis at 2, and 2 + 2 >= 4 rejects it, while "us(x)" passes with the variant "x".
    if (!id.ends_with(')') || open + 2 >= id.size())
      return std::nullopt;
    name.variant = std::string(id.substr(open + 1, id.size() - open - 2));
    id = id.substr(0, open);
  }
  name.layout = std::string(id);
  // Rejects empty parts, parentheses, commas, colons and whitespace, so "xkb:us(a(b))" and "xkb:"
  // are refused.
  const auto plainName = [](std::string_view part) {
    return !part.empty() && part.find_first_of("(),: \t") == std::string_view::npos;
  };
  if (!plainName(name.layout) || (!name.variant.empty() && !plainName(name.variant)))
    return std::nullopt;
  return name;
}

// Only one-character ASCII texts count, and a letter typed by several keys counts once.
bool typesEveryLetter(const platform::LayerTexts& texts) {
  std::set<char> lower;
  std::set<char> upper;
  for (std::size_t key = 0; key < texts[0].size(); ++key) {
    const std::string& plain = texts[0][key];
    const std::string& shifted = texts[1][key];
    if (plain.size() == 1 && plain[0] >= 'a' && plain[0] <= 'z')
      lower.insert(plain[0]);
    if (shifted.size() == 1 && shifted[0] >= 'A' && shifted[0] <= 'Z')
      upper.insert(shifted[0]);
  }
  return lower.size() == 26 && upper.size() == 26;
}

void XkbLayouts::ContextDeleter::operator()(xkb_context* context) const {
  xkb_context_unref(context);
}

void XkbLayouts::RegistryDeleter::operator()(rxkb_context* context) const {
  rxkb_context_unref(context);
}

// With XKB_CONTEXT_NO_ENVIRONMENT_NAMES, keymaps come only from the names compile passes, not from
// the environment.
XkbLayouts::XkbLayouts() : m_context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES)) {
  // An unknown layout is an answer here, not an error worth xkbcommon's own log lines.
  if (m_context)
    xkb_context_set_log_level(m_context.get(), XKB_LOG_LEVEL_CRITICAL);
}

XkbLayouts::~XkbLayouts() = default;

void XkbLayouts::loadRegistry() {
  if (m_registryLoaded)
    return;
  // Set before parsing, so a registry that fails to load is not tried again.
  m_registryLoaded = true;
  std::unique_ptr<rxkb_context, RegistryDeleter> registry(rxkb_context_new(RXKB_CONTEXT_NO_FLAGS));
  if (!registry)
    return;
  rxkb_context_set_log_level(registry.get(), RXKB_LOG_LEVEL_CRITICAL);
  if (!rxkb_context_parse_default_ruleset(registry.get()))
    return;
  for (auto* layout = rxkb_layout_first(registry.get()); layout != nullptr;
       layout = rxkb_layout_next(layout)) {
    const char* variant = rxkb_layout_get_variant(layout);
    const char* description = rxkb_layout_get_description(layout);
    // The base layout has no variant and gets an identifier without parentheses.
    LayoutName name{rxkb_layout_get_name(layout), variant ? variant : ""};
    // The description is looked up in the xkeyboard-config translation domain; on a repeated
    // identifier emplace keeps the first description.
    m_descriptions.emplace(layoutId(name),
                           description ? dgettext("xkeyboard-config", description) : "");
  }
}

// An identifier the registry does not list is not found, even if it would compile.
std::optional<platform::InputSourceInfo> XkbLayouts::find(std::string_view id) {
  loadRegistry();
  const auto described = m_descriptions.find(id);
  if (described == m_descriptions.end())
    return std::nullopt;
  const auto texts = translate(id);
  // ASCII-capable only when the layout compiles and its own plain and shifted keys type all 52
  // letters.
  return platform::InputSourceInfo{std::string(id), described->second,
                                   texts && typesEveryLetter(*texts)};
}

std::optional<platform::LayerTexts> XkbLayouts::translate(std::string_view id) {
  // A cached failure answers none without compiling again.
  if (const auto known = m_translations.find(id); known != m_translations.end())
    return known->second;
  std::optional<platform::LayerTexts> texts;
  if (const auto name = parseLayoutId(id))
    texts = compile(*name);
  m_translations.emplace(std::string(id), texts);
  return texts;
}

std::optional<platform::LayerTexts> XkbLayouts::compile(const LayoutName& name) {
  if (!m_context)
    return std::nullopt;
  // "us" follows as a second group, so that a layout without Latin letters still has a group to
  // read shortcuts on.
  const std::string layouts = name.layout + ",us";
  // "dvorak," gives the appended "us" group no variant; the base layout gives just ",".
  const std::string variants = name.variant + ",";
  // The evdev rules with a pc105 model and no options.
  const xkb_rule_names names{"evdev", "pc105", layouts.c_str(), variants.c_str(), ""};
  const Keymap keymap(
      xkb_keymap_new_from_names(m_context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap)
    return std::nullopt;

  const xkb_mod_mask_t shift = maskOf(keymap.get(), XKB_MOD_NAME_SHIFT);
  const xkb_mod_mask_t levelThree = maskOf(keymap.get(), "LevelThree");

  // Reads the plain and shifted texts of the 128 Mac key codes in one group; a code with no X
  // keycode, or a state that could not be made, leaves its texts empty.
  const auto baseLayers = [&](xkb_layout_index_t group) {
    std::array<std::array<std::string, 128>, 2> result;
    const State plain = makeState(keymap.get(), group, 0);
    const State shifted = makeState(keymap.get(), group, shift);
    for (std::uint16_t mac = 0; mac < 128; ++mac) {
      const auto keycode = xKeyCodeForMac(mac);
      if (!keycode || !plain || !shifted)
        continue;
      result[0][mac] = keyText(plain.get(), *keycode, group).text;
      result[1][mac] = keyText(shifted.get(), *keycode, group).text;
    }
    return result;
  };

  platform::LayerTexts texts;
  // Group 0 is the requested layout itself.
  const auto own = baseLayers(0);
  texts[0] = own[0];
  texts[1] = own[1];

  // Option layers: only what the third-level shift changes, so that a key it leaves alone does
  // not type its plain text in the Option layer too.
  if (levelThree != 0) {
    // The Option layers are read in group 0 only.
    const State plain = makeState(keymap.get(), 0, 0);
    const State shifted = makeState(keymap.get(), 0, shift);
    const State third = makeState(keymap.get(), 0, levelThree);
    const State fourth = makeState(keymap.get(), 0, shift | levelThree);
    for (std::uint16_t mac = 0; mac < 128; ++mac) {
      const auto keycode = xKeyCodeForMac(mac);
      if (!keycode || !plain || !shifted || !third || !fourth)
        continue;
      const KeyText option = keyText(third.get(), *keycode, 0);
      // A key whose level LevelThree does not change gets no Option text; one that it moves, say
      // from level 1 to 3, gets its third-level text.
      if (option.level != keyText(plain.get(), *keycode, 0).level)
        texts[2][mac] = option.text;
      const KeyText shiftOption = keyText(fourth.get(), *keycode, 0);
      if (shiftOption.level != keyText(shifted.get(), *keycode, 0).level)
        texts[3][mac] = shiftOption.text;
    }
  }

  // Group 0 is tried first, so a layout that types every letter keeps its own Command layers;
  // otherwise a later group, such as the appended "us", is used. If no group passes, layers 4 and
  // 5 stay empty.
  const xkb_layout_index_t groups = xkb_keymap_num_layouts(keymap.get());
  for (xkb_layout_index_t group = 0; group < groups; ++group) {
    // Group 0 reuses the layers already read.
    const auto candidate = group == 0 ? own : baseLayers(group);
    platform::LayerTexts probe;
    probe[0] = candidate[0];
    probe[1] = candidate[1];
    if (typesEveryLetter(probe)) {
      texts[4] = candidate[0];
      texts[5] = candidate[1];
      break;
    }
  }
  return texts;
}

}  // namespace qel::host::linux_x11
