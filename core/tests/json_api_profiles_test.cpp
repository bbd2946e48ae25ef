// The profile, presets and profileStore method families, by call: each table runs in order on
// one interface, so handles and revisions follow from the calls before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/json.hpp"
#include "qel/json_api.hpp"

namespace qel::json_api {
namespace {

struct Case {
  std::string method;
  std::string args;
  std::string answer;  // the answer text, or the error's one-line text
};

void run_cases(JsonApi& api, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.args);
    auto answer = api.call(c.method, c.args);
    EXPECT_EQ(answer ? *answer : answer.error().text(), c.answer);
  }
}

// A minimal profile as an argument, and as the answers write it (members sorted by name).
std::string profile(std::string_view app, std::string_view name, std::string_view stamp,
                    std::string_view more = "") {
  return R"({"schema":1,"appKey":")" + std::string(app) + R"(","name":")" + std::string(name) +
         R"(","updatedAt":")" + std::string(stamp) + R"(","groups":[])" + std::string(more) + "}";
}
std::string answered(std::string_view app, std::string_view name, std::string_view stamp) {
  return R"({"appKey":")" + std::string(app) + R"(","groups":[],"name":")" + std::string(name) +
         R"(","schema":1,"updatedAt":")" + std::string(stamp) + R"("})";
}

constexpr std::string_view kT1 = "2024-05-01T10:00:00Z";
constexpr std::string_view kT2 = "2024-05-01T10:00:00.5+00:00";

TEST(JsonApiProfileMethods, ValidateDefaultsAndComparisons) {
  const std::string unknown_type =
      R"({"schema":1,"appKey":"com.a","name":"A","updatedAt":"2024-05-01T10:00:00Z","groups":)"
      R"([{"id":"g","name":"G","keys":[{"id":"k","name":"K","action":{"type":"warp"}}]}]})";
  const std::string issue =
      R"([{"message":"unknown action type \"warp\"","path":"groups[0].keys[0].action",)"
      R"("unknownValue":true}])";
  JsonApi api;
  run_cases(
      api,
      {
          {"profile.validate", R"({"profile":)" + profile("com.a", "A", kT1) + "}",
           R"({"error":null,"issues":[],"valid":true})"},
          // A value a newer version may know passes leniently, and is listed either way.
          {"profile.validate", R"({"profile":)" + unknown_type + "}",
           R"({"error":null,"issues":)" + issue + R"(,"valid":true})"},
          {"profile.validate", R"({"profile":)" + unknown_type + R"(,"strict":true})",
           R"({"error":"invalid profile: groups[0].keys[0].action: unknown action type \"warp\"",)"
           R"("issues":)" +
               issue + R"(,"valid":false})"},
          // An error fails whatever "strict" says; a text that is no profile is a failure.
          {"profile.validate",
           R"({"profile":{"schema":2,"appKey":"a","name":"A","updatedAt":"x","groups":[]}})",
           R"({"error":"invalid profile: schema: schema 2 is not 1","issues":[)"
           R"({"message":"schema 2 is not 1","path":"schema","unknownValue":false},)"
           R"({"message":"updatedAt \"x\" is not an RFC 3339 date-time","path":"updatedAt",)"
           R"("unknownValue":false}],"valid":false})"},
          {"profile.validate", R"({"profile":"[]"})",
           "invalid profile: invalid type: sequence, expected struct Profile"},
          {"profile.validate", R"({"profile":"{"})",
           "invalid JSON: EOF while parsing an object at line 1 column 1"},
          // Unknown names and steps that are not positive finite numbers count as absent.
          {"profile.defaults",
           R"({"profile":)" +
               profile(
                   "a", "A", kT1,
                   R"(,"gestures":{"pan":"middleDrag","twoFinger":"warp","viewZoomLocked":true},)"
                   R"("pen":{"followSystem":false},"fallbacks":{"zoomStep":-1,"rotateStepDegrees":7.5})") +
               "}",
           R"({"barrelRollRotatesBrush":true,"buttonsWhileHovering":true,"delivery":"native",)"
           R"("followSystem":false,"pan":"middleDrag","rotateStepDegrees":7.5,"twoFinger":"sendToApp",)"
           R"("undoCancelledStrokes":true,"viewZoomLocked":true,"zoomStep":0.25})"},
          {"profile.isNewer",
           R"({"a":)" + profile("a", "A", kT2) + R"(,"b":)" + profile("a", "A", kT1) + "}", "true"},
          {"profile.isNewer",
           R"({"a":)" + profile("a", "A", kT1) + R"(,"b":)" + profile("a", "A", kT2) + "}",
           "false"},
          // The same instant written two ways is not newer either way.
          {"profile.isNewer",
           R"({"a":)" + profile("a", "A", "2024-05-01T12:00:00+02:00") + R"(,"b":)" +
               profile("a", "A", kT1) + "}",
           "false"},
          {"profile.isNewer",
           R"({"a":)" + profile("a", "A", kT1) + R"(,"b":)" + profile("a", "A", "soon") + "}",
           "true"},
          {"profile.isNewer",
           R"({"a":)" + profile("a", "A", "soon") + R"(,"b":)" + profile("a", "A", "later") + "}",
           "false"},
          {"profile.isNewer", R"({"a":)" + profile("a", "A", kT1) + "}",
           "invalid arguments: missing argument b"},
          {"profile.appliesTo",
           R"({"profile":)" + profile("org.krita", "K", kT1, R"(,"aliases":["krita.exe"])") +
               R"(,"appKey":" C:\\Program Files\\Krita\\KRITA.EXE "})",
           "true"},
          {"profile.appliesTo",
           R"({"profile":)" + profile("*", "All", kT1) + R"(,"appKey":"org.krita"})", "false"},
          {"profile.appliesTo", R"({"profile":{"appKey":"a"},"appKey":"a"})",
           "invalid arguments: argument profile: missing field `schema`"},
      });
}

TEST(JsonApiPresetMethods, BuiltinLookupParseAndLibraries) {
  JsonApi api;
  run_cases(
      api,
      {
          {"presets.lookup", R"({"appKey":"KRITA.exe"})", R"("krita")"},
          {"presets.lookup", R"({"appKey":"com.seriflabs.affinityphoto"})", R"("affinity-photo")"},
          // The "*" preset is never the answer.
          {"presets.lookup", R"({"appKey":"*"})", "null"},
          {"presets.lookup", R"({"appKey":"com.example.none"})", "null"},
          {"presets.parseFile", R"({"id":"mine","json":"not json"})",
           "invalid JSON: expected ident at line 1 column 2"},
          // One good entry kept and given the file's id, one broken entry reported.
          {"presets.parseFile",
           R"({"id":"mine","json":[)" + profile("com.a", "A", kT1) + R"(,{"appKey":"b"}]})",
           R"({"profiles":[{"appKey":"com.a","groups":[],"name":"A","preset":"mine","schema":1,)"
           R"("updatedAt":"2024-05-01T10:00:00Z"}],"skipped":["mine[1]: missing field `schema`"]})"},
          {"presets.new", "", R"({"handle":1})"},
          {"presets.new", R"({"profiles":[)" + profile("com.a", "A", kT1) + "]}",
           R"({"handle":2})"},
          {"profileStore.new", R"({"presets":1})", R"({"handle":3})"},
          {"profileStore.resolve", R"({"handle":3,"appKey":"*"})", "null"},
          {"profileStore.snapshot", R"({"handle":3})",
           R"({"profiles":[],"revision":0,"schema":1})"},
          {"profileStore.new", R"({"presets":2})", R"({"handle":4})"},
          {"profileStore.resolve", R"({"handle":4,"appKey":"COM.A"})", answered("com.a", "A", kT1)},
          // Only a preset library is a library; a failed constructor registers nothing.
          {"profileStore.new", R"({"presets":4})", "unknown handle: 4"},
          {"profileStore.new", R"({"presets":99})", "unknown handle: 99"},
          {"profileStore.revision", R"({"handle":1})", "unknown handle: 1"},
          {"handle.release", R"({"handle":2})", "true"},
          // The store keeps its library after the library's own handle is gone.
          {"profileStore.resolve", R"({"handle":4,"appKey":"com.a"})", answered("com.a", "A", kT1)},
          {"presets.new", "", R"({"handle":5})"},
      });
  auto builtin = json::parse_value(api.call("presets.builtin", "").value());
  ASSERT_TRUE(builtin.has_value());
  std::vector<std::string> ids;
  for (const json::Value& preset : builtin->as_array())
    ids.push_back(preset.as_object().at("preset").as_string());
  EXPECT_EQ(ids, (std::vector<std::string>{"affinity", "affinity-designer", "affinity-photo",
                                           "clipstudiopaint", "default", "goodnotes", "illustrator",
                                           "krita", "notability", "photoshop", "rebelle"}));
}

TEST(JsonApiStoreMethods, UpsertDeleteLoadAndMirror) {
  const std::string krita = profile("org.krita", "Mine", kT1);
  const std::string krita_answer = answered("org.krita", "Mine", kT1);
  JsonApi api;
  run_cases(
      api,
      {
          {"profileStore.new", "", R"({"handle":1})"},
          {"profileStore.revision", R"({"handle":1})", "0"},
          {"profileStore.upsert", R"({"handle":1,"profile":)" + krita + "}",
           R"({"changed":true,"message":{"profile":)" + krita_answer +
               R"(,"revision":1},"result":"accepted","revision":1})"},
          // The same profile again: accepted, nothing changed, no reason.
          {"profileStore.upsert", R"({"handle":1,"profile":)" + krita + "}",
           R"({"changed":false,"message":{"profile":)" + krita_answer +
               R"(,"revision":1},"result":"accepted","revision":1})"},
          // The same app and instant, written otherwise: the stored one stays.
          {"profileStore.upsert",
           R"({"handle":1,"profile":)" +
               profile(" ORG.Krita", "Other", "2024-05-01T12:00:00+02:00") + "}",
           R"({"changed":false,"message":{"profile":)" + krita_answer +
               R"(,"revision":1},"reason":"the host's profile Mine (2024-05-01T10:00:00Z) is as new )"
               R"(or newer","result":"stale","revision":1})"},
          {"profileStore.upsert",
           R"({"handle":1,"profile":{"schema":2,"appKey":"com.a","name":"A","updatedAt":"x",)"
           R"("groups":[]}})",
           R"({"changed":false,"message":{"deleted":"com.a","revision":1},)"
           R"("reason":"invalid profile: schema: schema 2 is not 1","result":"invalid","revision":1})"},
          {"profileStore.current", R"({"handle":1,"appKey":"com.example.none"})",
           R"({"deleted":"com.example.none","revision":1})"},
      });
  // Outcomes that carry a whole built-in preset, checked member by member.
  const auto outcome = [&](std::string_view method, const std::string& args) {
    auto answer = api.call(method, args);
    EXPECT_TRUE(answer.has_value()) << method << " " << args;
    auto value = json::parse_value(answer.value_or("null"));
    return value ? value->as_object() : json::Object{};
  };
  // No newer than the built-in preset it would hide.
  json::Object stale = outcome(
      "profileStore.upsert",
      R"({"handle":1,"profile":)" + profile("photoshop.exe", "P", "2000-01-01T00:00:00Z") + "}");
  EXPECT_EQ(stale.at("message").as_object().at("profile").as_object().at("preset"),
            json::Value("photoshop"));
  EXPECT_EQ(stale.at("result"), json::Value("stale"));
  EXPECT_EQ(stale.at("changed"), json::Value(false));
  EXPECT_EQ(stale.at("reason"),
            json::Value("not newer than the preset photoshop; the preset keeps applying"));
  // Deleting the user's profile brings the preset back.
  json::Object removed = outcome("profileStore.delete", R"({"handle":1,"appKey":"Org.Krita"})");
  EXPECT_EQ(removed.at("removed"), json::Value(true));
  EXPECT_EQ(removed.at("revision"), json::Value::unsigned_integer(2));
  EXPECT_EQ(removed.at("revealedPreset"), json::Value("krita"));
  EXPECT_EQ(removed.at("sendSnapshot"), json::Value(true));
  const json::Object& message = removed.at("message").as_object();
  EXPECT_EQ(message.at("revision"), json::Value::unsigned_integer(2));
  EXPECT_EQ(message.at("profile").as_object().at("preset"), json::Value("krita"));

  run_cases(
      api,
      {
          {"profileStore.revision", R"({"handle":1})", "2"},
          {"profileStore.delete", R"({"handle":1,"appKey":"com.example.none"})",
           R"({"message":{"deleted":"com.example.none","revision":2},"removed":false,)"
           R"("revealedPreset":null,"revision":2,"sendSnapshot":false})"},
          {"profileStore.loadJson",
           R"({"handle":1,"json":{"schema":1,"revision":7,"profiles":[)" + krita + "," +
               profile("ORG.KRITA", "Dup", kT2) + R"(,{"appKey":3},)" + profile("com.b", "B", kT1) +
               "]}}",
           R"({"loaded":2,"revision":7,"skipped":["profiles[1]: ORG.KRITA duplicates an earlier )"
           R"(profile","profiles[2]: invalid type: integer `3`, expected a string"]})"},
          {"profileStore.loadJson", R"({"handle":1,"json":"{"})",
           "invalid JSON: EOF while parsing an object at line 1 column 1"},
          {"profileStore.loadJson", R"({"handle":1,"json":"7"})",
           "invalid JSON: profiles file: invalid type: integer `7`, expected struct StoreFile"},
          {"profileStore.revision", R"({"handle":1})", "7"},
          // The entries skipped stay, after the profiles, as they were read.
          {"profileStore.saveJson", R"({"handle":1})",
           R"("{\n  \"profiles\": [\n    {\n      \"appKey\": \"org.krita\",\n      \"groups\": [],\n)"
           R"(      \"name\": \"Mine\",\n      \"schema\": 1,\n      \"updatedAt\": )"
           R"(\"2024-05-01T10:00:00Z\"\n    },\n    {\n      \"appKey\": \"com.b\",\n      )"
           R"(\"groups\": [],\n      \"name\": \"B\",\n      \"schema\": 1,\n      \"updatedAt\": )"
           R"(\"2024-05-01T10:00:00Z\"\n    },\n    {\"appKey\":\"ORG.KRITA\",\"groups\":[],)"
           R"(\"name\":\"Dup\",\"schema\":1,\"updatedAt\":\"2024-05-01T10:00:00.5+00:00\"},)"
           R"(\n    {\"appKey\":3}\n  ],\n)"
           R"(  \"revision\": 7,\n  \"schema\": 1\n}")"},
          // A tablet's mirror: an older change is ignored, a newer one applied with its revision.
          {"profileStore.applyChanged",
           R"({"handle":1,"message":{"revision":6,"deleted":"com.b"}})", "false"},
          {"profileStore.applyChanged",
           R"({"handle":1,"message":{"revision":9,"deleted":"com.b"}})", "true"},
          {"profileStore.userProfiles", R"({"handle":1})", "[" + krita_answer + "]"},
          {"profileStore.importIfMissing",
           R"({"handle":1,"profiles":[)" + profile("Org.Krita", "K", kT2) + "," +
               profile("com.c", "C", kT1) + "," + profile("com.c", "C2", kT2) + "]}",
           R"([{"profile":)" + answered("com.c", "C", kT1) + R"(,"revision":10}])"},
          // A snapshot's unreadable profile is left out, not a failure.
          {"profileStore.applySnapshot",
           R"({"handle":1,"snapshot":{"schema":1,"revision":3,"profiles":[)" +
               profile("com.d", "D", kT1) + R"(,{"appKey":1}]}})",
           "null"},
          {"profileStore.userProfiles", R"({"handle":1})", "[" + answered("com.d", "D", kT1) + "]"},
          {"profileStore.revision", R"({"handle":1})", "3"},
          {"profileStore.applySnapshot", R"({"handle":1,"snapshot":[]})",
           "invalid arguments: argument snapshot: invalid type: sequence, expected an object"},
      });
}

}  // namespace
}  // namespace qel::json_api
