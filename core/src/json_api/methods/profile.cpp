// Single profiles and their vocabularies.
#include "qel/profile.hpp"
#include "method.hpp"
#include "qel/vocabulary.hpp"

namespace qel::json_api {
namespace {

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

constexpr MethodRow kRows[] = {
    method<"profile.decode", profile::decode_profile, JsonText<"profile">>(
        "A profile as its value form, unknown members kept, every object's members sorted by "
        "name."),
    method<"profile.normalizeAppKey", profile::normalize_app_key, Required<"appKey", Text>>(
        "The form of an app key that profiles are matched by."),
    method<"profile.vocabularies", vocabularies>(
        "Every closed list of names a profile uses, as one object of name lists."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(profile, kRows)

}  // namespace qel::json_api
