#include "ui/PermissionModel.hpp"

#include <gtest/gtest.h>

namespace qel::host::ui {
namespace {

using PS = PermissionState;
using LN = LocalNetworkState;

std::vector<std::string> codes(const SetupStatus& status) {
  std::vector<std::string> out;
  for (const auto& notice : status.notices()) {
    EXPECT_TRUE(notice.params.empty());
    out.push_back(notice.code);
  }
  return out;
}

TEST(PermissionModel, RawValuesRoundTripAndAreCaseSensitive) {
  for (auto state : {PS::granted, PS::notGranted, PS::stale, PS::needsRelaunch})
    EXPECT_EQ(ports::permissionStateFrom(rawValue(state)), state);
  for (auto state : {LN::checking, LN::granted, LN::denied})
    EXPECT_EQ(ports::localNetworkStateFrom(rawValue(state)), state);
  for (auto item : kAllSetupItems)
    EXPECT_EQ(setupItemFrom(rawValue(item)), item);
  EXPECT_EQ(rawValue(PS::needsRelaunch), "needsRelaunch");
  EXPECT_EQ(rawValue(SetupItem::screenRecording), "screenRecording");
  EXPECT_EQ(ports::permissionStateFrom("Granted"), std::nullopt);
  EXPECT_EQ(ports::permissionStateFrom(""), std::nullopt);
  EXPECT_EQ(ports::localNetworkStateFrom("Denied"), std::nullopt);
  EXPECT_EQ(setupItemFrom("screen"), std::nullopt);
}

TEST(PermissionModel, MissingItemsAndNoticesFollowTheStates) {
  struct Case {
    SetupStatus status;
    std::vector<SetupItem> missing;
    std::vector<std::string> notices;
  };
  using SI = SetupItem;
  const Case cases[] = {
      {{PS::granted, PS::granted, LN::checking}, {}, {}},
      {{PS::granted, PS::granted, LN::granted}, {}, {}},
      {{PS::stale, PS::needsRelaunch, LN::denied},
       {SI::accessibility, SI::screenRecording, SI::localNetwork},
       {"permission.needsRelaunch", "permission.accessibility.missing"}},
      {{PS::needsRelaunch, PS::notGranted, LN::checking},
       {SI::accessibility, SI::screenRecording},
       {"permission.needsRelaunch", "permission.screenRecording.missing"}},
      {{PS::notGranted, PS::stale, LN::granted},
       {SI::accessibility, SI::screenRecording},
       {"permission.accessibility.missing", "permission.screenRecording.missing"}},
      {{PS::granted, PS::granted, LN::denied}, {SI::localNetwork}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.status.accessibility)) + "/" +
                 std::string(rawValue(c.status.screenRecording)) + "/" +
                 std::string(rawValue(c.status.localNetwork)));
    EXPECT_EQ(c.status.missing(), c.missing);
    EXPECT_EQ(codes(c.status), c.notices);
  }
}

TEST(PermissionModel, TheLocalNetworkHasNoItemStateWhileChecking) {
  SetupStatus status{PS::stale, PS::needsRelaunch, LN::checking};
  EXPECT_EQ(status.state(SetupItem::accessibility), PS::stale);
  EXPECT_EQ(status.state(SetupItem::screenRecording), PS::needsRelaunch);
  EXPECT_EQ(status.state(SetupItem::localNetwork), std::nullopt);
  EXPECT_EQ(detail(SetupItem::localNetwork, status),
            "To find your tablet over Wi-Fi. Checking\u2026");
  status.localNetwork = LN::granted;
  EXPECT_EQ(status.state(SetupItem::localNetwork), PS::granted);
  EXPECT_EQ(detail(SetupItem::localNetwork, status), "To find your tablet over Wi-Fi. Allowed.");
  status.localNetwork = LN::denied;
  EXPECT_EQ(status.state(SetupItem::localNetwork), PS::notGranted);
  EXPECT_EQ(detail(SetupItem::localNetwork, status),
            "To find your tablet over Wi-Fi. Not allowed: a tablet can still connect over USB.");
}

TEST(PermissionModel, DetailTextsFollowTheItemState) {
  const SetupStatus status{PS::needsRelaunch, PS::stale, LN::checking};
  EXPECT_EQ(detail(SetupItem::accessibility, status),
            "For the pen, keyboard shortcuts and gestures. Allowed: quit and reopen Qelhost to "
            "start using it.");
  EXPECT_EQ(detail(SetupItem::screenRecording, status),
            "To show your screen on the tablet. Switched on for an earlier Qelhost, not this one: "
            "Repair clears the old entry and asks again.");
  const SetupStatus other{PS::notGranted, PS::granted, LN::checking};
  EXPECT_EQ(detail(SetupItem::accessibility, other),
            "For the pen, keyboard shortcuts and gestures. Not allowed yet.");
  EXPECT_EQ(detail(SetupItem::screenRecording, other),
            "To show your screen on the tablet. Allowed.");
}

TEST(PermissionModel, PaneNamesAndAddresses) {
  EXPECT_EQ(title(SetupItem::accessibility), "Accessibility");
  EXPECT_EQ(title(SetupItem::accessibility, PaneNames::renamed), "Device Control and Data Access");
  EXPECT_EQ(title(SetupItem::screenRecording, PaneNames::renamed),
            "Screen & System Audio Recording");
  EXPECT_EQ(panePath(SetupItem::accessibility),
            "System Settings \u203A Privacy & Security \u203A Accessibility");
  EXPECT_EQ(panePath(SetupItem::accessibility, PaneNames::renamed),
            "System Settings \u203A Privacy & Security \u203A Device Control and Data Access");
  EXPECT_EQ(instruction(SetupItem::screenRecording),
            "Drag Qelhost into the list, then switch it on");
  EXPECT_EQ(instruction(SetupItem::localNetwork), "Switch Qelhost on in the list");
  EXPECT_EQ(settingsURL(SetupItem::accessibility),
            "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_"
            "Accessibility");
  EXPECT_EQ(settingsURL(SetupItem::screenRecording),
            "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_"
            "ScreenCapture");
  EXPECT_EQ(settingsURL(SetupItem::localNetwork),
            "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension");
}

TEST(PermissionModel, TheProbeLineReadsBack) {
  for (bool a : {false, true})
    for (bool s : {false, true}) {
      const FreshPermissionProbe probe{a, s};
      EXPECT_EQ(parseProbeOutput(probe.text() + "\n"), probe);
    }
  EXPECT_EQ((FreshPermissionProbe{false, true}).text(), "accessibility=false screen=true");
}

TEST(PermissionModel, ProbeOutputParsing) {
  using P = FreshPermissionProbe;
  const std::pair<std::string_view, std::optional<P>> cases[] = {
      {"screen=true accessibility=false\n", P{false, true}},
      {"\taccessibility=true\r\n  screen=false  ", P{true, false}},
      {"accessibility=true", std::nullopt},
      {"accessibility=TRUE screen=true", std::nullopt},
      {"accessibility=true accessibility=false screen=true", P{true, true}},
      {"accessibility=True accessibility=false screen=true", P{false, true}},
      {"=true accessibility=false screen=true", P{false, true}},
      {"accessibility= screen=true", std::nullopt},
      {"accessibility==true screen=true", std::nullopt},
      {"accessibility=true=x screen=true", std::nullopt},
      {"accessibility = true screen=true", std::nullopt},
      {"other=true accessibility=true screen=true extra", P{true, true}},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parseProbeOutput(text), expected) << text;
}

}  // namespace
}  // namespace qel::host::ui
