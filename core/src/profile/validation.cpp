// The schema rules of a profile, applied after reading. Each issue names where it is by a path of
// JSON member names, so that an editor or an import dialog can point at it.
#include <array>
#include <utility>

#include "internal/quoted.hpp"
#include "internal/unicode.hpp"
#include "qel/profile.hpp"
#include "qel/time.hpp"
#include "qel/vocabulary.hpp"
#include "qel/wire.hpp"

namespace qel::profile {
namespace {

constexpr std::uint8_t kModifierLimit = 32;  // stored modifiers are 0...31

class IssueList {
 public:
  void push_issue(std::string path, std::string message) {
    m_issues.push_back(ProfileIssue{std::move(path), std::move(message), false});
  }
  void push_unknown_issue(std::string path, std::string message) {
    m_issues.push_back(ProfileIssue{std::move(path), std::move(message), true});
  }

  // "unknown <kind> <quoted value>" when `value` is present and no name of `E`.
  template <NamedEnum E>
  void check_known(const std::string& path, std::string_view kind,
                   const std::optional<std::string>& value) {
    if (value && !enum_from_name<E>(*value))
      push_unknown_issue(path, unknown(kind, *value));
  }

  void check_modifiers(const std::string& path, std::uint8_t modifiers) {
    if (modifiers >= kModifierLimit)
      push_issue(path, "modifiers " + std::to_string(modifiers) + " out of range 0...31");
  }

  void key_spec_issues(const std::string& path, const wire::KeySpec& key) {
    std::vector<std::string> errors;
    std::vector<std::string> unknown_names;
    wire::key_spec_problem(key, path, errors, unknown_names);
    for (std::string& message : errors)
      push_issue(path, std::move(message));
    for (std::string& message : unknown_names)
      push_unknown_issue(path, std::move(message));
  }

  void shortcut_issues(const std::string& path, const Shortcut& shortcut) {
    key_spec_issues(path + ".key", shortcut.key);
    check_modifiers(path + ".modifiers", shortcut.modifiers);
    if (!shortcut.hosts)
      return;
    const std::pair<std::string_view, const std::optional<HostShortcut>*> entries[] = {
        {"mac", &shortcut.hosts->mac}, {"windows", &shortcut.hosts->windows}};
    for (const auto& [host, entry] : entries) {
      if (!*entry)
        continue;
      const std::string entry_path = path + ".hosts." + std::string(host);
      key_spec_issues(entry_path + ".key", (*entry)->key);
      check_modifiers(entry_path + ".modifiers", (*entry)->modifiers);
    }
  }

  void action_issues(const std::string& path, const ProfileAction& action) {
    if (action.shortcut)
      shortcut_issues(path + ".shortcut", *action.shortcut);
    if (action.modifiers)
      check_modifiers(path + ".modifiers", *action.modifiers);
    check_known<vocabulary::MouseButton>(path, "button", action.button);
    check_known<vocabulary::QelAction>(path, "qel action", action.qel);
    type_issues(path, action);
  }

  std::vector<ProfileIssue> take() && { return std::move(m_issues); }

 private:
  static std::string unknown(std::string_view kind, std::string_view value) {
    return "unknown " + std::string(kind) + " " + json::quoted(value);
  }

  // What each action type needs. An unknown button or qel name counts as present: the unknown
  // value is its issue, not a missing target.
  void type_issues(const std::string& path, const ProfileAction& action) {
    using vocabulary::ActionType;
    if (action.action_type.empty()) {
      push_issue(path, "action without type");
      return;
    }
    const auto type = vocabulary::action_type_from_name(action.action_type);
    if (!type) {
      push_unknown_issue(path, "unknown action type " + json::quoted(action.action_type));
      return;
    }
    switch (*type) {
      case ActionType::Shortcut:
        if (!action.shortcut)
          push_issue(path, "shortcut action without shortcut");
        break;
      case ActionType::Text:
        if (!action.text)
          push_issue(path, "text action without text");
        break;
      case ActionType::Click:
        if (!action.button)
          push_issue(path, "click action without button");
        break;
      case ActionType::Hold:
        if (!action.shortcut && !action.modifiers)
          push_issue(path, "hold action without modifiers or shortcut");
        break;
      case ActionType::Qel:
        if (!action.qel)
          push_issue(path, "qel action without qel");
        break;
      case ActionType::NoAction:
        break;
    }
  }

  std::vector<ProfileIssue> m_issues;
};

}  // namespace

std::vector<ProfileIssue> profile_issues(const Profile& profile) {
  IssueList issues;
  if (profile.schema != 1)
    issues.push_issue("schema", "schema " + std::to_string(profile.schema) + " is not 1");
  if (unicode::trim_white_space(profile.app_key).empty())
    issues.push_issue("appKey", "appKey is empty");
  if (!time::is_rfc3339(profile.updated_at)) {
    issues.push_issue("updatedAt", "updatedAt " + json::quoted(profile.updated_at) +
                                       " is not an RFC 3339 date-time");
  }

  for (std::size_t i = 0; i < profile.groups.size(); ++i) {
    const ProfileGroup& group = profile.groups[i];
    for (std::size_t j = 0; j < group.keys.size(); ++j) {
      const QuickKey& key = group.keys[j];
      const std::string path = "groups[" + std::to_string(i) + "].keys[" + std::to_string(j) + "]";
      issues.check_known<vocabulary::KeyColor>(path, "color", key.color);
      issues.action_issues(path + ".action", key.action);
    }
  }

  if (const auto& gestures = profile.gestures) {
    issues.check_known<vocabulary::TwoFingerMode>("gestures.twoFinger", "twoFinger mode",
                                                  gestures->two_finger);
    issues.check_known<vocabulary::GestureDelivery>("gestures.delivery", "delivery",
                                                    gestures->delivery);
    issues.check_known<vocabulary::PanDelivery>("gestures.pan", "pan", gestures->pan);
    const std::pair<std::string_view, const std::optional<ProfileAction>*> actions[] = {
        {"tap2", &gestures->tap2},
        {"tap3", &gestures->tap3},
        {"tap4", &gestures->tap4},
        {"fingerPen1", &gestures->finger_pen1},
        {"fingerPen2", &gestures->finger_pen2},
        {"fingerPen3", &gestures->finger_pen3}};
    for (const auto& [name, action] : actions) {
      if (*action)
        issues.action_issues("gestures." + std::string(name), **action);
    }
  }

  if (const auto& pen = profile.pen) {
    const std::pair<std::string_view, const std::optional<ProfileAction>*> actions[] = {
        {"doubleTap", &pen->double_tap},
        {"squeeze", &pen->squeeze},
        {"lowerButton", &pen->lower_button},
        {"upperButton", &pen->upper_button},
        {"eraserEnd", &pen->eraser_end}};
    for (const auto& [name, action] : actions) {
      if (*action)
        issues.action_issues("pen." + std::string(name), **action);
    }
  }

  if (const auto& fallbacks = profile.fallbacks) {
    const std::pair<std::string_view, const std::optional<Shortcut>*> shortcuts[] = {
        {"zoomIn", &fallbacks->zoom_in},
        {"zoomOut", &fallbacks->zoom_out},
        {"rotateLeft", &fallbacks->rotate_left},
        {"rotateRight", &fallbacks->rotate_right},
        {"redo", &fallbacks->redo}};
    for (const auto& [name, shortcut] : shortcuts) {
      if (*shortcut)
        issues.shortcut_issues("fallbacks." + std::string(name), **shortcut);
    }
  }
  return std::move(issues).take();
}

Expected<void> validate_profile(const Profile& profile, bool strict) {
  for (const ProfileIssue& issue : profile_issues(profile)) {
    if (strict || !issue.unknown_value)
      return std::unexpected(StreamInputError::invalid_profile(issue.path + ": " + issue.message));
  }
  return {};
}

}  // namespace qel::profile
