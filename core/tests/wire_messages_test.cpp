#include "qel/wire_messages.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qel::wire {
namespace {

using Kind = StreamInputError::Kind;

template <class T>
T ok(Expected<T> decoded, std::string_view text = {}) {
  EXPECT_TRUE(decoded) << text << ": " << (decoded ? "" : decoded.error().text());
  return decoded ? std::move(*decoded) : T{};
}

// The failure of a decoder as its variant and text; "no failure" when it decodes.
template <class T>
std::pair<Kind, std::string> failure(const Expected<T>& decoded) {
  if (decoded)
    return {Kind::InvalidArguments, "no failure"};
  return {decoded.error().kind(), decoded.error().text()};
}

constexpr std::string_view kProfileText =
    R"({"schema":1,"appKey":"com.example.paint","name":"Paint","updatedAt":"2024-05-01T10:00:00Z",)"
    R"("groups":[],"gestures":{"tap2":{"type":"qel","qel":"undo","hint":1}},"x":2.0})";
constexpr std::string_view kOtherProfileText =
    R"({"schema":1,"appKey":"*","name":"Everything","updatedAt":"2000-01-01T00:00:00Z",)"
    R"("groups":[]})";

profile::Profile sample_profile(std::string_view text = kProfileText) {
  auto profile = profile::decode_profile(text);
  EXPECT_TRUE(profile);
  return profile ? std::move(*profile) : profile::Profile{};
}

TEST(ServerNotice, DecodeEncode_ParamsAnyValueAsText) {
  const ServerNotice plain = ok(decode_notice(R"({"code":"capture.failed"})"));
  EXPECT_EQ(plain.code, "capture.failed");
  EXPECT_TRUE(plain.params.empty());
  EXPECT_EQ(encode_notice(plain), R"({"code":"capture.failed","params":{}})");

  const ServerNotice mixed =
      ok(decode_notice(R"({"code":"x","params":{"n":3,"ok":true,"v":null,"s":"text","l":[1,"a"],)"
                       R"("o":{"b":1,"a":2},"f":2.0}})"));
  const std::map<std::string, std::string, std::less<>> expected{
      {"n", "3"},    {"ok", "true"},      {"v", "null"},
      {"s", "text"}, {"l", R"([1,"a"])"}, {"o", R"({"a":2,"b":1})"},
      {"f", "2.0"}};
  EXPECT_EQ(mixed.params, expected);

  for (std::string_view params : {R"("abc")", "5", "[1]", "null", "true"}) {
    const std::string text = R"({"code":"c","since":12,"params":)" + std::string(params) + "}";
    EXPECT_TRUE(ok(decode_notice(text), text).params.empty()) << text;
  }

  const ServerNotice made = ServerNotice::make("key.unavailable", {{"key", "f13"}, {"key", "f14"}});
  EXPECT_EQ(made.params.size(), 1u);
  EXPECT_EQ(made.params.at("key"), "f14");
  EXPECT_EQ(encode_notice(made), R"({"code":"key.unavailable","params":{"key":"f14"}})");
  EXPECT_EQ(json::to_compact_text(to_value(made)),
            R"({"code":"key.unavailable","params":{"key":"f14"}})");
}

TEST(ServerNotice, DecodeFailures) {
  struct Case {
    std::string_view text;
    Kind kind;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"params":{}})", Kind::InvalidMessage, "invalid message: missing field `code`"},
      {R"({"code":5})", Kind::InvalidMessage,
       "invalid message: invalid type: integer `5`, expected a string"},
      {"[]", Kind::InvalidMessage, "invalid message: invalid type: sequence, expected an object"},
      {"7", Kind::InvalidMessage, "invalid message: invalid type: a number, expected an object"},
      {"[", Kind::InvalidJson, "invalid JSON: EOF while parsing a list at line 1 column 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(decode_notice(c.text)), std::make_pair(c.kind, std::string(c.error)))
        << c.text;
  }
}

TEST(ServerNotices, DecodeList_KeepsReadableNoticesOnly) {
  const auto notices = ok(decode_server_notices(
      R"([{"code":"a"},{"params":{}},5,{"code":1},{"code":"b","params":[]}])"));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], ServerNotice::make("a", {}));
  EXPECT_EQ(notices[1], ServerNotice::make("b", {}));

  for (std::string_view text : {"{}", "\"x\"", "null", "[]", " 4 "}) {
    EXPECT_TRUE(ok(decode_server_notices(text), text).empty()) << text;
  }
  // Not JSON is the only failure, and it is InvalidJson.
  EXPECT_EQ(
      failure(decode_server_notices("[")),
      std::make_pair(Kind::InvalidJson,
                     std::string("invalid JSON: EOF while parsing a list at line 1 column 1")));
  EXPECT_EQ(failure(decode_server_notices("")).first, Kind::InvalidJson);

  EXPECT_EQ(encode_server_notices({}), "[]");
  EXPECT_EQ(encode_server_notices(notices),
            R"([{"code":"a","params":{}},{"code":"b","params":{}}])");
  EXPECT_EQ(json::to_compact_text(to_value(notices)),
            R"([{"code":"a","params":{}},{"code":"b","params":{}}])");
}

TEST(SourceInfo, DecodeEncode) {
  const SourceInfo window = ok(decode_source(R"({"kind":"window","name":null,"id":4})"));
  EXPECT_EQ(window, (SourceInfo{"window", std::nullopt}));
  EXPECT_EQ(encode_source(window), R"({"kind":"window"})");

  const SourceInfo named = ok(decode_source(R"({"name":"Editor","kind":"hologram"})"));
  EXPECT_EQ(named, (SourceInfo{"hologram", "Editor"}));
  EXPECT_EQ(encode_source(named), R"({"kind":"hologram","name":"Editor"})");
  EXPECT_EQ(json::to_compact_text(to_value(named)), R"({"kind":"hologram","name":"Editor"})");

  EXPECT_EQ(
      failure(decode_source(R"({"name":"Editor"})")),
      std::make_pair(Kind::InvalidMessage, std::string("invalid message: missing field `kind`")));
  EXPECT_EQ(failure(decode_source(R"({"kind":"app","name":3})")).first, Kind::InvalidMessage);
  EXPECT_EQ(ok(decode_source(R"({"kind":"a","kind":"b"})")).kind, "b");
}

TEST(FrontApp, DefaultsAndOptionalMembers) {
  const FrontAppMessage empty = ok(decode_front_app("{}"));
  EXPECT_EQ(empty, FrontAppMessage{});
  EXPECT_EQ(encode_front_app(empty), R"({"bundleID":"","name":""})");

  const FrontAppMessage nulls =
      ok(decode_front_app(R"({"bundleID":"b1","iconPNG":null,"appKey":null,"pid":7})"));
  EXPECT_EQ(nulls, (FrontAppMessage{"b1", "", std::nullopt, std::nullopt}));

  const FrontAppMessage full{"org.kde.krita", "Krita", "iVBORw0KGgo=", "org.kde.krita"};
  EXPECT_EQ(encode_front_app(full),
            R"({"bundleID":"org.kde.krita","name":"Krita","iconPNG":"iVBORw0KGgo=",)"
            R"("appKey":"org.kde.krita"})");
  EXPECT_EQ(ok(decode_front_app(encode_front_app(full))), full);
  EXPECT_EQ(json::to_compact_text(to_value(full)),
            R"({"appKey":"org.kde.krita","bundleID":"org.kde.krita","iconPNG":"iVBORw0KGgo=",)"
            R"("name":"Krita"})");

  EXPECT_EQ(failure(decode_front_app(R"({"bundleID":null})")),
            std::make_pair(Kind::InvalidMessage,
                           std::string("invalid message: invalid type: null, expected a string")));
  EXPECT_EQ(failure(decode_front_app("[]")).first, Kind::InvalidMessage);
  EXPECT_EQ(failure(decode_front_app("{")).first, Kind::InvalidJson);
}

TEST(AppList, EntriesReadAllOrNothing) {
  EXPECT_TRUE(ok(decode_app_list("{}")).apps.empty());
  EXPECT_EQ(encode_app_list(AppListMessage{}), R"({"apps":[]})");

  const AppListMessage two = ok(decode_app_list(R"({"apps":[{"name":"A"},{}]})"));
  ASSERT_EQ(two.apps.size(), 2u);
  EXPECT_EQ(two.apps[0].name, "A");
  EXPECT_EQ(encode_app_list(two),
            R"({"apps":[{"bundleID":"","name":"A"},{"bundleID":"","name":""}]})");
  EXPECT_EQ(json::to_compact_text(to_value(two)),
            R"({"apps":[{"bundleID":"","name":"A"},{"bundleID":"","name":""}]})");

  EXPECT_EQ(
      failure(decode_app_list(R"({"apps":[{"name":"A"},5]})")),
      std::make_pair(Kind::InvalidMessage,
                     std::string("invalid message: invalid type: a number, expected an object")));
  EXPECT_EQ(
      failure(decode_app_list(R"({"apps":null})")),
      std::make_pair(Kind::InvalidMessage,
                     std::string("invalid message: invalid type: null, expected a sequence")));
  EXPECT_EQ(failure(decode_app_list(R"({"apps":{}})")).first, Kind::InvalidMessage);
}

TEST(LayoutInfo, NameFallsBackToIdAndLabelsDropBadEntries) {
  const LayoutInfoMessage bare = ok(decode_layout_info(R"({"id":"L1","variant":"mac"})"));
  EXPECT_EQ(bare.name, "L1");
  EXPECT_TRUE(bare.labels.empty());
  EXPECT_EQ(ok(decode_layout_info(R"({"id":"L1","name":""})")).name, "L1");
  EXPECT_EQ(encode_layout_info(bare), R"({"id":"L1","name":"L1","labels":{}})");

  const LayoutInfoMessage french = ok(decode_layout_info(
      R"({"id":"com.apple.keylayout.French","name":"French","short":"AZERTY","locale":"fr-FR",)"
      R"("labels":{"4":["q","Q"],"5":"w","6":[1],"7":[],"x":["e"],"8":["a",null]}})"));
  const std::map<std::string, std::vector<std::string>, std::less<>> labels{
      {"4", {"q", "Q"}}, {"7", {}}, {"x", {"e"}}};
  EXPECT_EQ(french.labels, labels);
  EXPECT_EQ(encode_layout_info(french),
            R"({"id":"com.apple.keylayout.French","name":"French","short":"AZERTY",)"
            R"("locale":"fr-FR","labels":{"4":["q","Q"],"7":[],"x":["e"]}})");
  EXPECT_EQ(ok(decode_layout_info(encode_layout_info(french))), french);
  EXPECT_EQ(json::to_compact_text(to_value(french)),
            R"({"id":"com.apple.keylayout.French","labels":{"4":["q","Q"],"7":[],"x":["e"]},)"
            R"("locale":"fr-FR","name":"French","short":"AZERTY"})");

  // The encoder writes the name as the record holds it.
  EXPECT_EQ(encode_layout_info(LayoutInfoMessage{"L2", "", std::nullopt, std::nullopt, {}}),
            R"({"id":"L2","name":"","labels":{}})");

  for (std::string_view labels_text : {"[]", "\"q\"", "null", "4"}) {
    const std::string text = R"({"id":"L1","labels":)" + std::string(labels_text) + "}";
    EXPECT_TRUE(ok(decode_layout_info(text), text).labels.empty()) << text;
  }
  EXPECT_EQ(
      failure(decode_layout_info(R"({"name":"French"})")),
      std::make_pair(Kind::InvalidMessage, std::string("invalid message: missing field `id`")));
  EXPECT_EQ(failure(decode_layout_info(R"({"id":"L1","name":null})")).first, Kind::InvalidMessage);
}

TEST(HostStats, DefaultsNumberRulesAndFailures) {
  const HostStatsMessage empty = ok(decode_host_stats("{}"));
  EXPECT_EQ(empty, HostStatsMessage{});
  EXPECT_EQ(encode_host_stats(empty), R"({"encoder":"","fps":0,"dropped":0})");

  const HostStatsMessage full{"hardware", std::nullopt, 12.5, 59.94, "wifi", 3};
  EXPECT_EQ(
      encode_host_stats(full),
      R"({"encoder":"hardware","captureToSendMs":12.5,"fps":59.94,"link":"wifi","dropped":3})");
  EXPECT_EQ(ok(decode_host_stats(encode_host_stats(full))), full);
  EXPECT_EQ(
      json::to_compact_text(to_value(full)),
      R"({"captureToSendMs":12.5,"dropped":3,"encoder":"hardware","fps":59.94,"link":"wifi"})");

  HostStatsMessage whole{"software", "H.264 (libx264)", 4.0, 60.0, std::nullopt, 0};
  EXPECT_EQ(encode_host_stats(whole),
            R"j({"encoder":"software","encoderName":"H.264 (libx264)","captureToSendMs":4,)j"
            R"("fps":60,"dropped":0})");
  whole.fps = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(encode_host_stats(whole),
            R"j({"encoder":"software","encoderName":"H.264 (libx264)","captureToSendMs":4,)j"
            R"("fps":null,"dropped":0})");

  EXPECT_EQ(ok(decode_host_stats(R"({"fps":60})")).fps, 60.0);
  EXPECT_FALSE(ok(decode_host_stats(R"({"captureToSendMs":null})")).capture_to_send_ms);
  EXPECT_EQ(ok(decode_host_stats(R"({"captureToSendMs":7})")).capture_to_send_ms, 7.0);

  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"dropped":-1})", "invalid message: invalid value: integer `-1`, expected u64"},
      {R"({"dropped":1.5})", "invalid message: invalid type: floating point `1.5`, expected u64"},
      {R"({"fps":"60"})", "invalid message: invalid type: string \"60\", expected f64"},
      {R"({"fps":null})", "invalid message: invalid type: null, expected f64"},
      {R"({"encoder":1})", "invalid message: invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(decode_host_stats(c.text)),
              std::make_pair(Kind::InvalidMessage, std::string(c.error)))
        << c.text;
  }
}

TEST(ProfilesSnapshot, EmptyBodiesAndDroppedProfiles) {
  for (std::string_view text : {"", " \n\t\r ", "\u2028\u3000", "{}"}) {
    const ProfilesSnapshotMessage empty = ok(decode_profiles_snapshot(text), text);
    EXPECT_EQ(empty, ProfilesSnapshotMessage{}) << text;
    EXPECT_TRUE(is_profiles_snapshot_request(text)) << text;
  }

  const std::string body = R"({"schema":1,"revision":9,"profiles":[)" + std::string(kProfileText) +
                           R"(,{"appKey":5},3,)" + std::string(kOtherProfileText) + "]}";
  const ProfilesSnapshotMessage snapshot = ok(decode_profiles_snapshot(body));
  EXPECT_EQ(snapshot.revision, 9u);
  ASSERT_EQ(snapshot.profiles.size(), 2u);
  EXPECT_EQ(snapshot.profiles[0], sample_profile());
  EXPECT_EQ(snapshot.profiles[1].app_key, "*");
  EXPECT_FALSE(is_profiles_snapshot_request(body));

  EXPECT_EQ(encode_profiles_snapshot(snapshot), R"({"schema":1,"revision":9,"profiles":[)" +
                                                    std::string(kProfileText) + "," +
                                                    std::string(kOtherProfileText) + "]}");
  EXPECT_EQ(encode_profiles_snapshot(ProfilesSnapshotMessage{}),
            R"({"schema":1,"revision":0,"profiles":[]})");
  EXPECT_EQ(json::to_compact_text(to_value(ProfilesSnapshotMessage{})),
            R"({"profiles":[],"revision":0,"schema":1})");

  EXPECT_EQ(ok(decode_profiles_snapshot(R"({"schema":2})")).schema, 2u);
  EXPECT_TRUE(is_profiles_snapshot_request(R"({"revision":7})"));
  EXPECT_TRUE(is_profiles_snapshot_request(R"({"profiles":[{},7]})"));
  for (std::string_view text : {"[]", "null", R"({"profiles":7})", "{", "x"}) {
    EXPECT_FALSE(is_profiles_snapshot_request(text)) << text;
  }

  struct Case {
    std::string_view text;
    Kind kind;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"profiles":{}})", Kind::InvalidMessage,
       "invalid message: invalid type: map, expected a sequence"},
      {R"({"profiles":null})", Kind::InvalidMessage,
       "invalid message: invalid type: null, expected a sequence"},
      {R"({"schema":-1})", Kind::InvalidMessage,
       "invalid message: invalid value: integer `-1`, expected u32"},
      {R"({"revision":"1"})", Kind::InvalidMessage,
       "invalid message: invalid type: string \"1\", expected u64"},
      {"[]", Kind::InvalidMessage, "invalid message: invalid type: sequence, expected an object"},
      {"{", Kind::InvalidJson, "invalid JSON: EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(decode_profiles_snapshot(c.text)),
              std::make_pair(c.kind, std::string(c.error)))
        << c.text;
  }
}

TEST(ProfilesSnapshot, DecodeStrictSnapshot_ReportsJsonErrors) {
  auto snapshot = json::decode_strict<&json::read_described<SnapshotRepr>>("");
  ASSERT_FALSE(snapshot);
  EXPECT_EQ(snapshot.error().kind, json::JsonError::Kind::Syntax);
  EXPECT_EQ(snapshot.error().text(), "EOF while parsing a value at line 1 column 0");

  auto bad = json::decode_strict<&json::read_described<SnapshotRepr>>(R"({"profiles":{}})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), json::data_failure("invalid type: map, expected a sequence"));
}

TEST(ProfileUpsert, ReadsTheProfileStrictlyWithoutValidating) {
  const std::string body = R"({"profile":)" + std::string(kProfileText) + R"(,"origin":"tablet"})";
  const ProfileUpsertMessage upsert = ok(decode_profile_upsert(body));
  EXPECT_EQ(upsert.profile, sample_profile());
  EXPECT_EQ(encode_profile_upsert(upsert), R"({"profile":)" + std::string(kProfileText) + "}");
  EXPECT_EQ(to_value(upsert).as_object().at("profile"), profile::to_value(sample_profile()));
  // A schema this version refuses still reads here.
  EXPECT_TRUE(decode_profile_upsert(
      R"({"profile":{"schema":9,"appKey":"","name":"","updatedAt":"soon","groups":[]}})"));

  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"{}", "invalid message: missing field `profile`"},
      {R"({"profile":null})", "invalid message: invalid type: null, expected struct Profile"},
      {R"({"profile":{"schema":1}})", "invalid message: missing field `appKey`"},
      {"null", "invalid message: invalid type: null, expected an object"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(decode_profile_upsert(c.text)),
              std::make_pair(Kind::InvalidMessage, std::string(c.error)))
        << c.text;
  }
}

TEST(ProfileDelete, AppKeyRequiredAndKeptAsSent) {
  const ProfileDeleteMessage deleted = ok(decode_profile_delete(R"({"appKey":" Com.Example "})"));
  EXPECT_EQ(deleted.app_key, " Com.Example ");
  EXPECT_EQ(encode_profile_delete(deleted), R"({"appKey":" Com.Example "})");
  EXPECT_EQ(json::to_compact_text(to_value(deleted)), R"({"appKey":" Com.Example "})");
  EXPECT_EQ(
      failure(decode_profile_delete("{}")),
      std::make_pair(Kind::InvalidMessage, std::string("invalid message: missing field `appKey`")));
  EXPECT_EQ(failure(decode_profile_delete(R"({"appKey":null})")).first, Kind::InvalidMessage);
}

TEST(ProfileChanged, ExactlyOneOfProfileOrDeleted) {
  const ProfileChangedMessage deleted =
      ok(decode_profile_changed(R"({"revision":3,"deleted":"*"})"));
  EXPECT_EQ(deleted, (ProfileChangedMessage{3, std::nullopt, "*"}));
  EXPECT_EQ(ok(decode_profile_changed(R"({"revision":3,"profile":null,"deleted":"*"})")), deleted);
  EXPECT_EQ(encode_profile_changed(deleted), R"({"revision":3,"deleted":"*"})");

  const std::string stored = R"({"revision":4,"profile":)" + std::string(kProfileText) + "}";
  const ProfileChangedMessage changed = ok(decode_profile_changed(stored));
  EXPECT_EQ(changed.profile, sample_profile());
  EXPECT_EQ(encode_profile_changed(changed), stored);
  EXPECT_EQ(ok(decode_profile_changed(R"({"deleted":null,"revision":4,"profile":)" +
                                      std::string(kProfileText) + "}")),
            changed);

  const std::string both =
      R"({"revision":3,"deleted":"*","profile":)" + std::string(kProfileText) + "}";
  struct Case {
    std::string text;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"revision":3})",
       "invalid message: profileChanged needs exactly one of profile or deleted"},
      {both, "invalid message: profileChanged needs exactly one of profile or deleted"},
      {R"({"deleted":"*"})", "invalid message: missing field `revision`"},
      {R"({"revision":-3,"deleted":"*"})",
       "invalid message: invalid value: integer `-3`, expected u64"},
      {R"({"revision":3,"profile":[]})",
       "invalid message: invalid type: sequence, expected struct Profile"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(decode_profile_changed(c.text)),
              std::make_pair(Kind::InvalidMessage, std::string(c.error)))
        << c.text;
  }

  // The encoder writes what the record holds.
  EXPECT_EQ(encode_profile_changed(ProfileChangedMessage{3, std::nullopt, std::nullopt}),
            R"({"revision":3})");
  const ProfileChangedMessage two{5, sample_profile(kOtherProfileText), "x"};
  EXPECT_EQ(encode_profile_changed(two),
            R"({"revision":5,"profile":)" + std::string(kOtherProfileText) + R"(,"deleted":"x"})");
  EXPECT_EQ(json::to_compact_text(to_value(deleted)), R"({"deleted":"*","revision":3})");
  EXPECT_EQ(json::to_compact_text(to_value(ProfileChangedMessage{3, {}, {}})), R"({"revision":3})");
}

TEST(OpenSetup, AnyObjectAccepted) {
  EXPECT_TRUE(decode_open_setup("{}"));
  EXPECT_TRUE(decode_open_setup(R"({"path":"/tmp"})"));
  EXPECT_EQ(
      failure(decode_open_setup("[]")),
      std::make_pair(Kind::InvalidMessage,
                     std::string("invalid message: invalid type: sequence, expected an object")));
  EXPECT_EQ(failure(decode_open_setup("null")).first, Kind::InvalidMessage);
  EXPECT_EQ(failure(decode_open_setup("")),
            std::make_pair(Kind::InvalidJson, std::string("invalid JSON: EOF while parsing a value "
                                                          "at line 1 column 0")));
  EXPECT_EQ(encode_open_setup(OpenSetupMessage{}), "{}");
  EXPECT_EQ(json::to_compact_text(to_value(OpenSetupMessage{})), "{}");
}

}  // namespace
}  // namespace qel::wire
