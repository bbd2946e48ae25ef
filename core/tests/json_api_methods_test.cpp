// The methods of the JSON method table, by call: method name and args text in, answer text or
// error out.
#include <gtest/gtest.h>

#include <string>

#include "canonical.hpp"
#include "qel/json.hpp"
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

TEST(JsonApiMethods, KeyPacket) {
  run_cases({
      {"keyPacket.encode", R"({"packet":{"isDown":true,"hidUsage":4,"modifiers":8}})",
       R"("01040008")"},
      {"keyPacket.encode", R"({"packet":{"isDown":false,"hidUsage":279,"modifiers":15}})",
       R"("0017010f")"},
      {"keyPacket.encode", R"({"packet":{"isDown":true,"hidUsage":4,"modifiers":16}})",
       "invalid binary payload: modifiers 16 use bits other than shift, control, option and "
       "command"},
      {"keyPacket.encode", R"({"packet":{"isDown":true,"hidUsage":4}})",
       "invalid arguments: argument packet: missing field `modifiers`"},
      {"keyPacket.decode", R"({"hex":"01040008"})",
       R"({"hidUsage":4,"isDown":true,"modifiers":8})"},
      {"keyPacket.decode", R"({"hex":" 01 04\n00 08 "})",
       R"({"hidUsage":4,"isDown":true,"modifiers":8})"},
      {"keyPacket.decode", R"({"hex":"010400"})",
       "invalid binary payload: key packet is 3 bytes, not 4"},
      {"keyPacket.decode", R"({"hex":"0104000"})", "invalid arguments: hex has an odd length"},
      {"keyPacket.decode", R"({"hex":"0104000g"})", "invalid arguments: hex has a non-hex digit"},
      {"keyPacket.decode", R"({"hex":""})", "invalid binary payload: key packet is 0 bytes, not 4"},
      {"keyPacket.decode", R"({"hex":1})",
       "invalid arguments: argument hex: invalid type: integer `1`, expected a string"},
  });
}

TEST(JsonApiMethods, Pencil) {
  const std::string cancel =
      R"({"phase":"cancel","kind":"pen","button":"left","x":0.5,"y":0.25,"force":1,)"
      R"("altitude":1.5,"azimuth":0,"roll":0,"hoverZ":0,"timestamp":2.5})";
  const std::string cancel_hex =
      "01"                 // count
      "050000"             // phase cancel, kind pen, button left
      "0000003f"           // x 0.5f
      "0000803e"           // y 0.25f
      "0000803f"           // force 1.0f
      "0000c03f"           // altitude 1.5f
      "00000000"           // azimuth
      "00000000"           // roll
      "00000000"           // hoverZ
      "0000000000000440";  // timestamp 2.5
  run_cases({
      {"pencil.encode", R"({"samples":[]})", R"("00")"},
      {"pencil.decode", R"({"hex":"00"})", "[]"},
      {"pencil.decode", R"({"hex":""})", "invalid binary payload: empty pencil packet"},
      {"pencil.encode", R"({"samples":[)" + cancel + "]}",
       "invalid binary payload: phase cancel needs penV2; send up to older hosts"},
      {"pencil.encode", R"({"samples":[)" + cancel + R"(],"penV2":true})",
       "\"" + cancel_hex + "\""},
      {"pencil.decode", R"({"hex":")" + cancel_hex + R"("})",
       "invalid binary payload: phase cancel needs penV2; send up to older hosts"},
      {"pencil.decode", R"({"hex":")" + cancel_hex + R"(","penV2":true})",
       R"([{"altitude":1.5,"azimuth":0.0,"button":"left","force":1.0,"hoverZ":0.0,)"
       R"("kind":"pen","phase":"cancel","roll":0.0,"timestamp":2.5,"x":0.5,"y":0.25}])"},
      // The hex is judged before penV2 is looked at.
      {"pencil.decode", R"({"hex":"0","penV2":"yes"})", "invalid arguments: hex has an odd length"},
  });
}

TEST(JsonApiMethods, ValidateShortcut) {
  run_cases({
      {"keys.validateShortcut", R"({"message":{"key":{"char":"z"},"modifiers":8}})", "null"},
      {"keys.validateShortcut", R"({"message":"{\"key\":{\"named\":\"escape\"}}"})", "null"},
      {"keys.validateShortcut", R"({"message":"{"})",
       "invalid message: EOF while parsing an object at line 1 column 1"},
      {"keys.validateShortcut", R"({"message":{"modifiers":8}})",
       "invalid message: missing field `key`"},
      {"keys.validateShortcut", R"({"message":{"key":{"char":"z"},"modifiers":16}})",
       "invalid message: modifiers 16 out of range for literal modifiers (0...15)"},
      {"keys.validateShortcut", "", "invalid arguments: missing argument message"},
  });
}

TEST(JsonApiMethods, MessageTypes) {
  run_cases({
      {"wire.messageTypes", "",
       R"({"appList":52,"frontApp":48,"gesture":33,"hostStats":73,"key":34,"keyShortcut":37,)"
       R"("layoutInfo":72,"openSetup":84,"pencil":32,"profileChanged":83,"profileDelete":82,)"
       R"("profileUpsert":81,"profilesSnapshot":80,"text":36})"},
  });
}

TEST(JsonApiMethods, WireMessagesByTypeName) {
  run_cases({
      {"wire.encode", R"({"type":"text","json":{"replaceBefore":2,"text":"a"}})",
       R"("{\"text\":\"a\",\"replaceBefore\":2}")"},
      {"wire.decode", R"({"type":"text","json":{"replaceBefore":2,"text":"a"}})",
       R"({"replaceBefore":2,"text":"a"})"},
      {"wire.decode", R"({"type":"frontApp","json":{"name":"A","bundleID":"a"}})",
       R"({"bundleID":"a","name":"A"})"},
      {"wire.decode", R"({"type":"frontApp","json":"{\"name\":\"A\",\"bundleID\":\"a\"}"})",
       R"({"bundleID":"a","name":"A"})"},
      {"wire.decode", R"({"type":"notice","json":{"code":"x"}})", R"({"code":"x","params":{}})"},
      // A string is handed on as written: the decoder judges the text itself.
      {"wire.decode", R"({"type":"text","json":"{"})",
       "invalid JSON: EOF while parsing an object at line 1 column 1"},
      {"wire.decode", R"({"type":"text","json":null})",
       "invalid message: invalid type: null, expected an object"},
      {"wire.encode", R"({"type":"Text","json":{}})",
       "invalid arguments: unknown message type Text"},
      {"wire.encode", R"({"type":"textMessage"})", "invalid arguments: missing argument json"},
      {"wire.decode", R"({"json":{}})", "invalid arguments: missing argument type"},
      {"wire.isSnapshotRequest", R"({"body":""})", "true"},
      {"wire.isSnapshotRequest", R"({"body":" \n"})", "true"},
      {"wire.isSnapshotRequest", R"({"body":"{}"})", "true"},
      {"wire.isSnapshotRequest", R"({"body":{}})", "true"},
      {"wire.isSnapshotRequest", R"({"body":"not json"})", "false"},
      {"wire.isSnapshotRequest", R"({"body":{"profiles":[{"appKey":"a"}]}})", "true"},
  });
}

TEST(JsonApiCanonical, TypeName_DecodedThenEncoded) {
  struct TypeCase {
    std::string type;
    std::string text;
    std::string answer;
  };
  const TypeCase cases[] = {
      {"text", R"({"replaceBefore":2,"text":"a"})", R"({"text":"a","replaceBefore":2})"},
      {"text", R"({"text":"a","extra":1})", R"({"text":"a","replaceBefore":0})"},
      {"keyShortcut", R"({"phase":"down","key":{"char":"z"},"repeat":false})",
       R"({"key":{"char":"z"},"modifiers":0,"phase":"down"})"},
      {"gesture", R"({"kind":"twoFinger","phase":"began","contacts":[0.1,0.2,0.3]})",
       "invalid message: twoFinger contacts has 3 values, not 4"},
      {"text", "{", "invalid JSON: EOF while parsing an object at line 1 column 1"},
      {"Text", "{}", "invalid arguments: unknown message type Text"},
      {"key", "{}", "invalid arguments: unknown message type key"},
      {"pencil", "{}", "invalid arguments: unknown message type pencil"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.type + " " + c.text);
    auto answer = canonical_message(c.type, c.text);
    EXPECT_EQ(answer ? *answer : answer.error().text(), c.answer);
  }
}

}  // namespace
}  // namespace qel::json_api

namespace qel::json_api {
namespace {

TEST(JsonApiMethods, Profiles) {
  run_cases({
      // Unknown members come back in the answer, every object's members sorted by name.
      {"profile.decode",
       R"({"profile":"{\"schema\":1,\"appKey\":\"*\",\"name\":\"All\",)"
       R"(\"updatedAt\":\"2000-01-01T00:00:00Z\",\"groups\":[],\"x\":2.0}"})",
       R"({"appKey":"*","groups":[],"name":"All","schema":1,)"
       R"("updatedAt":"2000-01-01T00:00:00Z","x":2.0})"},
      // A JSON value other than a string is taken as its compact text.
      {"profile.decode",
       R"({"profile":{"schema":1,"appKey":"a","name":"A","updatedAt":"t","groups":[]}})",
       R"({"appKey":"a","groups":[],"name":"A","schema":1,"updatedAt":"t"})"},
      {"profile.decode", R"({"profile":"{"})",
       "invalid JSON: EOF while parsing an object at line 1 column 1"},
      {"profile.decode", R"({"profile":"[]"})",
       "invalid profile: invalid type: sequence, expected struct Profile"},
      {"profile.decode", R"({})", "invalid arguments: missing argument profile"},
      {"profile.normalizeAppKey", R"({"appKey":" C:\\Apps\\Krita.EXE "})", R"("krita.exe")"},
      {"profile.normalizeAppKey", R"({"appKey":"Org.KDE.Krita"})", R"("org.kde.krita")"},
  });
  JsonApi api;
  auto vocabularies = json::parse_value(api.call("profile.vocabularies", "").value());
  ASSERT_TRUE(vocabularies.has_value());
  const json::Object& members = vocabularies->as_object();
  EXPECT_EQ(members.size(), 7u);
  EXPECT_EQ(json::to_compact_text(members.at("panDelivery")),
            R"(["scroll","middleDrag","spaceDrag"])");
  EXPECT_EQ(json::to_compact_text(members.at("actionType")),
            R"(["shortcut","text","click","hold","qel","none"])");
}

}  // namespace
}  // namespace qel::json_api
