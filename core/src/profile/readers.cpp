// Strict readers of the profile records. They check the shape of the JSON and the width of
// numbers only; what the values mean (schema 1, known action types, stored modifiers 0...31, a
// readable updatedAt) is left to validation, so that a profile from a newer client still reads.
#include <string>

#include "qel/profile.hpp"

namespace qel::json {
namespace {

using profile::Fallbacks;
using profile::HostShortcut;
using profile::HostShortcuts;
using profile::Profile;
using profile::ProfileAction;
using profile::ProfileGestures;
using profile::ProfileGroup;
using profile::ProfilePen;
using profile::QuickKey;
using profile::Shortcut;

constexpr auto kOptionalText = &Strict::read_optional<&Strict::read_string>;
constexpr auto kOptionalBool = &Strict::read_optional<&Strict::read_bool>;
constexpr auto kOptionalF64 = &Strict::read_optional<&Strict::read_f64>;
constexpr auto kOptionalAction = &Strict::read_optional<&read_profile_action_strict>;
constexpr auto kOptionalShortcut = &Strict::read_optional<&read_shortcut_strict>;

template <class T>
Result<T> finish(Result<void> read, T&& record) {
  if (!read)
    return std::unexpected(std::move(read.error()));
  return std::move(record);
}

}  // namespace

Result<HostShortcut> read_host_shortcut_strict(Value&& value) {
  HostShortcut record;
  const Field fields[] = {
      field<&wire::read_key_spec>("key", record.key),
      field<&modifiers::read_modifiers>("modifiers", record.modifiers, Presence::Defaulted),
  };
  auto read = Strict::read_record(std::move(value), "HostShortcut", UnknownMembers::Keep, fields,
                                  &record.extra);
  return finish(std::move(read), std::move(record));
}

Result<HostShortcuts> read_host_shortcuts_strict(Value&& value) {
  HostShortcuts record;
  constexpr auto kOptionalHost = &Strict::read_optional<&read_host_shortcut_strict>;
  const Field fields[] = {
      field<kOptionalHost>("mac", record.mac, Presence::Optional),
      field<kOptionalHost>("windows", record.windows, Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "HostShortcuts", UnknownMembers::Keep, fields,
                                  &record.extra);
  return finish(std::move(read), std::move(record));
}

Result<Shortcut> read_shortcut_strict(Value&& value) {
  Shortcut record;
  const Field fields[] = {
      field<&wire::read_key_spec>("key", record.key),
      field<&modifiers::read_modifiers>("modifiers", record.modifiers, Presence::Defaulted),
      field<&Strict::read_optional<&read_host_shortcuts_strict>>("hosts", record.hosts,
                                                                 Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "Shortcut", UnknownMembers::Keep, fields,
                                  &record.extra);
  return finish(std::move(read), std::move(record));
}

Result<ProfileAction> read_profile_action_strict(Value&& value) {
  ProfileAction record;
  const Field fields[] = {
      field<&Strict::read_string>("type", record.action_type, Presence::Defaulted),
      field<kOptionalShortcut>("shortcut", record.shortcut, Presence::Optional),
      field<kOptionalText>("text", record.text, Presence::Optional),
      field<kOptionalText>("button", record.button, Presence::Optional),
      field<&Strict::read_optional<&modifiers::read_modifiers>>("modifiers", record.modifiers,
                                                            Presence::Optional),
      field<kOptionalText>("qel", record.qel, Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "ProfileAction", UnknownMembers::Keep, fields,
                                  &record.extra);
  return finish(std::move(read), std::move(record));
}

Result<ProfileGestures> read_profile_gestures_strict(Value&& value) {
  ProfileGestures record;
  const Field fields[] = {
      field<kOptionalText>("twoFinger", record.two_finger, Presence::Optional),
      field<kOptionalBool>("viewZoomLocked", record.view_zoom_locked, Presence::Optional),
      field<kOptionalText>("delivery", record.delivery, Presence::Optional),
      field<kOptionalText>("pan", record.pan, Presence::Optional),
      field<kOptionalAction>("tap2", record.tap2, Presence::Optional),
      field<kOptionalAction>("tap3", record.tap3, Presence::Optional),
      field<kOptionalAction>("tap4", record.tap4, Presence::Optional),
      field<kOptionalAction>("fingerPen1", record.finger_pen1, Presence::Optional),
      field<kOptionalAction>("fingerPen2", record.finger_pen2, Presence::Optional),
      field<kOptionalAction>("fingerPen3", record.finger_pen3, Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "ProfileGestures", UnknownMembers::Keep, fields,
                                  &record.extra);
  return finish(std::move(read), std::move(record));
}

Result<ProfilePen> read_profile_pen_strict(Value&& value) {
  ProfilePen record;
  const Field fields[] = {
      field<kOptionalBool>("followSystem", record.follow_system, Presence::Optional),
      field<kOptionalAction>("doubleTap", record.double_tap, Presence::Optional),
      field<kOptionalAction>("squeeze", record.squeeze, Presence::Optional),
      field<kOptionalBool>("barrelRollRotatesBrush", record.barrel_roll_rotates_brush,
                           Presence::Optional),
      field<kOptionalAction>("lowerButton", record.lower_button, Presence::Optional),
      field<kOptionalAction>("upperButton", record.upper_button, Presence::Optional),
      field<kOptionalAction>("eraserEnd", record.eraser_end, Presence::Optional),
      field<kOptionalBool>("buttonsWhileHovering", record.buttons_while_hovering,
                           Presence::Optional),
      field<kOptionalBool>("undoCancelledStrokes", record.undo_cancelled_strokes,
                           Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "ProfilePen", UnknownMembers::Keep, fields,
                                  &record.extra);
  return finish(std::move(read), std::move(record));
}

Result<Fallbacks> read_fallbacks_strict(Value&& value) {
  Fallbacks record;
  const Field fields[] = {
      field<kOptionalShortcut>("zoomIn", record.zoom_in, Presence::Optional),
      field<kOptionalShortcut>("zoomOut", record.zoom_out, Presence::Optional),
      field<kOptionalShortcut>("rotateLeft", record.rotate_left, Presence::Optional),
      field<kOptionalShortcut>("rotateRight", record.rotate_right, Presence::Optional),
      field<kOptionalF64>("rotateStepDegrees", record.rotate_step_degrees, Presence::Optional),
      field<kOptionalF64>("zoomStep", record.zoom_step, Presence::Optional),
      field<kOptionalShortcut>("redo", record.redo, Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "Fallbacks", UnknownMembers::Keep, fields,
                                  &record.extra);
  return finish(std::move(read), std::move(record));
}

Result<QuickKey> read_quick_key_strict(Value&& value) {
  QuickKey record;
  const Field fields[] = {
      field<&Strict::read_string>("id", record.id, Presence::Defaulted),
      field<&Strict::read_string>("name", record.name, Presence::Defaulted),
      field<kOptionalText>("icon", record.icon, Presence::Optional),
      field<kOptionalText>("color", record.color, Presence::Optional),
      field<&read_profile_action_strict>("action", record.action),
      field<kOptionalBool>("repeat", record.auto_repeat, Presence::Optional),
  };
  auto read = Strict::read_record(std::move(value), "QuickKey", UnknownMembers::Keep, fields,
                                  &record.extra);
  return finish(std::move(read), std::move(record));
}

Result<ProfileGroup> read_profile_group_strict(Value&& value) {
  ProfileGroup record;
  const Field fields[] = {
      field<&Strict::read_string>("id", record.id, Presence::Defaulted),
      field<&Strict::read_string>("name", record.name, Presence::Defaulted),
      field<&read_quick_key_list_strict>("keys", record.keys, Presence::Defaulted),
  };
  auto read = Strict::read_record(std::move(value), "ProfileGroup", UnknownMembers::Keep, fields,
                                  &record.extra);
  return finish(std::move(read), std::move(record));
}

Result<Profile> read_profile_strict(Value&& value) {
  Profile record;
  const Field fields[] = {
      field<&Strict::read_u32>("schema", record.schema),
      field<&Strict::read_string>("appKey", record.app_key),
      field<&Strict::read_optional<&read_string_list_strict>>("aliases", record.aliases,
                                                              Presence::Optional),
      field<&Strict::read_string>("name", record.name),
      field<kOptionalText>("preset", record.preset, Presence::Optional),
      field<&Strict::read_string>("updatedAt", record.updated_at),
      field<&read_profile_group_list_strict>("groups", record.groups),
      field<&Strict::read_optional<&read_profile_gestures_strict>>("gestures", record.gestures,
                                                                   Presence::Optional),
      field<&Strict::read_optional<&read_profile_pen_strict>>("pen", record.pen,
                                                              Presence::Optional),
      field<&Strict::read_optional<&read_fallbacks_strict>>("fallbacks", record.fallbacks,
                                                            Presence::Optional),
  };
  auto read =
      Strict::read_record(std::move(value), "Profile", UnknownMembers::Keep, fields, &record.extra);
  return finish(std::move(read), std::move(record));
}

Result<std::vector<Profile>> read_profile_list_strict(Value&& value) {
  return Strict::read_list<&read_profile_strict>(std::move(value));
}

Result<std::vector<ProfileGroup>> read_profile_group_list_strict(Value&& value) {
  return Strict::read_list<&read_profile_group_strict>(std::move(value));
}

Result<std::vector<QuickKey>> read_quick_key_list_strict(Value&& value) {
  return Strict::read_list<&read_quick_key_strict>(std::move(value));
}

}  // namespace qel::json
