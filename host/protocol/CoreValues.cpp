/*
 * Builds the core's fixed values on first call, each in a function-local static that is
 * initialised once, and returns references to them, so callers share one copy and never change it.
 */
#include "protocol/CoreValues.hpp"

#include "qel/constants.hpp"
#include "qel/vocabulary.hpp"

namespace qel::host::protocol {

const std::vector<keys::NamedKey>& namedKeyList() {
  static const std::vector<keys::NamedKey> list = [] {
    std::vector<keys::NamedKey> made;
    // Names with no matching key are left out; the rest keep the order of named_key_names().
    for (std::string_view name : keys::named_key_names())
      if (auto key = keys::named_key_from_name(name))
        made.push_back(*key);
    return made;
  }();
  return list;
}

const profile::ProfileAction& emptyProfileAction() {
  static const profile::ProfileAction action = [] {
    profile::ProfileAction made;
    // Only the action type is set, to NoAction's wire name; every other member keeps its default.
    made.action_type = std::string(vocabulary::action_type_name(vocabulary::ActionType::NoAction));
    return made;
  }();
  return action;
}

const profile::ProfileGestures& emptyProfileGestures() {
  static const profile::ProfileGestures gestures{};
  return gestures;
}

const profile::ProfilePen& emptyProfilePen() {
  static const profile::ProfilePen pen{};
  return pen;
}

std::string_view everyOtherAppKeyValue() {
  return constants::every_other_app_key();
}

}  // namespace qel::host::protocol
