// Undo and redo per host, stored shortcuts per host, and the guard before posting a key.
#include "qel/shortcuts.hpp"
#include "method.hpp"
#include "qel/profile.hpp"
#include "qel/wire.hpp"

namespace qel::json_api {
namespace {

using Profile = Read<&profile::read_profile, "profile object">;
using Shortcut = Read<&profile::read_shortcut, "shortcut object: `key`, `modifiers`, `hosts`">;
using Message = Read<&wire::read_key_shortcut_message, "keyShortcut message object">;
using Resolution = Read<&shortcuts::read_shortcut_resolution,
                        "object: `foundOnLayout`, `fallbackTypes`, `modifiers`">;

bool is_closing(const std::optional<std::string>& character, std::uint16_t hid,
                std::uint8_t modifiers, modifiers::HostOs host) {
  return shortcuts::is_closing_combination(
      character ? std::optional<std::string_view>(*character) : std::nullopt, hid, modifiers, host);
}

constexpr MethodRow kRows[] = {
    method<"shortcuts.forHost", profile::shortcut_for_host, Required<"shortcut", Shortcut>,
           Required<"host", HostOs>>(
        "A stored shortcut as `host` uses it: its own key for that host when it has one."),
    method<"shortcuts.guard", shortcuts::guard_shortcut, Required<"message", Message>,
           Required<"resolution", Resolution>, Required<"host", HostOs>,
           OptionalText<"layout", "">>(
        R"(Whether the host posts a resolved keyShortcut: `{"notice", "post", "useHid"}`, )"
        R"(the notice null when the key is posted.)"),
    method<"shortcuts.hasHostOverrides", profile::shortcut_has_host_overrides,
           Required<"shortcut", Shortcut>>(
        "Whether a stored shortcut has its own key for a Mac or for Windows."),
    method<"shortcuts.isClosing", is_closing, Optional<"character", Text>, Required<"hid", U16>,
           Required<"modifiers", U8>, Required<"host", HostOs>>(
        "Whether a key press with literal modifiers would close a window or quit on `host`; "
        "without `character`, the US key at `hid` decides."),
    method<"shortcuts.redo", shortcuts::redo_shortcut, OptionalText<"appKey", "">,
           Required<"host", HostOs>, Optional<"profile", Profile>>(
        "The front application's redo as a keyShortcut tap for `host`."),
    method<"shortcuts.resolve", shortcuts::resolve_shortcut, Required<"shortcut", Shortcut>,
           Required<"host", HostOs>>("A stored shortcut as a keyShortcut tap for `host`."),
    method<"shortcuts.undo", shortcuts::undo_shortcut, Required<"host", HostOs>>(
        "The undo keyShortcut tap for `host`."),
    method<"shortcuts.withHostEdit", profile::shortcut_with_host_edit,
           Required<"shortcut", Shortcut>, Required<"edited", Shortcut>, Required<"host", HostOs>>(
        "A stored shortcut after the user edited it as `host` shows it."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(shortcuts, kRows)

}  // namespace qel::json_api
