// The methods of the JSON method table, by call: method name and args text in, answer text or
// error out.
#include <gtest/gtest.h>

#include <string>

#include "qel/json_api.hpp"
#include "qel/time.hpp"

namespace qel::json_api {
namespace {

using Kind = StreamInputError::Kind;

struct Case {
  std::string method;
  std::string args;
  std::string answer;  // the answer text, or the error's one-line text
};

void run_cases(std::initializer_list<Case> cases) {
  JsonApi api;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.args);
    auto answer = api.call(c.method, c.args);
    EXPECT_EQ(answer ? *answer : answer.error().text(), c.answer);
  }
}

TEST(JsonApiMethods, VersionAndConstants) {
  run_cases({
      {"version", "", R"({"core":"0.1.0","inputModel":1})"},
      {"version", R"({"anything":[1,2]})", R"({"core":"0.1.0","inputModel":1})"},
  });
  JsonApi api;
  auto constants = json::parse_value(api.call("constants", "").value());
  ASSERT_TRUE(constants.has_value());
  const json::Object& members = constants->as_object();
  EXPECT_EQ(members.size(), 32u);
  EXPECT_EQ(members.at("capabilityPenV2"), json::Value("penV2"));
  EXPECT_EQ(members.at("hidRightCommand"), json::Value::unsigned_integer(231));
  EXPECT_EQ(members.at("everyOtherAppKey"), json::Value("*"));
}

TEST(JsonApiMethods, Time) {
  run_cases({
      {"time.compare", R"({"a":"2000-01-01T00:00:00Z","b":"2000-01-01T01:00:00+01:00"})", "0"},
      {"time.compare", R"({"a":"x","b":"2000-01-01T00:00:00Z"})", "-1"},
      {"time.compare", R"({"a":"2001-01-01T00:00:00Z","b":"2000-01-01T00:00:00Z"})", "1"},
      {"time.compare", R"({"a":"x","b":"y"})", "0"},
      {"time.compare", R"({"a":"x"})", "invalid arguments: missing argument b"},
      {"time.after", R"({"previous":"2030-01-01T00:00:00.500Z","now":"2020-01-01T00:00:00Z"})",
       R"("2030-01-01T00:00:00.501Z")"},
      {"time.after", R"({"previous":null,"now":"2020-01-01T00:00:00.123456Z"})",
       R"("2020-01-01T00:00:00.123Z")"},
      {"time.after", R"({"now":"yesterday"})",
       "invalid message: now must be an RFC 3339 timestamp"},
      {"time.after", R"({"previous":"9999-12-31T23:59:59.999Z","now":"2020-01-01T00:00:00Z"})",
       "invalid message: profile timestamp exceeds the RFC 3339 year range"},
      {"time.after", R"({"now":5})",
       "invalid arguments: argument now: invalid type: integer `5`, expected a string"},
  });
  JsonApi api;
  auto now = json::parse_value(api.call("time.now", "").value());
  ASSERT_TRUE(now.has_value());
  EXPECT_TRUE(time::is_rfc3339(now->as_string())) << now->as_string();
  EXPECT_EQ(now->as_string().size(), 24u);
}

TEST(JsonApiMethods, Modifiers) {
  run_cases({
      {"modifiers.label", R"({"stored":31,"host":"mac"})",
       "\"\xE2\x8C\x83\xE2\x8C\xA5\xE2\x87\xA7\xE2\x8C\x98\""},
      {"modifiers.label", R"({"stored":31,"host":"windows"})", R"("Ctrl+Alt+Shift+Win")"},
      {"modifiers.label", R"({"stored":0,"host":"mac"})", R"("")"},
      {"modifiers.label", R"({"stored":31,"host":"Windows"})",
       "invalid arguments: argument host: unknown variant `Windows`, expected `mac` or `windows`"},
      {"modifiers.label", R"({"stored":31})", "invalid arguments: missing argument host"},
      {"modifiers.resolve", R"({"stored":24,"host":"windows"})", "10"},
      {"modifiers.resolve", R"({"stored":255,"host":"mac"})", "15"},
      {"modifiers.resolve", R"({"stored":256,"host":"mac"})",
       "invalid arguments: argument stored: invalid value: integer `256`, expected u8"},
      {"modifiers.makesShortcuts", R"({"literal":4,"host":"mac"})", "false"},
      {"modifiers.makesShortcuts", R"({"literal":4,"host":"windows"})", "true"},
      {"modifiers.toVelmark", R"({"literal":15})", "30"},
      {"modifiers.toVelmark", R"({"literal":16})",
       "invalid message: modifiers 16 are not literal: only shift, control, option and command "
       "map to Velmark"},
      {"modifiers.fromVelmark", R"({"bits":30})", "15"},
      {"modifiers.fromVelmark", R"({"bits":64})",
       "invalid message: Velmark modifier bits 64 use bits other than 0 through 5"},
  });
}

TEST(JsonApiMethods, Keys) {
  run_cases({
      {"keys.namedHid", R"({"named":"escape"})", "41"},
      {"keys.namedHid", R"({"named":"Escape"})", "null"},
      {"keys.namedKeyForHid", R"({"hid":88})", R"("keypadEnter")"},
      {"keys.namedKeyForHid", R"({"hid":4})", "null"},
      {"keys.namedKeyForHid", R"({"hid":224})", "null"},
      {"keys.namedKeyForHid", R"({"hid":65536})",
       "invalid arguments: argument hid: invalid value: integer `65536`, expected u16"},
      {"keys.usKey", R"({"char":"A"})", R"({"hid":4,"shift":true})"},
      {"keys.usKey", R"({"char":"a"})", R"({"hid":4,"shift":false})"},
      {"keys.usKey", R"({"char":"ab"})", "null"},
      {"keys.usKeyForHid", R"({"hid":44})", R"(" ")"},
      {"keys.usKeyForHid", R"({"hid":44,"shift":true})", "null"},
      {"keys.usKeyForHid", R"({"hid":53,"shift":true})", R"("~")"},
      {"keys.usKeyForHid", R"({"hid":53,"shift":null})", R"("`")"},
      {"keys.isModifierHid", R"({"hid":231})", "true"},
      {"keys.isModifierHid", R"({"hid":232})", "false"},
      {"keys.hardwareKeyForHost", R"({"hid":227,"modifiers":8,"host":"windows"})",
       R"({"hidUsage":224,"modifiers":2})"},
      {"keys.hardwareKeyForHost", R"({"hid":227,"host":"windows"})",
       R"({"hidUsage":224,"modifiers":0})"},
      {"keys.hardwareKeyForHost", R"({"hid":227,"modifiers":8,"host":"mac"})",
       R"({"hidUsage":227,"modifiers":8})"},
  });
  JsonApi api;
  auto names = json::parse_value(api.call("keys.names", "").value());
  ASSERT_TRUE(names.has_value());
  ASSERT_EQ(names->as_array().size(), 59u);
  EXPECT_EQ(names->as_array().front(), json::Value("escape"));
  EXPECT_EQ(names->as_array().back(), json::Value("menu"));
}

TEST(JsonApiMethods, WireLists) {
  JsonApi api;
  auto capabilities = json::parse_value(api.call("wire.capabilities", "").value());
  ASSERT_EQ(capabilities->as_array().size(), 10u);
  EXPECT_EQ(capabilities->as_array().front(), json::Value("hostAwareKeys"));
  EXPECT_EQ(capabilities->as_array().back(), json::Value("openSetup"));
  auto codes = json::parse_value(api.call("wire.noticeCodes", "").value());
  ASSERT_EQ(codes->as_array().size(), 11u);
  EXPECT_EQ(codes->as_array().front(), json::Value("permission.accessibility.missing"));
  EXPECT_EQ(codes->as_array().back(), json::Value("permission.localNetwork.missing"));
}

}  // namespace
}  // namespace qel::json_api
