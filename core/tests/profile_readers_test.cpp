#include <gtest/gtest.h>

#include <string>

#include "qel/profile.hpp"

namespace qel::json {
namespace {

using profile::Profile;

Value parse(std::string_view text) {
  auto parsed = parse_value(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::move(*parsed) : Value();
}

template <auto Reader>
std::string read_failure(std::string_view text) {
  auto read = Reader(parse(text));
  if (read)
    return "no failure";
  EXPECT_EQ(read.error().kind, JsonError::Kind::Data);
  EXPECT_EQ(read.error().line, 0u);
  return read.error().message;
}

template <auto Reader>
ReaderValue<Reader> read(std::string_view text) {
  auto record = Reader(parse(text));
  EXPECT_TRUE(record) << text << ": " << (record ? "" : record.error().message);
  return record ? std::move(*record) : ReaderValue<Reader>{};
}

// The members a profile needs, to which a case adds the one under test.
std::string profile_with(std::string_view members) {
  std::string text = R"({"schema":1,"appKey":"a","name":"n","updatedAt":"u","groups":[])";
  if (!members.empty())
    text += ",";
  text += members;
  return text + "}";
}

struct Case {
  std::string (*read)(std::string_view);
  std::string text;
  std::string_view expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

constexpr auto kProfile = read_failure<&profile::read_profile>;
constexpr auto kGroup = read_failure<&profile::read_profile_group>;
constexpr auto kKey = read_failure<&profile::read_quick_key>;
constexpr auto kShortcut = read_failure<&profile::read_shortcut>;
constexpr auto kHosts = read_failure<&profile::read_host_shortcuts>;
constexpr auto kHost = read_failure<&profile::read_host_shortcut>;
constexpr auto kAction = read_failure<&profile::read_profile_action>;
constexpr auto kGestures = read_failure<&profile::read_profile_gestures>;
constexpr auto kPen = read_failure<&profile::read_profile_pen>;
constexpr auto kFallbacks = read_failure<&profile::read_fallbacks>;

TEST(ProfileReaders, NotAnObject_NamesTheRecord) {
  run({
      {kProfile, "[]", "invalid type: sequence, expected struct Profile"},
      {kProfile, R"([1,"a","n","u",[]])", "invalid type: sequence, expected struct Profile"},
      {kProfile, "\"p\"", "invalid type: string \"p\", expected struct Profile"},
      {kGroup, "[]", "invalid type: sequence, expected struct ProfileGroup"},
      {kKey, "null", "invalid type: null, expected struct QuickKey"},
      {kShortcut, "[]", "invalid type: sequence, expected struct Shortcut"},
      {kHosts, "true", "invalid type: boolean `true`, expected struct HostShortcuts"},
      {kHost, "[]", "invalid type: sequence, expected struct HostShortcut"},
      {kAction, "5", "invalid type: integer `5`, expected struct ProfileAction"},
      {kGestures, "-1.5", "invalid type: floating point `-1.5`, expected struct ProfileGestures"},
      {kPen, "\"pen\"", "invalid type: string \"pen\", expected struct ProfilePen"},
      {kFallbacks, "null", "invalid type: null, expected struct Fallbacks"},
  });
}

TEST(ProfileReaders, Profile_RequiredMembersAndFirstFailureInNameOrder) {
  run({
      {kProfile, "{}", "missing field `schema`"},
      // Missing members are reported in declaration order.
      {kProfile, R"({"schema":1,"name":"n","updatedAt":"u"})", "missing field `appKey`"},
      {kProfile, R"({"schema":1,"appKey":"a","updatedAt":"u","groups":[]})",
       "missing field `name`"},
      {kProfile, R"({"schema":1,"appKey":"a","name":"n","groups":[]})",
       "missing field `updatedAt`"},
      {kProfile, R"({"schema":1,"appKey":"a","name":"n","updatedAt":"u"})",
       "missing field `groups`"},
      {kProfile, R"({"schema":1,"AppKey":"a","name":"n","updatedAt":"u","groups":[]})",
       "missing field `appKey`"},
      // A bad member is reported before a missing one, the first by name whatever the text order.
      {kProfile, R"({"name":5,"groups":7})", "invalid type: integer `7`, expected a sequence"},
      {kProfile, R"({"groups":7,"name":5})", "invalid type: integer `7`, expected a sequence"},
      {kProfile, R"({"schema":-1})", "invalid value: integer `-1`, expected u32"},
      {kProfile, R"({"schema":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {kProfile, R"({"schema":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {kProfile, profile_with(R"("schema":2)"), "no failure"},
      {kProfile, R"({"schema":null})", "invalid type: null, expected u32"},
      {kProfile, profile_with(R"("appKey":null)"), "invalid type: null, expected a string"},
      {kProfile, profile_with(R"("updatedAt":20240501)"),
       "invalid type: integer `20240501`, expected a string"},
      {kProfile, profile_with(R"("groups":null)"), "invalid type: null, expected a sequence"},
      {kProfile, profile_with(R"("groups":{})"), "invalid type: map, expected a sequence"},
      {kProfile, profile_with(R"("groups":[[]])"),
       "invalid type: sequence, expected struct ProfileGroup"},
      {kProfile, profile_with(R"("aliases":["a",1])"),
       "invalid type: integer `1`, expected a string"},
      {kProfile, profile_with(R"("aliases":"a")"),
       "invalid type: string \"a\", expected a sequence"},
      {kProfile, profile_with(R"("preset":false)"),
       "invalid type: boolean `false`, expected a string"},
      {kProfile,
       profile_with(R"("aliases":null,"preset":null,"gestures":null,"pen":null,)"
                    R"("fallbacks":null)"),
       "no failure"},
      {kProfile, profile_with(R"("gestures":[])"),
       "invalid type: sequence, expected struct ProfileGestures"},
      {kProfile, profile_with(R"("pen":1)"),
       "invalid type: integer `1`, expected struct ProfilePen"},
      {kProfile, profile_with(R"("fallbacks":"x")"),
       "invalid type: string \"x\", expected struct Fallbacks"},
      // A nested failure passes up unchanged, without a path.
      {kProfile, profile_with(R"("fallbacks":{"redo":{}},"gestures":{"tap2":[]})"),
       "missing field `key`"},
  });
}

TEST(ProfileReaders, GroupAndQuickKey_DefaultsAndRequiredAction) {
  run({
      {kGroup, "{}", "no failure"},
      {kGroup, R"({"keys":null})", "invalid type: null, expected a sequence"},
      {kGroup, R"({"id":null})", "invalid type: null, expected a string"},
      {kGroup, R"({"keys":[{"action":{}},5]})",
       "invalid type: integer `5`, expected struct QuickKey"},
      {kGroup, R"({"keys":[{"id":"k"}]})", "missing field `action`"},
      {kKey, "{}", "missing field `action`"},
      {kKey, R"({"action":null})", "invalid type: null, expected struct ProfileAction"},
      {kKey, R"({"action":{},"repeat":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {kKey, R"({"action":{},"name":null})", "invalid type: null, expected a string"},
      {kKey, R"({"action":{},"color":1,"icon":2})", "invalid type: integer `1`, expected a string"},
      {kKey, R"({"action":{},"color":"chartreuse"})", "no failure"},
  });
  const auto group = read<&profile::read_profile_group>("{}");
  EXPECT_EQ(group, profile::ProfileGroup{});

  const auto key = read<&profile::read_quick_key>(R"({"action":{},"repeat":null,"icon":null})");
  EXPECT_EQ(key.id, "");
  EXPECT_EQ(key.name, "");
  EXPECT_FALSE(key.auto_repeat);
  EXPECT_FALSE(key.icon);
  EXPECT_EQ(key.action, profile::ProfileAction{});
  EXPECT_FALSE(key.extra);

  const auto profile = read<&profile::read_profile>(profile_with(R"("aliases":[])"));
  ASSERT_TRUE(profile.aliases);
  EXPECT_TRUE(profile.aliases->empty());
}

TEST(ProfileReaders, Shortcut_KeyRequiredModifiersInByteRange) {
  run({
      {kShortcut, R"({"key":{"char":"z"}})", "no failure"},
      {kShortcut, R"({"key":{"char":"z"},"hosts":null})", "no failure"},
      {kShortcut, "{}", "missing field `key`"},
      {kShortcut, R"({"key":null})", "invalid type: null, expected struct KeySpec"},
      {kShortcut, R"({"key":[]})", "invalid type: sequence, expected struct KeySpec"},
      {kShortcut, R"({"key":{},"modifiers":255})", "no failure"},
      {kShortcut, R"({"key":{},"modifiers":256})", "modifiers 256 out of range"},
      {kShortcut, R"({"key":{},"modifiers":-1})", "modifiers -1 out of range"},
      {kShortcut, R"({"key":{},"modifiers":-9223372036854775808})",
       "modifiers -9223372036854775808 out of range"},
      {kShortcut, R"({"key":{},"modifiers":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {kShortcut, R"({"key":{},"modifiers":1.5})",
       "invalid type: floating point `1.5`, expected i64"},
      {kShortcut, R"({"key":{},"modifiers":"8"})", "invalid type: string \"8\", expected i64"},
      {kShortcut, R"({"key":{},"modifiers":null})", "invalid type: null, expected i64"},
      // Present members are read before required ones are checked.
      {kShortcut, R"({"modifiers":300})", "modifiers 300 out of range"},
      {kShortcut, R"({"key":{"hid":70000}})", "hid 70000 out of range 0...65535"},
      {kShortcut, R"({"key":{},"hosts":[]})",
       "invalid type: sequence, expected struct HostShortcuts"},
      // "hosts" sorts before "key".
      {kShortcut, R"({"key":5,"hosts":{"mac":{"key":{},"modifiers":-7}}})",
       "modifiers -7 out of range"},
      {kHosts, R"({"mac":{"key":{}},"windows":{"key":{},"modifiers":256}})",
       "modifiers 256 out of range"},
      {kHosts, R"({"windows":[],"mac":{"modifiers":-2}})", "modifiers -2 out of range"},
      {kHost, "{}", "missing field `key`"},
      {kHost, R"({"key":{},"modifiers":true})", "invalid type: boolean `true`, expected i64"},
  });

  const auto plain = read<&profile::read_shortcut>(R"({"key":{"char":"z"},"hosts":null})");
  EXPECT_EQ(plain.modifiers, 0);
  EXPECT_FALSE(plain.hosts);

  const auto shortcut = read<&profile::read_shortcut>(
      R"({"key":{"char":"z"},"hosts":{"mac":null,"windows":{"key":{"named":"escape"}},)"
      R"("note":true}})");
  ASSERT_TRUE(shortcut.hosts);
  EXPECT_FALSE(shortcut.hosts->mac);
  ASSERT_TRUE(shortcut.hosts->windows);
  EXPECT_EQ(shortcut.hosts->windows->key.named, "escape");
  EXPECT_EQ(shortcut.hosts->windows->modifiers, 0);
  EXPECT_EQ(shortcut.hosts->extra, R"({"note":true})");
  EXPECT_FALSE(shortcut.extra);
}

TEST(ProfileReaders, Action_TypeDefaultsEverythingElseOptional) {
  run({
      {kAction, "{}", "no failure"},
      {kAction, R"({"type":null})", "invalid type: null, expected a string"},
      {kAction, R"({"text":null,"button":null,"qel":null,"shortcut":null,"modifiers":null})",
       "no failure"},
      {kAction, R"({"type":"macro","button":"back","qel":""})", "no failure"},
      {kAction, R"({"modifiers":255})", "no failure"},
      {kAction, R"({"modifiers":256})", "modifiers 256 out of range"},
      {kAction, R"({"modifiers":-1})", "modifiers -1 out of range"},
      {kAction, R"({"modifiers":8.0})", "invalid type: floating point `8.0`, expected i64"},
      {kAction, R"({"modifiers":"8"})", "invalid type: string \"8\", expected i64"},
      {kAction, R"({"modifiers":18446744073709551615})",
       "invalid value: integer `18446744073709551615`, expected i64"},
      {kAction, R"({"shortcut":{}})", "missing field `key`"},
      {kAction, R"({"text":1})", "invalid type: integer `1`, expected a string"},
      // button sorts first of all the members.
      {kAction, R"({"type":1,"text":2,"shortcut":3,"qel":4,"modifiers":5.5,"button":6})",
       "invalid type: integer `6`, expected a string"},
      {kAction, R"({"type":1,"text":2,"shortcut":3,"qel":4,"modifiers":5.5})",
       "invalid type: floating point `5.5`, expected i64"},
      {kAction, R"({"type":1,"text":2,"shortcut":3,"qel":4})",
       "invalid type: integer `4`, expected a string"},
      {kAction, R"({"type":1,"text":2,"shortcut":3})",
       "invalid type: integer `3`, expected struct Shortcut"},
      {kAction, R"({"type":1,"text":2})", "invalid type: integer `2`, expected a string"},
  });
  const auto empty = read<&profile::read_profile_action>(
      R"({"text":null,"button":null,"qel":null,"shortcut":null,"modifiers":null})");
  EXPECT_EQ(empty, profile::ProfileAction{});

  const auto capital = read<&profile::read_profile_action>(R"({"Type":"text"})");
  EXPECT_EQ(capital.action_type, "");
  EXPECT_EQ(capital.extra, R"({"Type":"text"})");
}

TEST(ProfileReaders, GesturesPenFallbacks_OptionalMembersAndFirstFailureInNameOrder) {
  run({
      {kGestures, "{}", "no failure"},
      {kGestures, R"({"tap2":null,"tap3":{}})", "no failure"},
      {kGestures, R"({"tap4":"x"})", "invalid type: string \"x\", expected struct ProfileAction"},
      {kGestures, R"({"tap4":[]})", "invalid type: sequence, expected struct ProfileAction"},
      {kGestures, R"({"viewZoomLocked":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {kGestures, R"({"viewZoomLocked":1})", "invalid type: integer `1`, expected a boolean"},
      {kGestures, R"({"twoFinger":1,"delivery":2})",
       "invalid type: integer `2`, expected a string"},
      {kGestures, R"({"fingerPen3":{"modifiers":999},"fingerPen1":{"type":false}})",
       "invalid type: boolean `false`, expected a string"},
      {kGestures, R"({"twoFinger":"pinchToScroll","delivery":"x","pan":"y"})", "no failure"},
      {kPen, "{}", "no failure"},
      {kPen, R"({"followSystem":"no","eraserEnd":{"modifiers":300}})",
       "modifiers 300 out of range"},
      {kPen, R"({"undoCancelledStrokes":0,"buttonsWhileHovering":1})",
       "invalid type: integer `1`, expected a boolean"},
      {kPen, R"({"doubleTap":null,"squeeze":{"type":"click"},"lowerButton":null})", "no failure"},
      {kPen, R"({"upperButton":7,"squeeze":8})",
       "invalid type: integer `8`, expected struct ProfileAction"},
      {kFallbacks, "{}", "no failure"},
      {kFallbacks, R"({"redo":null})", "no failure"},
      {kFallbacks, R"({"redo":{}})", "missing field `key`"},
      {kFallbacks, R"({"rotateStepDegrees":15,"zoomStep":0})", "no failure"},
      {kFallbacks, R"({"rotateStepDegrees":-5,"zoomStep":1e308})", "no failure"},
      {kFallbacks, R"({"rotateStepDegrees":"15"})", "invalid type: string \"15\", expected f64"},
      {kFallbacks, R"({"zoomStep":true,"zoomIn":5})",
       "invalid type: integer `5`, expected struct Shortcut"},
      {kFallbacks, R"({"zoomOut":{"key":{}},"rotateRight":{"key":{},"modifiers":-3}})",
       "modifiers -3 out of range"},
  });
  const auto fallbacks = read<&profile::read_fallbacks>(R"({"rotateStepDegrees":15})");
  EXPECT_EQ(fallbacks.rotate_step_degrees, 15.0);

  const auto gestures = read<&profile::read_profile_gestures>(R"({"tap2":{"hint":1},"tap3":{}})");
  EXPECT_EQ(gestures.tap2->extra, R"({"hint":1})");
  EXPECT_EQ(gestures.tap3->action_type, "");
  EXPECT_FALSE(gestures.tap4);
  EXPECT_FALSE(gestures.extra);
}

TEST(ProfileReaders, UnknownMembers_StayInTheirOwnRecord) {
  const Profile profile = read<&profile::read_profile>(profile_with(
      R"("groups":[{"keys":[{"hint":4,"action":{}}]}],"theme":"dark","extra":{"x":1})"));
  EXPECT_EQ(profile.extra, R"({"extra":{"x":1},"theme":"dark"})");
  EXPECT_FALSE(profile.groups[0].extra);
  EXPECT_EQ(profile.groups[0].keys[0].extra, R"({"hint":4})");
  EXPECT_FALSE(profile.groups[0].keys[0].action.extra);

  // Kept values keep their number kinds; a repeated name keeps its last value.
  const auto group = read<&profile::read_profile_group>(
      R"({"z":[1,2.0,null],"A":{"b":"c"},"id":"a","id":"b","n":-5})");
  EXPECT_EQ(group.id, "b");
  EXPECT_EQ(group.extra, R"({"A":{"b":"c"},"n":-5,"z":[1,2.0,null]})");
}

TEST(ProfileReaders, Lists_ReadFromArraysOnly) {
  auto profiles = profile::read_profile_list(
      parse("[" + profile_with("") + "," + profile_with(R"("name":"second")") + "]"));
  ASSERT_TRUE(profiles);
  ASSERT_EQ(profiles->size(), 2u);
  EXPECT_EQ((*profiles)[1].name, "second");

  EXPECT_EQ(read_failure<&profile::read_profile_list>("[" + profile_with("") + ",{}]"),
            "missing field `schema`");
  EXPECT_EQ(read_failure<&profile::read_profile_list>("{}"),
            "invalid type: map, expected a sequence");
  EXPECT_EQ(read_failure<&Strict::read_list<&profile::read_profile_group>>("null"),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(read_failure<&Strict::read_list<&profile::read_quick_key>>(R"([{"action":{}},{}])"),
            "missing field `action`");
  EXPECT_TRUE(read<&Strict::read_list<&profile::read_quick_key>>("[]").empty());
}

}  // namespace
}  // namespace qel::json
