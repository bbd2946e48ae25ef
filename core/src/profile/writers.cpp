// The compact JSON text and the JSON value form of the profile records.
#include <string>

#include "qel/profile.hpp"

namespace qel::profile {
namespace {

void member(json::Writer& w, std::string_view name, const std::string& text) {
  w.key(name);
  w.string(text);
}

void member(json::Writer& w, std::string_view name, bool flag) {
  w.key(name);
  w.boolean(flag);
}

template <class T>
void member(json::Writer& w, std::string_view name, const std::optional<T>& optional) {
  if (!optional)
    return;
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
    member(w, name, *optional);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    w.key(name);
    w.unsigned_integer(*optional);
  } else if constexpr (std::is_same_v<T, double>) {
    w.key(name);
    w.record_float(*optional);
  } else {
    w.key(name);
    write_json(w, *optional);
  }
}

// The value form's object under construction. Kept unknown members go in first and known members
// are merged after them without replacing any, so a kept member named like a known one wins.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(const std::optional<std::string>& extra) {
    json::extra_members_to_value(m_object, extra);
  }

  void add(std::string_view name, json::Value value) {
    m_object.try_emplace(std::string(name), std::move(value));
  }

  template <class T>
  void add(std::string_view name, const std::optional<T>& optional) {
    if (!optional)
      return;
    if constexpr (std::is_same_v<T, std::string>) {
      add(name, json::Value(*optional));
    } else if constexpr (std::is_same_v<T, bool>) {
      add(name, json::Value(*optional));
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
      add(name, json::Value::unsigned_integer(*optional));
    } else if constexpr (std::is_same_v<T, double>) {
      add(name, json::record_float_value(*optional));
    } else {
      add(name, to_value(*optional));
    }
  }

  // A member that replaces a kept member of the same name.
  void replace(std::string_view name, json::Value value) {
    m_object.insert_or_assign(std::string(name), std::move(value));
  }

  json::Value take() && { return json::Value(std::move(m_object)); }

 private:
  json::Object m_object;
};

template <class T>
json::Value list_value(const std::vector<T>& items) {
  json::Array array;
  array.reserve(items.size());
  for (const T& item : items) {
    if constexpr (std::is_same_v<T, std::string>) {
      array.emplace_back(item);
    } else {
      array.push_back(to_value(item));
    }
  }
  return json::Value(std::move(array));
}

template <class T>
void write_list(json::Writer& w, std::string_view name, const std::vector<T>& items) {
  w.key(name);
  w.begin_array();
  for (const T& item : items) {
    if constexpr (std::is_same_v<T, std::string>) {
      w.string(item);
    } else {
      write_json(w, item);
    }
  }
  w.end_array();
}

}  // namespace

void write_json(json::Writer& w, const HostShortcut& record) {
  w.begin_object();
  w.key("key");
  wire::write_key_spec(w, record.key);
  w.key("modifiers");
  w.unsigned_integer(record.modifiers);
  json::write_extra_members(w, record.extra);
  w.end_object();
}

void write_json(json::Writer& w, const HostShortcuts& record) {
  w.begin_object();
  member(w, "mac", record.mac);
  member(w, "windows", record.windows);
  json::write_extra_members(w, record.extra);
  w.end_object();
}

void write_json(json::Writer& w, const Shortcut& record) {
  w.begin_object();
  w.key("key");
  wire::write_key_spec(w, record.key);
  w.key("modifiers");
  w.unsigned_integer(record.modifiers);
  json::write_extra_members(w, record.extra);
  member(w, "hosts", record.hosts);
  w.end_object();
}

void write_json(json::Writer& w, const ProfileAction& record) {
  w.begin_object();
  member(w, "type", record.action_type);
  member(w, "shortcut", record.shortcut);
  member(w, "text", record.text);
  member(w, "button", record.button);
  member(w, "modifiers", record.modifiers);
  member(w, "qel", record.qel);
  json::write_extra_members(w, record.extra);
  w.end_object();
}

void write_json(json::Writer& w, const QuickKey& record) {
  w.begin_object();
  member(w, "id", record.id);
  member(w, "name", record.name);
  member(w, "icon", record.icon);
  member(w, "color", record.color);
  w.key("action");
  write_json(w, record.action);
  member(w, "repeat", record.auto_repeat);
  json::write_extra_members(w, record.extra);
  w.end_object();
}

void write_json(json::Writer& w, const ProfileGroup& record) {
  w.begin_object();
  member(w, "id", record.id);
  member(w, "name", record.name);
  write_list(w, "keys", record.keys);
  json::write_extra_members(w, record.extra);
  w.end_object();
}

void write_json(json::Writer& w, const ProfileGestures& record) {
  w.begin_object();
  member(w, "twoFinger", record.two_finger);
  member(w, "viewZoomLocked", record.view_zoom_locked);
  member(w, "delivery", record.delivery);
  member(w, "pan", record.pan);
  member(w, "tap2", record.tap2);
  member(w, "tap3", record.tap3);
  member(w, "tap4", record.tap4);
  member(w, "fingerPen1", record.finger_pen1);
  member(w, "fingerPen2", record.finger_pen2);
  member(w, "fingerPen3", record.finger_pen3);
  json::write_extra_members(w, record.extra);
  w.end_object();
}

void write_json(json::Writer& w, const ProfilePen& record) {
  w.begin_object();
  member(w, "followSystem", record.follow_system);
  member(w, "doubleTap", record.double_tap);
  member(w, "squeeze", record.squeeze);
  member(w, "barrelRollRotatesBrush", record.barrel_roll_rotates_brush);
  member(w, "lowerButton", record.lower_button);
  member(w, "upperButton", record.upper_button);
  member(w, "eraserEnd", record.eraser_end);
  member(w, "buttonsWhileHovering", record.buttons_while_hovering);
  member(w, "undoCancelledStrokes", record.undo_cancelled_strokes);
  json::write_extra_members(w, record.extra);
  w.end_object();
}

void write_json(json::Writer& w, const Fallbacks& record) {
  w.begin_object();
  member(w, "zoomIn", record.zoom_in);
  member(w, "zoomOut", record.zoom_out);
  member(w, "rotateLeft", record.rotate_left);
  member(w, "rotateRight", record.rotate_right);
  member(w, "rotateStepDegrees", record.rotate_step_degrees);
  member(w, "zoomStep", record.zoom_step);
  member(w, "redo", record.redo);
  json::write_extra_members(w, record.extra);
  w.end_object();
}

void write_json(json::Writer& w, const Profile& record) {
  w.begin_object();
  w.key("schema");
  w.unsigned_integer(record.schema);
  member(w, "appKey", record.app_key);
  if (record.aliases)
    write_list(w, "aliases", *record.aliases);
  member(w, "name", record.name);
  member(w, "preset", record.preset);
  member(w, "updatedAt", record.updated_at);
  write_list(w, "groups", record.groups);
  member(w, "gestures", record.gestures);
  member(w, "pen", record.pen);
  member(w, "fallbacks", record.fallbacks);
  json::write_extra_members(w, record.extra);
  w.end_object();
}

json::Value to_value(const HostShortcut& record) {
  ObjectBuilder object(record.extra);
  object.add("key", wire::to_value(record.key));
  object.add("modifiers", json::Value::unsigned_integer(record.modifiers));
  return std::move(object).take();
}

json::Value to_value(const HostShortcuts& record) {
  ObjectBuilder object(record.extra);
  object.add("mac", record.mac);
  object.add("windows", record.windows);
  return std::move(object).take();
}

json::Value to_value(const Shortcut& record) {
  ObjectBuilder object(record.extra);
  object.add("key", wire::to_value(record.key));
  object.add("modifiers", json::Value::unsigned_integer(record.modifiers));
  if (record.hosts)
    object.replace("hosts", to_value(*record.hosts));
  return std::move(object).take();
}

json::Value to_value(const ProfileAction& record) {
  ObjectBuilder object(record.extra);
  object.add("type", json::Value(record.action_type));
  object.add("shortcut", record.shortcut);
  object.add("text", record.text);
  object.add("button", record.button);
  object.add("modifiers", record.modifiers);
  object.add("qel", record.qel);
  return std::move(object).take();
}

json::Value to_value(const QuickKey& record) {
  ObjectBuilder object(record.extra);
  object.add("id", json::Value(record.id));
  object.add("name", json::Value(record.name));
  object.add("icon", record.icon);
  object.add("color", record.color);
  object.add("action", to_value(record.action));
  object.add("repeat", record.auto_repeat);
  return std::move(object).take();
}

json::Value to_value(const ProfileGroup& record) {
  ObjectBuilder object(record.extra);
  object.add("id", json::Value(record.id));
  object.add("name", json::Value(record.name));
  object.add("keys", list_value(record.keys));
  return std::move(object).take();
}

json::Value to_value(const ProfileGestures& record) {
  ObjectBuilder object(record.extra);
  object.add("twoFinger", record.two_finger);
  object.add("viewZoomLocked", record.view_zoom_locked);
  object.add("delivery", record.delivery);
  object.add("pan", record.pan);
  object.add("tap2", record.tap2);
  object.add("tap3", record.tap3);
  object.add("tap4", record.tap4);
  object.add("fingerPen1", record.finger_pen1);
  object.add("fingerPen2", record.finger_pen2);
  object.add("fingerPen3", record.finger_pen3);
  return std::move(object).take();
}

json::Value to_value(const ProfilePen& record) {
  ObjectBuilder object(record.extra);
  object.add("followSystem", record.follow_system);
  object.add("doubleTap", record.double_tap);
  object.add("squeeze", record.squeeze);
  object.add("barrelRollRotatesBrush", record.barrel_roll_rotates_brush);
  object.add("lowerButton", record.lower_button);
  object.add("upperButton", record.upper_button);
  object.add("eraserEnd", record.eraser_end);
  object.add("buttonsWhileHovering", record.buttons_while_hovering);
  object.add("undoCancelledStrokes", record.undo_cancelled_strokes);
  return std::move(object).take();
}

json::Value to_value(const Fallbacks& record) {
  ObjectBuilder object(record.extra);
  object.add("zoomIn", record.zoom_in);
  object.add("zoomOut", record.zoom_out);
  object.add("rotateLeft", record.rotate_left);
  object.add("rotateRight", record.rotate_right);
  object.add("rotateStepDegrees", record.rotate_step_degrees);
  object.add("zoomStep", record.zoom_step);
  object.add("redo", record.redo);
  return std::move(object).take();
}

json::Value to_value(const Profile& record) {
  ObjectBuilder object(record.extra);
  object.add("schema", json::Value::unsigned_integer(record.schema));
  object.add("appKey", json::Value(record.app_key));
  if (record.aliases)
    object.add("aliases", list_value(*record.aliases));
  object.add("name", json::Value(record.name));
  object.add("preset", record.preset);
  object.add("updatedAt", json::Value(record.updated_at));
  object.add("groups", list_value(record.groups));
  object.add("gestures", record.gestures);
  object.add("pen", record.pen);
  object.add("fallbacks", record.fallbacks);
  return std::move(object).take();
}

json::Value to_value(const PresetFile& record) {
  json::Object object;
  object.emplace("profiles", list_value(record.profiles));
  object.emplace("skipped", list_value(record.skipped));
  return json::Value(std::move(object));
}

json::Value to_value(const ProfileIssue& issue) {
  json::Object object;
  object.emplace("path", issue.path);
  object.emplace("message", issue.message);
  object.emplace("unknownValue", json::Value(issue.unknown_value));
  return json::Value(std::move(object));
}

}  // namespace qel::profile

namespace qel::json {

void write_profile_json(Writer& writer, const profile::Profile& profile) {
  profile::write_json(writer, profile);
}

Value profile_to_value(const profile::Profile& profile) {
  return profile::to_value(profile);
}

}  // namespace qel::json

namespace qel::wire {

std::string profile_to_json_text(const profile::Profile& profile) {
  json::Writer writer;
  json::write_profile_json(writer, profile);
  return std::move(writer).text();
}

}  // namespace qel::wire
