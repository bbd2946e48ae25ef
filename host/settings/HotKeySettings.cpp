/*
 * Reads and writes the global shortcuts as one JSON object in the user defaults. loadHotKeys
 * decodes the stored text with decodeHotKeys, which takes it whole or not at all, then fills each
 * action from it or from kHotKeys' defaults. saveHotKeys writes a shortcut object under every
 * action's raw name, in the shape decodeHotKeys accepts.
 */
#include "settings/HotKeySettings.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "qel/json.hpp"

namespace qel::host::settings {
namespace {

// Only a JSON unsigned integer up to UINT32_MAX fits a key code or mask; a negative or float kind,
// or 4294967296, gives none.
std::optional<std::uint32_t> unsigned32(const json::Value& value) {
  if (value.kind() != json::Value::Kind::Unsigned || value.as_unsigned() > UINT32_MAX)
    return std::nullopt;
  return static_cast<std::uint32_t>(value.as_unsigned());
}

// The stored shortcuts by action name; empty when the text is not an object of shortcut objects
// throughout.
std::map<std::string, RecordedShortcut> decodeHotKeys(std::string_view text) {
  auto parsed = json::parse_value(text);
  if (!parsed || parsed->kind() != json::Value::Kind::Object)
    return {};
  std::map<std::string, RecordedShortcut> shortcuts;
  // Any bad member returns an empty map, so loadHotKeys gives every action its default rather than
  // a mix of stored and default shortcuts.
  for (const auto& [name, value] : parsed->as_object()) {
    if (value.kind() != json::Value::Kind::Object)
      return {};
    const auto& members = value.as_object();
    const auto keyCode = members.find("keyCode");
    const auto modifiers = members.find("carbonModifiers");
    if (keyCode == members.end() || modifiers == members.end())
      return {};
    const auto code = unsigned32(keyCode->second);
    const auto mask = unsigned32(modifiers->second);
    if (!code || !mask)
      return {};
    shortcuts[name] = RecordedShortcut{*code, *mask};
  }
  return shortcuts;
}

}  // namespace

HotKeyBindings loadHotKeys(platform::UserDefaults& defaults) {
  std::map<std::string, RecordedShortcut> stored;
  // No stored data leaves `stored` empty, just as unreadable data does.
  if (auto data = defaults.data(kHotKeys.key))
    stored =
        decodeHotKeys(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  HotKeyBindings bindings;
  for (auto action : kAllHotKeyActions) {
    const auto found = stored.find(std::string(rawValue(action)));
    // kHotKeys.defaultValue is in kAllHotKeyActions order, so the action's underlying value
    // indexes it: quickRegion, value 2, takes the third entry.
    bindings[action] = found != stored.end()
                           ? found->second
                           : kHotKeys.defaultValue.at(static_cast<std::size_t>(action));
  }
  return bindings;
}

void saveHotKeys(platform::UserDefaults& defaults, const HotKeyBindings& bindings) {
  json::Writer writer;
  writer.begin_object();
  for (auto action : kAllHotKeyActions) {
    const auto found = bindings.find(action);
    // Writing all four actions keeps the stored object complete, so a later load never falls back
    // for a missing action.
    const auto shortcut = found != bindings.end() ? found->second : defaultShortcut(action);
    writer.key(rawValue(action));
    writer.begin_object();
    writer.key("keyCode");
    writer.unsigned_integer(shortcut.keyCode);
    writer.key("carbonModifiers");
    writer.unsigned_integer(shortcut.carbonModifiers);
    writer.end_object();
  }
  writer.end_object();
  const std::string text = std::move(writer).text();
  // Stored as bytes of data, the form loadHotKeys reads through defaults.data.
  defaults.set(kHotKeys.key, base::Bytes(text.begin(), text.end()));
}

}  // namespace qel::host::settings
