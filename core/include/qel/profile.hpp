// Profiles: what the tablet's controls do in one application, as a tree of plain value records,
// with their strict readers, their compact JSON text and their JSON value form.
//
// Every record keeps the JSON members this version does not know in `extra` (the compact text of
// one JSON object, absent when there were none) and writes them back, so that profiles written by
// newer clients survive a round trip through this one. Everything here is a pure function of its
// arguments and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qel/error.hpp"
#include "qel/json_record.hpp"
#include "qel/key_spec.hpp"
#include "qel/modifiers.hpp"

namespace qel::profile {

// One host's own key for a `Shortcut`.
struct HostShortcut {
  wire::KeySpec key;
  std::uint8_t modifiers = 0;  // stored modifier bits
  std::optional<std::string> extra;

  bool operator==(const HostShortcut&) const = default;
};

// The keys a shortcut uses on a Mac and on Windows instead of its shared one.
struct HostShortcuts {
  std::optional<HostShortcut> mac;
  std::optional<HostShortcut> windows;
  std::optional<std::string> extra;

  bool operator==(const HostShortcuts&) const = default;
};

// A key with stored modifiers. `extra` sits before `hosts`: a version that predates "hosts" keeps
// it as an unknown member, and the text writes the kept members before "hosts" for the same
// reason.
struct Shortcut {
  wire::KeySpec key;
  std::uint8_t modifiers = 0;  // stored modifier bits; validation allows 0...31
  std::optional<std::string> extra;
  std::optional<HostShortcuts> hosts;

  // The shortcut as `host` uses it: that host's entry of `hosts` when there is one, else the
  // shared key and modifiers; the shortcut's own kept members stay, `hosts` is dropped.
  Shortcut for_host(modifiers::HostOs host) const;
  // This shortcut after an editor working for `host` changed it to `edited`: the host's own entry
  // of `hosts` when there is one, else the shared key and modifiers, so that a key another host
  // keeps for itself is never touched. Only `edited`'s key and modifiers are taken.
  Shortcut with_host_edit(const Shortcut& edited, modifiers::HostOs host) const;

  bool operator==(const Shortcut&) const = default;
};

// What a Quick Key, a gesture or a pen control does. The vocabularies are open: any text is kept
// and judged later by validation.
struct ProfileAction {
  std::string action_type;  // JSON "type": an ActionType name, possibly empty
  std::optional<Shortcut> shortcut;
  std::optional<std::string> text;
  std::optional<std::string> button;      // a MouseButton name
  std::optional<std::uint8_t> modifiers;  // stored bits a hold action holds
  std::optional<std::string> qel;         // a QelAction name
  std::optional<std::string> extra;

  bool operator==(const ProfileAction&) const = default;
};

struct QuickKey {
  std::string id;
  std::string name;
  std::optional<std::string> icon;
  std::optional<std::string> color;  // a KeyColor name
  ProfileAction action;
  std::optional<bool> auto_repeat;  // JSON "repeat"
  std::optional<std::string> extra;

  bool operator==(const QuickKey&) const = default;
};

struct ProfileGroup {
  std::string id;
  std::string name;
  std::vector<QuickKey> keys;
  std::optional<std::string> extra;

  bool operator==(const ProfileGroup&) const = default;
};

struct ProfileGestures {
  std::optional<std::string> two_finger;  // a TwoFingerMode name
  std::optional<bool> view_zoom_locked;
  std::optional<std::string> delivery;  // a GestureDelivery name
  std::optional<std::string> pan;       // a PanDelivery name
  std::optional<ProfileAction> tap2;
  std::optional<ProfileAction> tap3;
  std::optional<ProfileAction> tap4;
  std::optional<ProfileAction> finger_pen1;
  std::optional<ProfileAction> finger_pen2;
  std::optional<ProfileAction> finger_pen3;
  std::optional<std::string> extra;

  bool operator==(const ProfileGestures&) const = default;
};

struct ProfilePen {
  std::optional<bool> follow_system;
  std::optional<ProfileAction> double_tap;
  std::optional<ProfileAction> squeeze;
  std::optional<bool> barrel_roll_rotates_brush;
  std::optional<ProfileAction> lower_button;
  std::optional<ProfileAction> upper_button;
  std::optional<ProfileAction> eraser_end;
  std::optional<bool> buttons_while_hovering;
  std::optional<bool> undo_cancelled_strokes;
  std::optional<std::string> extra;

  bool operator==(const ProfilePen&) const = default;
};

// Shortcuts the host presses when gestures are delivered as keys, and the application's redo.
struct Fallbacks {
  std::optional<Shortcut> zoom_in;
  std::optional<Shortcut> zoom_out;
  std::optional<Shortcut> rotate_left;
  std::optional<Shortcut> rotate_right;
  std::optional<double> rotate_step_degrees;
  std::optional<double> zoom_step;
  std::optional<Shortcut> redo;
  std::optional<std::string> extra;

  bool operator==(const Fallbacks&) const = default;
};

struct Profile {
  std::uint32_t schema = 1;
  std::string app_key;  // JSON "appKey"
  std::optional<std::vector<std::string>> aliases;
  std::string name;
  std::optional<std::string> preset;
  std::string updated_at;  // JSON "updatedAt", kept exactly as it arrived
  std::vector<ProfileGroup> groups;
  std::optional<ProfileGestures> gestures;
  std::optional<ProfilePen> pen;
  std::optional<Fallbacks> fallbacks;
  std::optional<std::string> extra;

  bool operator==(const Profile&) const = default;
};

// The profiles read from one preset file, and one reason per entry that was skipped.
struct PresetFile {
  std::vector<Profile> profiles;
  std::vector<std::string> skipped;

  bool operator==(const PresetFile&) const = default;
};

// One problem with a profile, found by validation; never read from JSON.
struct ProfileIssue {
  std::string path;  // where, for example "groups[0].keys[2].action"
  std::string message;
  bool unknown_value = false;  // a value a newer version may know, not an error

  bool operator==(const ProfileIssue&) const = default;
};

// A key spec naming a key by the character alone, and by the character with its US-position
// HID usage.
wire::KeySpec key_spec_with_char(std::string character);
wire::KeySpec key_spec_with_char_and_hid(std::string character, std::uint16_t hid);

// Parses one JSON text and reads one profile: a parser failure is InvalidJson, a reader failure
// InvalidProfile with the reader's text. The profile rules are not applied here.
Expected<Profile> decode_profile(std::string_view text);
// The compact JSON text of one profile: members in declaration order, absent optional members
// left out, kept unknown members written back.
std::string encode_profile(const Profile& profile);

// An app key as profiles compare it: white space trimmed, a Windows path reduced to its
// executable's file name, lowercased. Never fails; may answer the empty text.
std::string normalize_app_key(std::string_view app_key);

// The strict readers of the records. Each consumes its value; a value that is not an object fails
// with "invalid type: ..., expected struct <Record>"; the first bad member (in name order) ends
// the reading, then the first missing required member; unknown members go to `extra`. They check
// the shape of the JSON and the width of numbers only: what the values mean (schema 1, known
// action types, stored modifiers 0...31, a readable updatedAt) is left to validation, so that a
// profile from a newer client still reads.
json::Result<HostShortcut> read_host_shortcut(json::Value&& value);
json::Result<HostShortcuts> read_host_shortcuts(json::Value&& value);
json::Result<Shortcut> read_shortcut(json::Value&& value);
json::Result<ProfileAction> read_profile_action(json::Value&& value);
json::Result<QuickKey> read_quick_key(json::Value&& value);
json::Result<ProfileGroup> read_profile_group(json::Value&& value);
json::Result<ProfileGestures> read_profile_gestures(json::Value&& value);
json::Result<ProfilePen> read_profile_pen(json::Value&& value);
json::Result<Fallbacks> read_fallbacks(json::Value&& value);
json::Result<Profile> read_profile(json::Value&& value);
// A JSON array of profiles; the first bad element fails the list.
json::Result<std::vector<Profile>> read_profile_list(json::Value&& value);

// Compact text of each record, appended to `writer`: members in declaration order, absent
// optional members left out, kept unknown members at their place.
void write_json(json::Writer& writer, const HostShortcut& record);
void write_json(json::Writer& writer, const HostShortcuts& record);
void write_json(json::Writer& writer, const Shortcut& record);
void write_json(json::Writer& writer, const ProfileAction& record);
void write_json(json::Writer& writer, const QuickKey& record);
void write_json(json::Writer& writer, const ProfileGroup& record);
void write_json(json::Writer& writer, const ProfileGestures& record);
void write_json(json::Writer& writer, const ProfilePen& record);
void write_json(json::Writer& writer, const Fallbacks& record);
void write_json(json::Writer& writer, const Profile& record);

// JSON value form of each record: the same members and omissions as the text, objects ordered by
// name. A kept unknown member named like a known one replaces it, except that a shortcut's own
// "hosts" replaces a kept member of that name.
json::Value to_value(const HostShortcut& record);
json::Value to_value(const HostShortcuts& record);
json::Value to_value(const Shortcut& record);
json::Value to_value(const ProfileAction& record);
json::Value to_value(const QuickKey& record);
json::Value to_value(const ProfileGroup& record);
json::Value to_value(const ProfileGestures& record);
json::Value to_value(const ProfilePen& record);
json::Value to_value(const Fallbacks& record);
json::Value to_value(const Profile& record);
json::Value to_value(const PresetFile& record);
// {"message", "path", "unknownValue"}.
json::Value to_value(const ProfileIssue& issue);

// ---------------------------------------------------------------------------------------------
// The descriptions the readers, writers and value forms follow.

constexpr auto record_description(std::type_identity<HostShortcut>) {
  using R = HostShortcut;
  return json::describe<R>("HostShortcut", json::member<&R::key>("key"),
                           json::member<&R::modifiers, &modifiers::read_modifiers>(
                               "modifiers", json::Presence::Defaulted),
                           json::kept_members<&R::extra>());
}

constexpr auto record_description(std::type_identity<HostShortcuts>) {
  using R = HostShortcuts;
  return json::describe<R>("HostShortcuts", json::member<&R::mac>("mac", json::Presence::Optional),
                           json::member<&R::windows>("windows", json::Presence::Optional),
                           json::kept_members<&R::extra>());
}

constexpr auto record_description(std::type_identity<Shortcut>) {
  using R = Shortcut;
  return json::describe<R>("Shortcut", json::member<&R::key>("key"),
                           json::member<&R::modifiers, &modifiers::read_modifiers>(
                               "modifiers", json::Presence::Defaulted),
                           json::kept_members<&R::extra>(),
                           json::member<&R::hosts>("hosts", json::Presence::Optional));
}

constexpr auto record_description(std::type_identity<ProfileAction>) {
  using R = ProfileAction;
  using json::Presence;
  return json::describe<R>(
      "ProfileAction", json::member<&R::action_type>("type", Presence::Defaulted),
      json::member<&R::shortcut>("shortcut", Presence::Optional),
      json::member<&R::text>("text", Presence::Optional),
      json::member<&R::button>("button", Presence::Optional),
      json::member<&R::modifiers, &json::Strict::read_optional<&modifiers::read_modifiers>>(
          "modifiers", Presence::Optional),
      json::member<&R::qel>("qel", Presence::Optional), json::kept_members<&R::extra>());
}

constexpr auto record_description(std::type_identity<QuickKey>) {
  using R = QuickKey;
  using json::Presence;
  return json::describe<R>(
      "QuickKey", json::member<&R::id>("id", Presence::Defaulted),
      json::member<&R::name>("name", Presence::Defaulted),
      json::member<&R::icon>("icon", Presence::Optional),
      json::member<&R::color>("color", Presence::Optional), json::member<&R::action>("action"),
      json::member<&R::auto_repeat>("repeat", Presence::Optional), json::kept_members<&R::extra>());
}

constexpr auto record_description(std::type_identity<ProfileGroup>) {
  using R = ProfileGroup;
  using json::Presence;
  return json::describe<R>("ProfileGroup", json::member<&R::id>("id", Presence::Defaulted),
                           json::member<&R::name>("name", Presence::Defaulted),
                           json::member<&R::keys>("keys", Presence::Defaulted),
                           json::kept_members<&R::extra>());
}

constexpr auto record_description(std::type_identity<ProfileGestures>) {
  using R = ProfileGestures;
  using json::Presence;
  return json::describe<R>("ProfileGestures",
                           json::member<&R::two_finger>("twoFinger", Presence::Optional),
                           json::member<&R::view_zoom_locked>("viewZoomLocked", Presence::Optional),
                           json::member<&R::delivery>("delivery", Presence::Optional),
                           json::member<&R::pan>("pan", Presence::Optional),
                           json::member<&R::tap2>("tap2", Presence::Optional),
                           json::member<&R::tap3>("tap3", Presence::Optional),
                           json::member<&R::tap4>("tap4", Presence::Optional),
                           json::member<&R::finger_pen1>("fingerPen1", Presence::Optional),
                           json::member<&R::finger_pen2>("fingerPen2", Presence::Optional),
                           json::member<&R::finger_pen3>("fingerPen3", Presence::Optional),
                           json::kept_members<&R::extra>());
}

constexpr auto record_description(std::type_identity<ProfilePen>) {
  using R = ProfilePen;
  using json::Presence;
  return json::describe<R>(
      "ProfilePen", json::member<&R::follow_system>("followSystem", Presence::Optional),
      json::member<&R::double_tap>("doubleTap", Presence::Optional),
      json::member<&R::squeeze>("squeeze", Presence::Optional),
      json::member<&R::barrel_roll_rotates_brush>("barrelRollRotatesBrush", Presence::Optional),
      json::member<&R::lower_button>("lowerButton", Presence::Optional),
      json::member<&R::upper_button>("upperButton", Presence::Optional),
      json::member<&R::eraser_end>("eraserEnd", Presence::Optional),
      json::member<&R::buttons_while_hovering>("buttonsWhileHovering", Presence::Optional),
      json::member<&R::undo_cancelled_strokes>("undoCancelledStrokes", Presence::Optional),
      json::kept_members<&R::extra>());
}

constexpr auto record_description(std::type_identity<Fallbacks>) {
  using R = Fallbacks;
  using json::Presence;
  return json::describe<R>(
      "Fallbacks", json::member<&R::zoom_in>("zoomIn", Presence::Optional),
      json::member<&R::zoom_out>("zoomOut", Presence::Optional),
      json::member<&R::rotate_left>("rotateLeft", Presence::Optional),
      json::member<&R::rotate_right>("rotateRight", Presence::Optional),
      json::member<&R::rotate_step_degrees>("rotateStepDegrees", Presence::Optional),
      json::member<&R::zoom_step>("zoomStep", Presence::Optional),
      json::member<&R::redo>("redo", Presence::Optional), json::kept_members<&R::extra>());
}

constexpr auto record_description(std::type_identity<Profile>) {
  using R = Profile;
  using json::Presence;
  return json::describe<R>(
      "Profile", json::member<&R::schema>("schema"), json::member<&R::app_key>("appKey"),
      json::member<&R::aliases>("aliases", Presence::Optional), json::member<&R::name>("name"),
      json::member<&R::preset>("preset", Presence::Optional),
      json::member<&R::updated_at>("updatedAt"), json::member<&R::groups>("groups"),
      json::member<&R::gestures>("gestures", Presence::Optional),
      json::member<&R::pen>("pen", Presence::Optional),
      json::member<&R::fallbacks>("fallbacks", Presence::Optional),
      json::kept_members<&R::extra>());
}

constexpr auto record_description(std::type_identity<PresetFile>) {
  return json::describe<PresetFile>("PresetFile", json::member<&PresetFile::profiles>("profiles"),
                                    json::member<&PresetFile::skipped>("skipped"));
}

constexpr auto record_description(std::type_identity<ProfileIssue>) {
  return json::describe<ProfileIssue>("ProfileIssue", json::member<&ProfileIssue::path>("path"),
                                      json::member<&ProfileIssue::message>("message"),
                                      json::member<&ProfileIssue::unknown_value>("unknownValue"));
}

// ---------------------------------------------------------------------------------------------
// App keys and matching. A profile is found by the normalised forms of its app key and aliases;
// "*" (after trimming) is the profile for every application without its own, and only the
// store's resolution lets it cover other keys.

// The profile's "appKey", then each alias in order. Views into `profile`.
std::vector<std::string_view> profile_keys(const Profile& profile);
// The distinct, non-empty normalised forms of profile_keys, in first-seen order.
std::vector<std::string> normalized_keys(const Profile& profile);
// Whether `app_key`, trimmed of white space, is exactly "*".
bool is_every_other_app_key(std::string_view app_key);
// The same for the profile's own "appKey" (aliases take no part).
bool is_every_other_app(const Profile& profile);
// Whether the normalised `app_key` is non-empty and equals the normalised app key or an alias.
bool profile_applies_to(const Profile& profile, std::string_view app_key);
// Last writer wins: whether `a` was saved strictly after `b`. An unreadable stamp never wins and
// loses to every readable one.
bool profile_is_newer(const Profile& a, const Profile& b);
// Whether the two claim a common application: a shared normalised key or alias, or both "*".
// A "*" profile overlaps no other, whatever its aliases.
bool profiles_overlap(const Profile& a, const Profile& b);

// ---------------------------------------------------------------------------------------------
// Validation. Reading checks only the shape; these apply the schema rules. An error is refused
// always, an unknown value (a vocabulary name or named key a newer version may know) only by
// strict validation.

// Every problem, in document order; empty for a clean profile. Paths are JSON member names joined
// by "." with list positions in brackets: "groups[0].keys[2].action".
std::vector<ProfileIssue> profile_issues(const Profile& profile);
// Nothing, or InvalidProfile "<path>: <message>" for the first issue that counts: any issue when
// `strict`, else the first error.
Expected<void> validate_profile(const Profile& profile, bool strict);

// ---------------------------------------------------------------------------------------------
// Defaults

// The effective settings of a profile: every optional setting as a definite value. A vocabulary
// name this version does not know, and a step that is not a positive finite number, count as
// absent.
struct ProfileDefaults {
  std::string delivery = "native";
  std::string pan = "scroll";
  std::string two_finger = "sendToApp";
  bool view_zoom_locked = false;
  bool follow_system = true;
  bool undo_cancelled_strokes = true;
  bool barrel_roll_rotates_brush = true;
  bool buttons_while_hovering = true;
  double rotate_step_degrees = 15.0;
  double zoom_step = 0.25;

  bool operator==(const ProfileDefaults&) const = default;
};

ProfileDefaults profile_defaults(const Profile& profile);
// The ten members by name; the steps always as floats.
json::Value to_value(const ProfileDefaults& defaults);

constexpr auto record_description(std::type_identity<ProfileDefaults>) {
  using R = ProfileDefaults;
  using json::Presence;
  return json::describe<R>(
      "ProfileDefaults", json::member<&R::delivery>("delivery"), json::member<&R::pan>("pan"),
      json::member<&R::two_finger>("twoFinger"),
      json::member<&R::view_zoom_locked>("viewZoomLocked"),
      json::member<&R::follow_system>("followSystem"),
      json::member<&R::undo_cancelled_strokes>("undoCancelledStrokes"),
      json::member<&R::barrel_roll_rotates_brush>("barrelRollRotatesBrush"),
      json::member<&R::buttons_while_hovering>("buttonsWhileHovering"),
      json::member<&R::rotate_step_degrees>("rotateStepDegrees", Presence::Required,
                                            json::Default::Write, json::Number::Float),
      json::member<&R::zoom_step>("zoomStep", Presence::Required, json::Default::Write,
                                  json::Number::Float));
}

// ---------------------------------------------------------------------------------------------
// Shortcuts per host (free forms of the Shortcut members, for the call interfaces)

Shortcut shortcut_for_host(const Shortcut& shortcut, modifiers::HostOs host);
Shortcut shortcut_with_host_edit(const Shortcut& shortcut, const Shortcut& edited,
                                 modifiers::HostOs host);
// Whether "hosts" holds an entry for a Mac or for Windows; an empty "hosts" holds none.
bool shortcut_has_host_overrides(const Shortcut& shortcut);
// A shortcut pressing `key` (by its wire name) with the stored `modifiers`, nothing else set.
Shortcut named_shortcut(keys::NamedKey key, std::uint8_t modifiers);

}  // namespace qel::profile
