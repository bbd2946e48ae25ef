// App keys and matching, validation, defaults and per-host shortcuts of profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "profile/stamp.hpp"
#include "qel/profile.hpp"

namespace qel::profile {
namespace {

using modifiers::HostOs;

Profile decode(std::string_view text) {
  auto profile = decode_profile(text);
  EXPECT_TRUE(profile) << (profile ? "" : profile.error().text());
  return profile ? std::move(*profile) : Profile{};
}

Profile with_keys(std::string app_key, std::vector<std::string> aliases = {},
                  std::string updated_at = "2024-05-01T10:00:00Z") {
  Profile profile;
  profile.app_key = std::move(app_key);
  if (!aliases.empty())
    profile.aliases = std::move(aliases);
  profile.name = "P";
  profile.updated_at = std::move(updated_at);
  return profile;
}

TEST(AppKeys, NormalizeTrimsEveryUnicodeWhiteSpaceAndNothingElse) {
  struct Case {
    std::string_view key;
    std::string_view normalized;
  };
  const Case cases[] = {
      // White_Space: NEL, ogham space mark, figure space, line and paragraph separators.
      {"\u0085\u1680Krita\u2007\u2028\u2029", "krita"},
      {"\u205f\u3000\x0b\x0c a \r\n", "a"},
      // Not White_Space: zero-width space, the Mongolian vowel separator, the word joiner.
      {"\u200bA\u180e\u2060", "\u200ba\u180e\u2060"},
      // Blanks inside a Windows path's file name part are trimmed again.
      {"C:\\Program Files\\\u3000Rebelle 8.EXE", "rebelle 8.exe"},
      {"D:/x/\u00a0Photo.exe\u00a0", "photo.exe"},
      // ".exe" is compared without regard to ASCII case only.
      {"apps/Tool.\u0395XE", "apps/tool.\u03b5xe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalize_app_key(c.key), c.normalized) << c.key;
}

TEST(AppKeys, KeysAndNormalizedKeys) {
  const Profile profile =
      with_keys(" Org.Krita ", {"org.krita", "", "KRITA.exe", "  ", "krita.exe"});
  EXPECT_EQ(profile_keys(profile), (std::vector<std::string_view>{" Org.Krita ", "org.krita", "",
                                                                  "KRITA.exe", "  ", "krita.exe"}));
  EXPECT_EQ(normalized_keys(profile), (std::vector<std::string>{"org.krita", "krita.exe"}));
  EXPECT_TRUE(normalized_keys(with_keys("  ")).empty());
}

TEST(AppKeys, AppliesTo) {
  const Profile paint = with_keys("Com.Example.Paint", {"Paint.exe"});
  const Profile every_other = with_keys(" * ", {"com.example.paint"});
  struct Case {
    const Profile* profile;
    std::string_view key;
    bool applies;
  };
  const Case cases[] = {
      {&paint, "com.example.paint", true},
      {&paint, "  COM.EXAMPLE.PAINT\t", true},
      {&paint, "PAINT.EXE", true},
      {&paint, R"(C:\Tools\Paint.exe)", true},
      {&paint, "com.example", false},
      {&paint, "", false},
      {&paint, "   ", false},
      {&paint, R"(C:\Tools\)", false},
      {&every_other, "*", true},
      {&every_other, " * ", true},
      // Its alias is an ordinary key: only the store's resolution makes "*" cover others.
      {&every_other, "com.example.paint", true},
      {&every_other, "com.other", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(profile_applies_to(*c.profile, c.key), c.applies)
        << c.profile->app_key << " " << c.key;

  // A profile with an empty app key applies to nothing, not even the empty key.
  EXPECT_FALSE(profile_applies_to(with_keys(""), ""));
}

TEST(AppKeys, EveryOtherAppIsTheTrimmedAppKeyOnly) {
  EXPECT_TRUE(is_every_other_app(with_keys("*")));
  EXPECT_TRUE(is_every_other_app(with_keys("\u3000*\n")));
  EXPECT_FALSE(is_every_other_app(with_keys("**")));
  EXPECT_FALSE(is_every_other_app(with_keys("com.a", {"*"})));
}

TEST(AppKeys, Overlap) {
  struct Case {
    Profile a;
    Profile b;
    bool overlap;
  };
  const Case cases[] = {
      {with_keys("com.a", {"shared.exe"}), with_keys("com.b", {"SHARED.EXE"}), true},
      {with_keys("com.a"), with_keys(" COM.A ", {}), true},
      {with_keys("com.a"), with_keys("com.b", {"c:\\x\\com.a"}), true},
      {with_keys("com.a"), with_keys("com.b"), false},
      {with_keys("*"), with_keys(" * "), true},
      // "*" overlaps "*" only, whatever either side's aliases say.
      {with_keys("*", {"com.a"}), with_keys("com.a"), false},
      {with_keys("com.a", {"*"}), with_keys("*"), false},
      {with_keys("com.a", {"*"}), with_keys("com.b", {"*"}), true},
      // Empty keys claim nothing.
      {with_keys(""), with_keys(""), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profiles_overlap(c.a, c.b), c.overlap) << c.a.app_key << " / " << c.b.app_key;
    EXPECT_EQ(profiles_overlap(c.b, c.a), c.overlap) << c.b.app_key << " / " << c.a.app_key;
  }
}

TEST(AppKeys, NewerThanWithUnreadableStamps) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool a_newer;
  };
  const Case cases[] = {
      {"2024-05-01T10:00:00.001Z", "2024-05-01T10:00:00Z", true},
      {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00.001Z", false},
      // The same moment with other offsets or fractions: neither is newer.
      {"2024-05-01T10:00:00+02:00", "2024-05-01T08:00:00Z", false},
      {"2024-05-01T08:00:00Z", "2024-05-01T10:00:00+02:00", false},
      {"2024-05-01T08:00:00.500000000Z", "2024-05-01t08:00:00.5z", false},
      // An unreadable stamp never wins and loses to every readable one.
      {"yesterday", "2024-05-01T08:00:00Z", false},
      {"2024-05-01T08:00:00Z", "yesterday", true},
      {"0000-01-01T00:00:00Z", "", true},
      {"yesterday", "tomorrow", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    const Profile a = with_keys("com.a", {}, std::string(c.a));
    const Profile b = with_keys("com.a", {}, std::string(c.b));
    EXPECT_EQ(profile_is_newer(a, b), c.a_newer) << c.a << " vs " << c.b;
  }
  EXPECT_FALSE(updated_instant(with_keys("a", {}, "2024-02-30T00:00:00Z")));
  EXPECT_EQ(updated_instant(with_keys("a", {}, "1970-01-01T00:00:01Z")), time::kNanosPerSecond);
}

// ---------------------------------------------------------------------------------------------
// Validation

struct Issue {
  std::string_view path;
  std::string_view message;
  bool unknown_value;
};

void expect_issues(const Profile& profile, std::vector<Issue> expected) {
  const std::vector<ProfileIssue> issues = profile_issues(profile);
  ASSERT_EQ(issues.size(), expected.size()) << encode_profile(profile);
  for (std::size_t i = 0; i < issues.size(); ++i) {
    EXPECT_EQ(issues[i].path, expected[i].path) << i;
    EXPECT_EQ(issues[i].message, expected[i].message) << i;
    EXPECT_EQ(issues[i].unknown_value, expected[i].unknown_value) << i;
  }
}

std::string with_action(std::string_view action) {
  return R"({"schema":1,"appKey":"com.a","name":"A","updatedAt":"2024-05-01T10:00:00Z",)"
         R"("groups":[{"id":"g","name":"G","keys":[{"id":"k","name":"K","action":)" +
         std::string(action) + "}]}]}";
}

TEST(Validation, HeaderIssuesInOrder) {
  Profile profile = with_keys(" \u3000", {}, "lunch\ttime");
  profile.schema = 2;
  expect_issues(profile,
                {{"schema", "schema 2 is not 1", false},
                 {"appKey", "appKey is empty", false},
                 {"updatedAt", R"(updatedAt "lunch\ttime" is not an RFC 3339 date-time)", false}});
}

TEST(Validation, EveryActionIssueWithItsPathAndText) {
  constexpr std::string_view kAt = "groups[0].keys[0].action";
  struct Case {
    std::string_view action;
    std::vector<Issue> issues;
  };
  const Case cases[] = {
      {R"({"type":""})", {{kAt, "action without type", false}}},
      {R"({"type":"shortcut"})", {{kAt, "shortcut action without shortcut", false}}},
      {R"({"type":"text"})", {{kAt, "text action without text", false}}},
      {R"({"type":"text","text":""})", {}},
      {R"({"type":"click"})", {{kAt, "click action without button", false}}},
      {R"({"type":"click","button":"Left"})", {{kAt, R"(unknown button "Left")", true}}},
      {R"({"type":"hold"})", {{kAt, "hold action without modifiers or shortcut", false}}},
      {R"({"type":"hold","modifiers":24})", {}},
      {R"({"type":"hold","modifiers":32})",
       {{"groups[0].keys[0].action.modifiers", "modifiers 32 out of range 0...31", false}}},
      {R"({"type":"qel"})", {{kAt, "qel action without qel", false}}},
      {R"({"type":"qel","qel":"teleport"})", {{kAt, R"(unknown qel action "teleport")", true}}},
      {R"({"type":"none","text":"x","button":"right"})", {}},
      {R"({"type":"none","button":"side"})", {{kAt, R"(unknown button "side")", true}}},
      {R"({"type":"Shortcut"})", {{kAt, R"(unknown action type "Shortcut")", true}}},
      // Everything an action can carry, in the order it is checked.
      {R"({"type":"warp","button":"b\u0301","qel":"q","modifiers":40,)"
       R"("shortcut":{"key":{},"modifiers":255}})",
       {{"groups[0].keys[0].action.shortcut.key",
         "groups[0].keys[0].action.shortcut.key: key has neither char, named nor hid", false},
        {"groups[0].keys[0].action.shortcut.modifiers", "modifiers 255 out of range 0...31", false},
        {"groups[0].keys[0].action.modifiers", "modifiers 40 out of range 0...31", false},
        {kAt, R"(unknown button "b\u{301}")", true},
        {kAt, R"(unknown qel action "q")", true},
        {kAt, R"(unknown action type "warp")", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    expect_issues(decode(with_action(c.action)), c.issues);
  }
}

TEST(Validation, ShortcutKeysAndHostEntries) {
  struct Case {
    std::string_view shortcut;
    std::vector<Issue> issues;
  };
  const Case cases[] = {
      {R"({"key":{"char":"z"},"modifiers":31})", {}},
      {R"({"key":{"hid":4},"modifiers":0})", {}},
      {R"({"key":{"char":"","named":"","hid":4},"modifiers":0})", {}},
      {R"({"key":{"char":"a","named":"tab"},"modifiers":0})",
       {{"groups[0].keys[0].action.shortcut.key",
         "groups[0].keys[0].action.shortcut.key: key has both char and named", false}}},
      {R"({"key":{"char":"abc"},"modifiers":0})",
       {{"groups[0].keys[0].action.shortcut.key",
         R"(groups[0].keys[0].action.shortcut.key: key char "abc" is longer than one character)",
         false}}},
      {R"({"key":{"named":"hyper"},"modifiers":0})",
       {{"groups[0].keys[0].action.shortcut.key",
         R"(groups[0].keys[0].action.shortcut.key: unknown named key "hyper")", true}}},
      {R"({"key":{"char":"z"},"modifiers":0,"hosts":{}})", {}},
      {R"({"key":{"char":"z"},"modifiers":0,"hosts":{"windows":{"key":{"named":"f25"},)"
       R"("modifiers":32},"mac":{"key":{},"modifiers":31}}})",
       {{"groups[0].keys[0].action.shortcut.hosts.mac.key",
         "groups[0].keys[0].action.shortcut.hosts.mac.key: key has neither char, named nor hid",
         false},
        {"groups[0].keys[0].action.shortcut.hosts.windows.key",
         R"(groups[0].keys[0].action.shortcut.hosts.windows.key: unknown named key "f25")", true},
        {"groups[0].keys[0].action.shortcut.hosts.windows.modifiers",
         "modifiers 32 out of range 0...31", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcut);
    expect_issues(
        decode(with_action(R"({"type":"shortcut","shortcut":)" + std::string(c.shortcut) + "}")),
        c.issues);
  }
}

TEST(Validation, GesturesPenFallbacksAndColoursInDocumentOrder) {
  const Profile profile = decode(
      R"({"schema":1,"appKey":"com.a","name":"A","updatedAt":"2024-05-01T10:00:00Z",)"
      R"("groups":[{"id":"g","name":"G","keys":[)"
      R"({"id":"k0","name":"K","color":"red","action":{"type":"none"}},)"
      R"({"id":"k1","name":"K","color":"Red","action":{"type":"none"}}]},)"
      R"({"id":"h","name":"H","keys":[{"id":"k","name":"K","color":"teal","action":{"type":"x"}}]}],)"
      R"("gestures":{"twoFinger":"zoom","delivery":"Shortcuts","pan":"drag","viewZoomLocked":true,)"
      R"("fingerPen3":{"type":"click"},"tap2":{"type":"qel","qel":"undo"},"tap4":{"type":"text"}},)"
      R"("pen":{"eraserEnd":{"type":"hold"},"doubleTap":{"type":"shortcut"}},)"
      R"("fallbacks":{"redo":{"key":{"char":"z"},"modifiers":64},"zoomIn":{"key":{},"modifiers":8},)"
      R"("rotateStepDegrees":-1,"zoomStep":0}})");
  expect_issues(profile, {{"groups[0].keys[1]", R"(unknown color "Red")", true},
                          {"groups[1].keys[0]", R"(unknown color "teal")", true},
                          {"groups[1].keys[0].action", R"(unknown action type "x")", true},
                          {"gestures.twoFinger", R"(unknown twoFinger mode "zoom")", true},
                          {"gestures.delivery", R"(unknown delivery "Shortcuts")", true},
                          {"gestures.pan", R"(unknown pan "drag")", true},
                          {"gestures.tap4", "text action without text", false},
                          {"gestures.fingerPen3", "click action without button", false},
                          {"pen.doubleTap", "shortcut action without shortcut", false},
                          {"pen.eraserEnd", "hold action without modifiers or shortcut", false},
                          {"fallbacks.zoomIn.key",
                           "fallbacks.zoomIn.key: key has neither char, named nor hid", false},
                          {"fallbacks.redo.modifiers", "modifiers 64 out of range 0...31", false}});
}

TEST(Validation, StrictAndLenient) {
  struct Case {
    std::string_view action;
    std::optional<std::string_view> lenient_error;  // none: passes
    std::optional<std::string_view> strict_error;
  };
  const Case cases[] = {
      {R"({"type":"none"})", std::nullopt, std::nullopt},
      // Only unknown values: kept by a host, refused by strict validation.
      {R"({"type":"shortcut","shortcut":{"key":{"named":"hyper"},"modifiers":0}})", std::nullopt,
       R"(groups[0].keys[0].action.shortcut.key: groups[0].keys[0].action.shortcut.key: unknown named key "hyper")"},
      // The first issue is an unknown value, the second an error: lenient names the error.
      {R"({"type":"click","button":"side","modifiers":99})",
       "groups[0].keys[0].action.modifiers: modifiers 99 out of range 0...31",
       "groups[0].keys[0].action.modifiers: modifiers 99 out of range 0...31"},
      {R"({"type":"wave","qel":"q"})", std::nullopt,
       R"(groups[0].keys[0].action: unknown qel action "q")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const Profile profile = decode(with_action(c.action));
    const auto lenient = validate_profile(profile, false);
    const auto strict = validate_profile(profile, true);
    if (c.lenient_error) {
      ASSERT_FALSE(lenient);
      EXPECT_EQ(lenient.error(), StreamInputError::invalid_profile(std::string(*c.lenient_error)));
    } else {
      EXPECT_TRUE(lenient) << lenient.error().text();
    }
    if (c.strict_error) {
      ASSERT_FALSE(strict);
      EXPECT_EQ(strict.error().text(), "invalid profile: " + std::string(*c.strict_error));
    } else {
      EXPECT_TRUE(strict) << strict.error().text();
    }
  }
}

TEST(Validation, ColourAndTypeUnknownStrictFailsWithTheColour) {
  const Profile profile =
      decode(R"({"schema":1,"appKey":"com.a","name":"A","updatedAt":"2024-05-01T10:00:00Z",)"
             R"("groups":[{"id":"g","name":"G","keys":[{"id":"k","name":"K","color":"Teal",)"
             R"("action":{"type":"sparkle"}}]}]})");
  EXPECT_TRUE(validate_profile(profile, false));
  ASSERT_FALSE(validate_profile(profile, true));
  EXPECT_EQ(validate_profile(profile, true).error().detail(),
            R"(groups[0].keys[0]: unknown color "Teal")");
}

// ---------------------------------------------------------------------------------------------
// Defaults

TEST(Defaults, AbsentUnknownAndNonFiniteValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::string_view name;
    Profile profile;
    ProfileDefaults expected;
  };
  auto with = [](auto change) {
    Profile profile = with_keys("com.a");
    profile.gestures.emplace();
    profile.pen.emplace();
    profile.fallbacks.emplace();
    change(profile);
    return profile;
  };
  const ProfileDefaults base;
  auto expect = [&](auto change) {
    ProfileDefaults d = base;
    change(d);
    return d;
  };
  const Case cases[] = {
      {"no records", with_keys("com.a"), base},
      {"empty records", with([](Profile&) {}), base},
      {"known names", with([](Profile& p) {
         p.gestures->delivery = "shortcuts";
         p.gestures->pan = "spaceDrag";
         p.gestures->two_finger = "zoomView";
       }),
       expect([](ProfileDefaults& d) {
         d.delivery = "shortcuts";
         d.pan = "spaceDrag";
         d.two_finger = "zoomView";
       })},
      {"scroll and middleDrag", with([](Profile& p) {
         p.gestures->delivery = "scroll";
         p.gestures->pan = "middleDrag";
         p.gestures->two_finger = "sendToApp";
       }),
       expect([](ProfileDefaults& d) {
         d.delivery = "scroll";
         d.pan = "middleDrag";
       })},
      {"unknown names", with([](Profile& p) {
         p.gestures->delivery = "Shortcuts";
         p.gestures->pan = "warp";
         p.gestures->two_finger = "ZoomView";
       }),
       base},
      {"explicit switches", with([](Profile& p) {
         p.gestures->view_zoom_locked = true;
         p.pen->follow_system = false;
         p.pen->undo_cancelled_strokes = false;
         p.pen->barrel_roll_rotates_brush = false;
         p.pen->buttons_while_hovering = false;
       }),
       expect([](ProfileDefaults& d) {
         d.view_zoom_locked = true;
         d.follow_system = false;
         d.undo_cancelled_strokes = false;
         d.barrel_roll_rotates_brush = false;
         d.buttons_while_hovering = false;
       })},
      {"explicit defaults", with([](Profile& p) {
         p.gestures->view_zoom_locked = false;
         p.pen->follow_system = true;
       }),
       base},
      {"steps kept", with([&](Profile& p) {
         p.fallbacks->rotate_step_degrees = 7.5;
         p.fallbacks->zoom_step = tiny;
       }),
       expect([&](ProfileDefaults& d) {
         d.rotate_step_degrees = 7.5;
         d.zoom_step = tiny;
       })},
      {"zero and negative zero", with([](Profile& p) {
         p.fallbacks->rotate_step_degrees = 0.0;
         p.fallbacks->zoom_step = -0.0;
       }),
       base},
      {"negative and NaN", with([&](Profile& p) {
         p.fallbacks->rotate_step_degrees = -5.0;
         p.fallbacks->zoom_step = nan;
       }),
       base},
      {"infinities", with([&](Profile& p) {
         p.fallbacks->rotate_step_degrees = inf;
         p.fallbacks->zoom_step = -inf;
       }),
       base},
  };
  for (const Case& c : cases)
    EXPECT_EQ(profile_defaults(c.profile), c.expected) << c.name;
  EXPECT_EQ(base.delivery, "native");
  EXPECT_EQ(base.pan, "scroll");
  EXPECT_EQ(base.two_finger, "sendToApp");
  EXPECT_EQ(base.rotate_step_degrees, 15.0);
  EXPECT_EQ(base.zoom_step, 0.25);
}

TEST(Defaults, ValueFormWritesStepsAsFloats) {
  ProfileDefaults defaults;
  defaults.zoom_step = 0.1;
  EXPECT_EQ(
      json::to_compact_text(to_value(defaults)),
      R"({"barrelRollRotatesBrush":true,"buttonsWhileHovering":true,"delivery":"native",)"
      R"("followSystem":true,"pan":"scroll","rotateStepDegrees":15.0,"twoFinger":"sendToApp",)"
      R"("undoCancelledStrokes":true,"viewZoomLocked":false,"zoomStep":0.1})");
}

// ---------------------------------------------------------------------------------------------
// Shortcuts per host

Shortcut shortcut_of(std::string_view text) {
  auto read = json::decode_strict<&read_shortcut>(text);
  EXPECT_TRUE(read) << text;
  return read ? std::move(*read) : Shortcut{};
}

std::string text_of(const Shortcut& shortcut) {
  json::Writer writer;
  write_json(writer, shortcut);
  return std::move(writer).text();
}

TEST(ShortcutsPerHost, ViewsAndEdits) {
  const Shortcut edit_to_q = shortcut_of(
      R"({"key":{"char":"q","hid":20,"k":1},"modifiers":12,"e":true,"hosts":{"mac":{"key":{"char":"x"},"modifiers":1}}})");
  struct Case {
    std::string_view shortcut;
    std::string_view mac_view;
    std::string_view windows_view;
    std::string_view after_mac_edit;
    std::string_view after_windows_edit;
    bool overrides;
  };
  const Case cases[] = {
      // No hosts: both hosts see the shared key; editing for the Mac changes it for Windows too.
      {R"({"key":{"char":"z"},"modifiers":8,"n":1})", R"({"key":{"char":"z"},"modifiers":8,"n":1})",
       R"({"key":{"char":"z"},"modifiers":8,"n":1})",
       R"({"key":{"char":"q","hid":20,"k":1},"modifiers":12,"n":1})",
       R"({"key":{"char":"q","hid":20,"k":1},"modifiers":12,"n":1})", false},
      // Only a Windows entry: the Mac edit changes the shared key and leaves Windows alone.
      {R"({"key":{"char":"r"},"modifiers":11,"n":1,"hosts":{"windows":{"key":{"char":"r"},"modifiers":13,"w":2}}})",
       R"({"key":{"char":"r"},"modifiers":11,"n":1})",
       R"({"key":{"char":"r"},"modifiers":13,"n":1})",
       R"({"key":{"char":"q","hid":20,"k":1},"modifiers":12,"n":1,"hosts":{"windows":{"key":{"char":"r"},"modifiers":13,"w":2}}})",
       R"({"key":{"char":"r"},"modifiers":11,"n":1,"hosts":{"windows":{"key":{"char":"q","hid":20,"k":1},"modifiers":12,"w":2}}})",
       true},
      // A Mac entry: the Mac edit changes only it; the shared key that Windows uses stays.
      {R"({"key":{"char":"+"},"modifiers":8,"hosts":{"mac":{"key":{"char":"="},"modifiers":8,"m":3}}})",
       R"({"key":{"char":"="},"modifiers":8})", R"({"key":{"char":"+"},"modifiers":8})",
       R"({"key":{"char":"+"},"modifiers":8,"hosts":{"mac":{"key":{"char":"q","hid":20,"k":1},"modifiers":12,"m":3}}})",
       R"({"key":{"char":"q","hid":20,"k":1},"modifiers":12,"hosts":{"mac":{"key":{"char":"="},"modifiers":8,"m":3}}})",
       true},
      // An empty hosts object overrides nothing and is kept.
      {R"({"key":{"char":"z"},"modifiers":8,"hosts":{}})", R"({"key":{"char":"z"},"modifiers":8})",
       R"({"key":{"char":"z"},"modifiers":8})",
       R"({"key":{"char":"q","hid":20,"k":1},"modifiers":12,"hosts":{}})",
       R"({"key":{"char":"q","hid":20,"k":1},"modifiers":12,"hosts":{}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcut);
    const Shortcut shortcut = shortcut_of(c.shortcut);
    EXPECT_EQ(text_of(shortcut_for_host(shortcut, HostOs::Mac)), c.mac_view);
    EXPECT_EQ(text_of(shortcut_for_host(shortcut, HostOs::Windows)), c.windows_view);
    const Shortcut mac_edited = shortcut_with_host_edit(shortcut, edit_to_q, HostOs::Mac);
    const Shortcut windows_edited = shortcut_with_host_edit(shortcut, edit_to_q, HostOs::Windows);
    EXPECT_EQ(text_of(mac_edited), c.after_mac_edit);
    EXPECT_EQ(text_of(windows_edited), c.after_windows_edit);
    EXPECT_EQ(shortcut_has_host_overrides(shortcut), c.overrides);
    // What one host's edit did is what that host now sees; the other host's view is unchanged.
    EXPECT_EQ(mac_edited.for_host(HostOs::Mac).key, edit_to_q.key);
    EXPECT_EQ(mac_edited.for_host(HostOs::Mac).modifiers, 12);
    if (c.overrides) {
      EXPECT_EQ(mac_edited.for_host(HostOs::Windows), shortcut.for_host(HostOs::Windows));
      EXPECT_EQ(windows_edited.for_host(HostOs::Mac), shortcut.for_host(HostOs::Mac));
    }
  }
}

TEST(ShortcutsPerHost, NamedShortcut) {
  EXPECT_EQ(text_of(named_shortcut(keys::NamedKey::KeypadPlus, 8)),
            R"({"key":{"named":"keypadPlus"},"modifiers":8})");
}

}  // namespace
}  // namespace qel::profile
