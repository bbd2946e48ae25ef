// Single profiles and their vocabularies.
#include "qel/profile.hpp"
#include "method.hpp"
#include "qel/vocabulary.hpp"

namespace qel::json_api {
namespace {

using ProfileArg = Read<&profile::read_profile, "profile object">;

json::Object vocabularies() {
  json::Object out;
  for (const vocabulary::Vocabulary& v : vocabulary::vocabularies()) {
    json::Array names;
    names.reserve(v.names.size());
    for (std::string_view name : v.names)
      names.emplace_back(name);
    out[std::string(v.key)] = json::Value(std::move(names));
  }
  return out;
}

// A profile that breaks the rules is an answer: only a text that does not decode fails.
Expected<json::Value> validate(std::string_view text, bool strict) {
  QEL_TRY(record, profile::decode_profile(text));
  json::Array issues;
  for (const profile::ProfileIssue& issue : profile::profile_issues(record))
    issues.push_back(profile::to_value(issue));
  const Expected<void> valid = profile::validate_profile(record, strict);
  json::Object out;
  out.emplace("valid", json::Value(valid.has_value()));
  out.emplace("error", valid ? json::Value() : json::Value(valid.error().text()));
  out.emplace("issues", json::Value(std::move(issues)));
  return json::Value(std::move(out));
}

constexpr MethodRow kRows[] = {
    method<"profile.appliesTo", profile::profile_applies_to, Required<"profile", ProfileArg>,
           Required<"appKey", Text>>(
        "Whether the profile's app key or one of its aliases is the app key, compared "
        "normalised."),
    method<"profile.decode", profile::decode_profile, JsonText<"profile">>(
        "A profile as its value form, unknown members kept, every object's members sorted by "
        "name."),
    method<"profile.defaults", profile::profile_defaults, Required<"profile", ProfileArg>>(
        "The profile's effective settings, defaults filled in: `{\"barrelRollRotatesBrush\", "
        "\"buttonsWhileHovering\", \"delivery\", \"followSystem\", \"pan\", "
        "\"rotateStepDegrees\", \"twoFinger\", \"undoCancelledStrokes\", \"viewZoomLocked\", "
        "\"zoomStep\"}`."),
    method<"profile.isNewer", profile::profile_is_newer, Required<"a", ProfileArg>,
           Required<"b", ProfileArg>>(
        "Whether profile a was saved after profile b; an unreadable stamp on a is never newer."),
    method<"profile.normalizeAppKey", profile::normalize_app_key, Required<"appKey", Text>>(
        "The form of an app key that profiles are matched by."),
    method<"profile.validate", validate, JsonText<"profile">, OptionalOr<"strict", Bool, false>>(
        "`{\"error\", \"issues\", \"valid\"}`: whether the profile passes validation (strict: "
        "values this version does not know fail too), the first problem's text or null, and "
        "every problem as `{\"message\", \"path\", \"unknownValue\"}`."),
    method<"profile.vocabularies", vocabularies>(
        "Every closed list of names a profile uses, as one object of name lists."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(profile, kRows)

}  // namespace qel::json_api
