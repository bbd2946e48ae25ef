#include "qel/constants.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qel/typing.hpp"

namespace qel {
namespace {

using constants::Constant;

struct Row {
  std::string_view name;
  std::string_view json_key;
  std::variant<std::string_view, std::uint16_t> value;
  std::variant<std::string_view, std::uint16_t> from_operation;
};

// The table as the protocol fixes it, each value also read through its own operation.
const Row kExpected[] = {
    {"capability_host_aware_keys", "capabilityHostAwareKeys", "hostAwareKeys",
     constants::capability_host_aware_keys()},
    {"capability_text_input", "capabilityTextInput", "textInput",
     constants::capability_text_input()},
    {"capability_key_shortcut", "capabilityKeyShortcut", "keyShortcut",
     constants::capability_key_shortcut()},
    {"capability_layout_info", "capabilityLayoutInfo", "layoutInfo",
     constants::capability_layout_info()},
    {"capability_two_finger", "capabilityTwoFinger", "twoFinger",
     constants::capability_two_finger()},
    {"capability_pen_v2", "capabilityPenV2", "penV2", constants::capability_pen_v2()},
    {"capability_profiles", "capabilityProfiles", "profiles", constants::capability_profiles()},
    {"capability_notice_codes", "capabilityNoticeCodes", "noticeCodes",
     constants::capability_notice_codes()},
    {"capability_host_stats", "capabilityHostStats", "hostStats",
     constants::capability_host_stats()},
    {"capability_open_setup", "capabilityOpenSetup", "openSetup",
     constants::capability_open_setup()},
    {"notice_accessibility_missing", "noticeAccessibilityMissing",
     "permission.accessibility.missing", constants::notice_accessibility_missing()},
    {"notice_screen_recording_missing", "noticeScreenRecordingMissing",
     "permission.screenRecording.missing", constants::notice_screen_recording_missing()},
    {"notice_needs_relaunch", "noticeNeedsRelaunch", "permission.needsRelaunch",
     constants::notice_needs_relaunch()},
    {"notice_capture_window_closed", "noticeCaptureWindowClosed", "capture.windowClosed",
     constants::notice_capture_window_closed()},
    {"notice_capture_fell_back", "noticeCaptureFellBack", "capture.fellBack",
     constants::notice_capture_fell_back()},
    {"notice_capture_failed", "noticeCaptureFailed", "capture.failed",
     constants::notice_capture_failed()},
    {"notice_key_unavailable", "noticeKeyUnavailable", "key.unavailable",
     constants::notice_key_unavailable()},
    {"notice_gesture_fallback", "noticeGestureFallback", "gesture.fallback",
     constants::notice_gesture_fallback()},
    {"notice_display_asleep", "noticeDisplayAsleep", "display.asleep",
     constants::notice_display_asleep()},
    {"notice_computer_locked", "noticeComputerLocked", "computer.locked",
     constants::notice_computer_locked()},
    {"notice_local_network_missing", "noticeLocalNetworkMissing", "permission.localNetwork.missing",
     constants::notice_local_network_missing()},
    {"hid_left_control", "hidLeftControl", std::uint16_t{0xE0}, constants::hid_left_control()},
    {"hid_left_shift", "hidLeftShift", std::uint16_t{0xE1}, constants::hid_left_shift()},
    {"hid_left_option", "hidLeftOption", std::uint16_t{0xE2}, constants::hid_left_option()},
    {"hid_left_command", "hidLeftCommand", std::uint16_t{0xE3}, constants::hid_left_command()},
    {"hid_right_control", "hidRightControl", std::uint16_t{0xE4}, constants::hid_right_control()},
    {"hid_right_shift", "hidRightShift", std::uint16_t{0xE5}, constants::hid_right_shift()},
    {"hid_right_option", "hidRightOption", std::uint16_t{0xE6}, constants::hid_right_option()},
    {"hid_right_command", "hidRightCommand", std::uint16_t{0xE7}, constants::hid_right_command()},
    {"preset_updated_at", "presetUpdatedAt", "2000-01-01T00:00:00Z",
     constants::preset_updated_at()},
    {"migrated_updated_at", "migratedUpdatedAt", "2000-01-02T00:00:00Z",
     constants::migrated_updated_at()},
    {"every_other_app_key", "everyOtherAppKey", "*", constants::every_other_app_key()},
};

TEST(Constants, Table_HoldsEveryConstantInOrderWithItsOperationsValue) {
  const auto table = constants::constants();
  ASSERT_EQ(table.size(), std::size(kExpected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Row& row = kExpected[i];
    EXPECT_EQ(table[i].name, row.name) << i;
    EXPECT_EQ(table[i].value, row.value) << row.name;
    EXPECT_EQ(row.from_operation, row.value) << row.name;
    EXPECT_EQ(constants::camel_case(row.name), row.json_key) << row.name;
  }
  EXPECT_EQ(table.front().name, "capability_host_aware_keys");
  EXPECT_EQ(table.back().name, "every_other_app_key");
  EXPECT_EQ(input_model_version(), 1u);
}

TEST(Constants, JsonForm_HasEveryKeySortedWithNumbersForUsages) {
  const json::Value value = constants::constants_to_value();
  ASSERT_EQ(value.kind(), json::Value::Kind::Object);
  const json::Object& object = value.as_object();
  ASSERT_EQ(object.size(), 32u);
  for (const Row& row : kExpected) {
    const auto member = object.find(row.json_key);
    ASSERT_NE(member, object.end()) << row.json_key;
    const json::Value expected =
        std::holds_alternative<std::uint16_t>(row.value)
            ? json::Value::unsigned_integer(std::get<std::uint16_t>(row.value))
            : json::Value(std::get<std::string_view>(row.value));
    EXPECT_EQ(member->second, expected) << row.json_key;
  }
  EXPECT_EQ(object.begin()->first, "capabilityHostAwareKeys");
  EXPECT_EQ(object.rbegin()->first, "presetUpdatedAt");
  EXPECT_EQ(object.at("hidLeftCommand"), json::Value::unsigned_integer(227));

  const std::string text = constants::encode_constants();
  EXPECT_TRUE(text.starts_with(
      R"({"capabilityHostAwareKeys":"hostAwareKeys","capabilityHostStats":"hostStats",)"))
      << text;
  EXPECT_NE(text.find(R"("hidLeftCommand":227,"hidLeftControl":224,)"), std::string::npos);
  EXPECT_TRUE(text.ends_with(R"("presetUpdatedAt":"2000-01-01T00:00:00Z"})")) << text;
  EXPECT_EQ(json::parse_value(text), value);
}

TEST(WireLists, CapabilityNamesAndNoticeCodes_MatchTheTableInOrder) {
  const std::vector<std::string_view> names(wire::capability_names().begin(),
                                            wire::capability_names().end());
  EXPECT_EQ(names, (std::vector<std::string_view>{"hostAwareKeys", "textInput", "keyShortcut",
                                                  "layoutInfo", "twoFinger", "penV2", "profiles",
                                                  "noticeCodes", "hostStats", "openSetup"}));
  const std::vector<std::string_view> codes(wire::notice_codes().begin(),
                                            wire::notice_codes().end());
  EXPECT_EQ(codes.size(), 11u);
  EXPECT_EQ(codes.front(), "permission.accessibility.missing");
  EXPECT_EQ(codes.back(), "permission.localNetwork.missing");
  // The lists and the table are two views of the same words.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(constants::constants()[i].value, (Constant{"", names[i]}.value)) << names[i];
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(constants::constants()[10 + i].value, (Constant{"", codes[i]}.value)) << codes[i];
  }
}

TEST(HostCapabilities, NameLists_SetOnlyTheFlagsNamedExactly) {
  using typing::HostCapabilities;
  struct Case {
    std::vector<std::string> names;
    HostCapabilities expected;
  };
  HostCapabilities pen_and_profiles;
  pen_and_profiles.pen_v2 = true;
  pen_and_profiles.profiles = true;
  const Case cases[] = {
      {{}, {}},
      {{"penV2", "profiles"}, pen_and_profiles},
      {{"profiles", "penV2", "profiles", "penV2"}, pen_and_profiles},
      {{"PenV2", "penv2", "PENV2", " penV2", "penV2 ", "penV2\n", std::string("penV2\0", 6),
        "pen_v2", "capabilityPenV2", "pen", "V2", ""},
       {}},
      {{"openSetup"}, {}},
      {{"penV3", "hostAwareKeys2", "unknown", "textinput"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(typing::host_capabilities(c.names), c.expected) << ::testing::PrintToString(c.names);
  }
}

TEST(HostCapabilities, EachName_SetsItsOwnFlag) {
  bool typing::HostCapabilities::*const flags[] = {
      &typing::HostCapabilities::host_aware_keys, &typing::HostCapabilities::text_input,
      &typing::HostCapabilities::key_shortcut,    &typing::HostCapabilities::layout_info,
      &typing::HostCapabilities::two_finger,      &typing::HostCapabilities::pen_v2,
      &typing::HostCapabilities::profiles,        &typing::HostCapabilities::notice_codes,
      &typing::HostCapabilities::host_stats,
  };
  for (std::size_t i = 0; i < std::size(flags); ++i) {
    const std::vector<std::string> names = {std::string(wire::capability_names()[i])};
    typing::HostCapabilities expected;
    expected.*flags[i] = true;
    EXPECT_EQ(typing::host_capabilities(names), expected) << names[0];
  }
}

TEST(HostCapabilities, All_SetsEveryFlagAndMatchesTheAdvertisedList) {
  const typing::HostCapabilities all = typing::HostCapabilities::all();
  EXPECT_EQ(all, (typing::HostCapabilities{true, true, true, true, true, true, true, true, true}));
  const std::vector<std::string> advertised(wire::capability_names().begin(),
                                            wire::capability_names().end());
  EXPECT_EQ(typing::host_capabilities(advertised), all);
}

TEST(CamelCase, SnakeCaseTexts_BecomeLowerCamelCase) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"hid_right_command", "hidRightCommand"},
      {"capability_pen_v2", "capabilityPenV2"},
      {"a__b", "aB"},
      {"_ab", "Ab"},
      {"ab_", "ab"},
      {"", ""},
      {"___", ""},
      {"already", "already"},
      {"Mixed_Case", "MixedCase"},
      {"a_1b", "a1b"},
      {"a_.b", "a.b"},
      // Full upper-case mapping, beyond ASCII and beyond one character.
      {"x_\u00E9", "x\u00C9"},              // e acute
      {"\u00E9_a", "\u00E9A"},              // only after an underscore
      {"a_\u00DF", "aSS"},                  // sharp s
      {"a_\u0149", "a\u02BCN"},             // n preceded by apostrophe
      {"a_\u01C6", "a\u01C4"},              // dz with caron: upper, not title case
      {"a_\uFB03x", "aFFIx"},               // ffi ligature
      {"a_\u0390", "a\u0399\u0308\u0301"},  // iota with dialytika and tonos
      {"a_\U00010428", "a\U00010400"},      // Deseret, outside the BMP
      {"a_\u65E5\u672C", "a\u65E5\u672C"},  // no case
      // Bytes that are not UTF-8 have no upper-case form and pass through.
      {"a_\xFF_b",
       "a\xFF"
       "B"},
      {"_\xC3", "\xC3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(constants::camel_case(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace qel
