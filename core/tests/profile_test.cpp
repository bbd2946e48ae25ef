#include "qel/profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qel::profile {
namespace {

Profile decode(std::string_view text) {
  auto profile = decode_profile(text);
  EXPECT_TRUE(profile) << (profile ? "" : profile.error().text());
  return profile ? std::move(*profile) : Profile{};
}

Profile minimal_profile() {
  Profile profile;
  profile.app_key = "com.example.paint";
  profile.name = "Paint";
  profile.updated_at = "2024-05-01T10:00:00Z";
  return profile;
}

// Every record of the tree carries unknown members of its own, in canonical form: known members in
// declaration order, kept members after them in name order ("x" of the shortcut before "hosts").
constexpr std::string_view kEveryLevel =
    R"({"schema":1,"appKey":"com.example.paint","aliases":["paint.exe"],"name":"Paint",)"
    R"("preset":"paint","updatedAt":"2024-05-01T10:00:00.5+02:00",)"
    R"("groups":[{"id":"g1","name":"Main","keys":[)"
    R"({"id":"k1","name":"Undo","icon":"arrow.uturn","color":"teal",)"
    R"("action":{"type":"shortcut","shortcut":{"key":{"char":"z","hid":29,"keep":1},)"
    R"("modifiers":8,"x":{"a":[1,2.0,null],"b":"c"},)"
    R"("hosts":{"mac":{"key":{"named":"f13"},"modifiers":16,"m":true},)"
    R"("windows":{"key":{"char":"y"},"modifiers":8},"h":-5}},"a":3.0},"repeat":false,"k":"v"}],)"
    R"("g":{}}],)"
    R"("gestures":{"twoFinger":"sendToApp","viewZoomLocked":true,"delivery":"shortcuts",)"
    R"("pan":"spaceDrag","tap2":{"type":"qel","qel":"undo","t":1},"tap3":{"type":"none"},)"
    R"("fingerPen1":{"type":"hold","modifiers":1},"gx":"y"},)"
    R"("pen":{"followSystem":false,"doubleTap":{"type":"click","button":"right","d":1e+16},)"
    R"("eraserEnd":{"type":"text","text":"\t\u0001/é"},"undoCancelledStrokes":true,"p":[]},)"
    R"("fallbacks":{"zoomIn":{"key":{"char":"="},"modifiers":8},"rotateStepDegrees":7.5,)"
    R"("zoomStep":0.25,"redo":{"key":{"char":"z"},"modifiers":9},"f":0.1},)"
    R"("theme":"dark","zz":{"a":2,"b":1}})";

TEST(Profile, UnknownMembersAtEveryLevel_RoundTripToSameText) {
  const Profile profile = decode(kEveryLevel);
  EXPECT_EQ(encode_profile(profile), kEveryLevel);
  EXPECT_EQ(decode(encode_profile(profile)), profile);

  // Each kept member stays in its own record.
  EXPECT_EQ(profile.extra, R"({"theme":"dark","zz":{"a":2,"b":1}})");
  EXPECT_EQ(profile.groups[0].extra, R"({"g":{}})");
  const QuickKey& key = profile.groups[0].keys[0];
  EXPECT_EQ(key.extra, R"({"k":"v"})");
  EXPECT_EQ(key.action.extra, R"({"a":3.0})");
  EXPECT_EQ(key.action.shortcut->extra, R"({"x":{"a":[1,2.0,null],"b":"c"}})");
  EXPECT_EQ(key.action.shortcut->key.extra, R"({"keep":1})");
  EXPECT_EQ(key.action.shortcut->hosts->extra, R"({"h":-5})");
  EXPECT_EQ(key.action.shortcut->hosts->mac->extra, R"({"m":true})");
  EXPECT_EQ(key.action.shortcut->hosts->windows->extra, std::nullopt);
  EXPECT_EQ(profile.gestures->extra, R"({"gx":"y"})");
  EXPECT_EQ(profile.gestures->tap2->extra, R"({"t":1})");
  EXPECT_EQ(profile.pen->extra, R"({"p":[]})");
  EXPECT_EQ(profile.fallbacks->extra, R"({"f":0.1})");
}

TEST(Profile, OtherOrderAndWhiteSpace_EncodeToCanonicalText) {
  constexpr std::string_view kScrambled = R"(
    { "zz" : { "a" : 2, "b" : 1 }, "theme" : "dark",
      "fallbacks" : { "f" : 1e-1, "redo" : { "modifiers" : 9, "key" : { "char" : "z" } },
                      "zoomStep" : 0.25, "rotateStepDegrees" : 7.50,
                      "zoomIn" : { "modifiers" : 8, "key" : { "char" : "=" } } },
      "pen" : { "p" : [ ], "undoCancelledStrokes" : true,
                "eraserEnd" : { "text" : "\t\u0001\/\u00e9", "type" : "text" },
                "doubleTap" : { "d" : 10000000000000000.0, "button" : "right", "type" : "click" },
                "followSystem" : false },
      "gestures" : { "gx" : "y", "fingerPen1" : { "modifiers" : 1, "type" : "hold" },
                     "tap3" : { "type" : "none" }, "tap2" : { "t" : 1, "qel" : "undo", "type" : "qel" },
                     "pan" : "spaceDrag", "delivery" : "shortcuts", "viewZoomLocked" : true,
                     "twoFinger" : "sendToApp" },
      "groups" : [ { "g" : { }, "keys" : [ { "k" : "v", "repeat" : false,
        "action" : { "a" : 3.0, "shortcut" : {
          "hosts" : { "h" : -5, "windows" : { "modifiers" : 8, "key" : { "char" : "y" } },
                      "mac" : { "m" : true, "modifiers" : 16, "key" : { "named" : "f13" } } },
          "x" : { "b" : "c", "a" : [ 1, 2.0, null ] },
          "modifiers" : 8, "key" : { "keep" : 1, "hid" : 29, "char" : "z" } },
          "type" : "shortcut" },
        "color" : "teal", "icon" : "arrow.uturn", "name" : "Undo", "id" : "k1" } ],
        "name" : "Main", "id" : "g1" } ],
      "updatedAt" : "2024-05-01T10:00:00.5+02:00", "preset" : "paint", "name" : "Paint",
      "aliases" : [ "paint.exe" ], "appKey" : "com.example.paint", "schema" : 1 }
  )";
  EXPECT_EQ(encode_profile(decode(kScrambled)), kEveryLevel);
}

TEST(Profile, OnlyRequiredMembers_WritesFiveMembers) {
  EXPECT_EQ(encode_profile(minimal_profile()),
            R"({"schema":1,"appKey":"com.example.paint","name":"Paint",)"
            R"("updatedAt":"2024-05-01T10:00:00Z","groups":[]})");
  // Defaulted members are always written, empty or not.
  Profile profile = minimal_profile();
  profile.groups.push_back(ProfileGroup{"", "", {QuickKey{}}, std::nullopt});
  profile.fallbacks = Fallbacks{};
  profile.fallbacks->redo = Shortcut{};
  EXPECT_EQ(encode_profile(profile),
            R"({"schema":1,"appKey":"com.example.paint","name":"Paint",)"
            R"("updatedAt":"2024-05-01T10:00:00Z","groups":[{"id":"","name":"","keys":[)"
            R"({"id":"","name":"","action":{"type":""}}]}],)"
            R"("fallbacks":{"redo":{"key":{},"modifiers":0}}})");
}

TEST(Profile, KeptMembers_FollowKnownMembersAndPrecedeShortcutHosts) {
  const Profile profile = decode(
      R"({"schema":1,"appKey":"a","name":"n","updatedAt":"u","groups":[{"keys":[)"
      R"({"zzz":1,"id":"k","action":{"type":"shortcut","shortcut":)"
      R"({"hosts":{"mac":{"key":{"char":"b"}}},"key":{"char":"a"},"modifiers":8,"note":"n"}},)"
      R"("name":"K","aaa":2}]}]})");
  EXPECT_EQ(encode_profile(profile),
            R"({"schema":1,"appKey":"a","name":"n","updatedAt":"u","groups":[{"id":"","name":"",)"
            R"("keys":[{"id":"k","name":"K","action":{"type":"shortcut","shortcut":)"
            R"({"key":{"char":"a"},"modifiers":8,"note":"n","hosts":{"mac":{"key":{"char":"b"},)"
            R"("modifiers":0}}}},"aaa":2,"zzz":1}]}]})");
}

TEST(Profile, Floats_RecordMembersIntegralKeptMembersStayFloats) {
  struct Case {
    double step;
    std::string_view written;
  };
  const Case cases[] = {
      {15.0, "15"},
      {0.25, "0.25"},
      {-2.0, "-2"},
      {-0.0, "0"},
      {1e16, "1e+16"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    Profile profile = minimal_profile();
    profile.fallbacks = Fallbacks{};
    profile.fallbacks->rotate_step_degrees = c.step;
    std::string expected = encode_profile(minimal_profile());
    expected.pop_back();
    expected += R"(,"fallbacks":{"rotateStepDegrees":)" + std::string(c.written) + "}}";
    EXPECT_EQ(encode_profile(profile), expected);
  }

  // A kept 3.0 is a float to whoever wrote it and stays one; 2e0 comes back in plain form.
  const Profile kept = decode(
      R"({"schema":1,"appKey":"a","name":"n","updatedAt":"u","groups":[],"f":3.0,"g":2e0,"i":3})");
  EXPECT_EQ(encode_profile(kept),
            R"({"schema":1,"appKey":"a","name":"n","updatedAt":"u","groups":[],)"
            R"("f":3.0,"g":2.0,"i":3})");
  EXPECT_EQ(to_value(kept).as_object().at("f"), json::Value::floating(3.0));
}

TEST(Profile, ExtraThatIsNotAnObject_AddsNothing) {
  for (std::string_view extra : {"[1]", "not json", "", "{\"a\":1"}) {
    Profile profile = minimal_profile();
    profile.extra = std::string(extra);
    EXPECT_EQ(encode_profile(profile), encode_profile(minimal_profile())) << extra;
    EXPECT_EQ(to_value(profile), to_value(minimal_profile())) << extra;
  }
}

TEST(Profile, ValueForm_SortedMembersAndCompactNumbers) {
  Profile profile = decode(kEveryLevel);
  const json::Value value = to_value(profile);
  EXPECT_EQ(json::to_compact_text(value),
            R"({"aliases":["paint.exe"],"appKey":"com.example.paint",)"
            R"("fallbacks":{"f":0.1,"redo":{"key":{"char":"z"},"modifiers":9},)"
            R"("rotateStepDegrees":7.5,"zoomIn":{"key":{"char":"="},"modifiers":8},)"
            R"("zoomStep":0.25},)"
            R"("gestures":{"delivery":"shortcuts","fingerPen1":{"modifiers":1,"type":"hold"},)"
            R"("gx":"y","pan":"spaceDrag","tap2":{"qel":"undo","t":1,"type":"qel"},)"
            R"("tap3":{"type":"none"},"twoFinger":"sendToApp","viewZoomLocked":true},)"
            R"("groups":[{"g":{},"id":"g1","keys":[{"action":{"a":3.0,"shortcut":)"
            R"({"hosts":{"h":-5,"mac":{"key":{"named":"f13"},"m":true,"modifiers":16},)"
            R"("windows":{"key":{"char":"y"},"modifiers":8}},)"
            R"("key":{"char":"z","hid":29,"keep":1},"modifiers":8,"x":{"a":[1,2.0,null],"b":"c"}},)"
            R"("type":"shortcut"},"color":"teal","icon":"arrow.uturn","id":"k1","k":"v",)"
            R"("name":"Undo","repeat":false}],"name":"Main"}],"name":"Paint",)"
            R"("pen":{"doubleTap":{"button":"right","d":1e+16,"type":"click"},)"
            R"("eraserEnd":{"text":"\t\u0001/é","type":"text"},"followSystem":false,"p":[],)"
            R"("undoCancelledStrokes":true},"preset":"paint","schema":1,"theme":"dark",)"
            R"("updatedAt":"2024-05-01T10:00:00.5+02:00","zz":{"a":2,"b":1}})");
  EXPECT_EQ(to_value(profile), value);

  // A whole step is an integer in the value form too.
  profile.fallbacks->rotate_step_degrees = 15.0;
  EXPECT_EQ(to_value(*profile.fallbacks).as_object().at("rotateStepDegrees"),
            json::Value::unsigned_integer(15));
}

TEST(Profile, ValueForm_KeptMemberNamedLikeKnownOne_WinsExceptShortcutHosts) {
  Profile profile = minimal_profile();
  profile.extra = R"({"name":"kept"})";
  EXPECT_EQ(to_value(profile).as_object().at("name"), json::Value("kept"));
  // The text writes both: the strict reader never makes such an `extra`.
  std::string both = encode_profile(minimal_profile());
  both.pop_back();
  both += R"(,"name":"kept"})";
  EXPECT_EQ(encode_profile(profile), both);

  Shortcut shortcut;
  shortcut.key.character = "a";
  shortcut.extra = R"({"hosts":"kept","modifiers":"kept"})";
  shortcut.hosts = HostShortcuts{};
  const json::Object object = to_value(shortcut).as_object();
  EXPECT_EQ(object.at("hosts"), json::Value(json::Object{}));
  EXPECT_EQ(object.at("modifiers"), json::Value("kept"));
}

TEST(Profile, PresetFile_ValueFormHasProfilesAndSkipped) {
  const PresetFile file{{minimal_profile()}, {"entry 1: missing field `appKey`"}};
  EXPECT_EQ(json::to_compact_text(to_value(file)),
            R"({"profiles":[{"appKey":"com.example.paint","groups":[],"name":"Paint",)"
            R"("schema":1,"updatedAt":"2024-05-01T10:00:00Z"}],)"
            R"("skipped":["entry 1: missing field `appKey`"]})");
}

TEST(Profile, IssueAndKeySpecConstructors_ValueForms) {
  EXPECT_EQ(json::to_compact_text(to_value(ProfileIssue{"groups[0].keys[2].action", "bad", true})),
            R"({"message":"bad","path":"groups[0].keys[2].action","unknownValue":true})");

  Shortcut shortcut;
  shortcut.key = key_spec_with_char("z");
  EXPECT_EQ(json::to_compact_text(to_value(shortcut)), R"({"key":{"char":"z"},"modifiers":0})");
  shortcut.key = key_spec_with_char_and_hid("z", 0x1D);
  EXPECT_EQ(json::to_compact_text(to_value(shortcut)),
            R"({"key":{"char":"z","hid":29},"modifiers":0})");
}

TEST(Profile, DecodeProfile_ParserFailureIsInvalidJsonReaderFailureInvalidProfile) {
  struct Case {
    std::string_view text;
    StreamInputError::Kind kind;
    std::string_view error;
  };
  const Case cases[] = {
      {"", StreamInputError::Kind::InvalidJson,
       "invalid JSON: EOF while parsing a value at line 1 column 0"},
      {"{", StreamInputError::Kind::InvalidJson,
       "invalid JSON: EOF while parsing an object at line 1 column 1"},
      {R"({"schema":1} x)", StreamInputError::Kind::InvalidJson,
       "invalid JSON: trailing characters at line 1 column 14"},
      {"[]", StreamInputError::Kind::InvalidProfile,
       "invalid profile: invalid type: sequence, expected struct Profile"},
      {R"({"schema":1})", StreamInputError::Kind::InvalidProfile,
       "invalid profile: missing field `appKey`"},
      {R"({"schema":1,"appKey":"a","name":"n","updatedAt":"u","groups":[{"keys":[{}]}]})",
       StreamInputError::Kind::InvalidProfile, "invalid profile: missing field `action`"},
  };
  for (const Case& c : cases) {
    auto profile = decode_profile(c.text);
    ASSERT_FALSE(profile) << c.text;
    EXPECT_EQ(profile.error().kind(), c.kind) << c.text;
    EXPECT_EQ(profile.error().text(), c.error) << c.text;
  }
  // The schema rule belongs to validation.
  EXPECT_EQ(decode(R"({"schema":7,"appKey":"","name":"","updatedAt":"","groups":[]})").schema, 7u);
}

TEST(Profile, NormalizeAppKey_TrimsReducesWindowsPathsAndLowercases) {
  struct Case {
    std::string_view key;
    std::string_view normalized;
  };
  const Case cases[] = {
      {"  Com.Example.Paint \t", "com.example.paint"},
      {"*", "*"},
      {"", ""},
      {" \u3000\u00a0\n", ""},
      {R"(C:\Program Files\Krita\KRITA.EXE)", "krita.exe"},
      {"C:/Program Files/Krita/Krita.EXE", "krita.exe"},
      {R"(C:\tools/bin\x/App.exe)", "app.exe"},
      {R"(C:/tools\bin/Paint.Exe)", "paint.exe"},
      {"/usr/bin/Krita", "/usr/bin/krita"},
      {"org.kde/Krita", "org.kde/krita"},
      {R"(C:\Apps\)", ""},
      {R"(C:\Apps\ Paint.exe )", "paint.exe"},
      {"\u00c9DITEUR", "\u00e9diteur"},
      {"\u0130stanbul", "i\u0307stanbul"},
      {"\u03a3", "\u03c3"},
      {"\xff"
       "ABC",
       "\xff"
       "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_app_key(c.key), c.normalized) << c.key;
  }
}

TEST(Profile, ShortcutForHost_UsesTheHostsEntryAndDropsHosts) {
  Shortcut shortcut;
  shortcut.key.character = "z";
  shortcut.modifiers = 9;
  shortcut.extra = R"({"note":1})";
  shortcut.hosts = HostShortcuts{};
  shortcut.hosts->windows = HostShortcut{};
  shortcut.hosts->windows->key.character = "y";
  shortcut.hosts->windows->modifiers = 8;
  shortcut.hosts->windows->extra = R"({"w":1})";

  const Shortcut mac = shortcut.for_host(modifiers::HostOs::Mac);
  EXPECT_EQ(mac.key, shortcut.key);
  EXPECT_EQ(mac.modifiers, 9);
  EXPECT_EQ(mac.extra, shortcut.extra);
  EXPECT_FALSE(mac.hosts);

  const Shortcut windows = shortcut.for_host(modifiers::HostOs::Windows);
  EXPECT_EQ(windows.key.character, "y");
  EXPECT_EQ(windows.modifiers, 8);
  EXPECT_EQ(windows.extra, shortcut.extra);  // the entry's own kept members stay behind
  EXPECT_FALSE(windows.hosts);

  shortcut.hosts = HostShortcuts{};  // an empty "hosts" changes nothing
  EXPECT_EQ(shortcut.for_host(modifiers::HostOs::Windows), mac);
}

}  // namespace
}  // namespace qel::profile
