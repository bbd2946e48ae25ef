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
  EXPECT_EQ(detail(SetupItem::localNetwork, status),
            "To find your tablet over Wi-Fi. The Avahi daemon announces Qelhost.");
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
            "For the pen, keyboard shortcuts and gestures. The X server doesn't offer the XTEST "
            "extension.");
  EXPECT_EQ(detail(SetupItem::screenRecording, other),
            "To show your screen on the tablet. The X server lets Qelhost capture it.");
}

TEST(PermissionModel, EachItemSaysWhatDecidesItOnThisComputer) {
  EXPECT_EQ(title(SetupItem::accessibility), "Pen and Keyboard Input");
  EXPECT_EQ(title(SetupItem::screenRecording), "Screen Capture");
  EXPECT_EQ(title(SetupItem::localNetwork), "Local Network");
  const SetupStatus missing{PS::notGranted, PS::notGranted, LN::denied};
  SetupFacts wayland;
  wayland.session = platform::DisplaySession::wayland;
  EXPECT_EQ(detail(SetupItem::accessibility, missing, wayland),
            "For the pen, keyboard shortcuts and gestures. This is a Wayland session: Qelhost can "
            "only reach X11 programs there, which is not supported.");
  EXPECT_EQ(detail(SetupItem::screenRecording, missing, wayland),
            "To show your screen on the tablet. This is a Wayland session: Qelhost can't capture "
            "it there.");
  SetupFacts noDaemon;
  noDaemon.discoveryDaemon = false;
  EXPECT_EQ(detail(SetupItem::localNetwork, missing, noDaemon),
            "To find your tablet over Wi-Fi. The Avahi daemon isn't running, so tablets can't find "
            "Qelhost: a tablet can still connect over USB.");
  noDaemon.ports = ports::ListeningPorts{40123, 47810};
  EXPECT_EQ(portsLine(noDaemon),
            "Tablets connect over the network on port 40123 and over the USB cable on port 47810.");
  noDaemon.ports = ports::ListeningPorts{40123, 0};
  EXPECT_EQ(portsLine(noDaemon),
            "Tablets connect over the network on port 40123 and over the USB cable on not "
            "listening.");
  EXPECT_EQ(portsLine({}), "") << "unknown without a server";
}

TEST(PermissionModel, RemediesAreWhatAPersonCanDoHere) {
  using platform::PenTabletState;
  const SetupStatus ready{PS::granted, PS::granted, LN::granted};
  SetupFacts working;
  working.penTablet = {PenTabletState::active, {}};
  for (auto item : kAllSetupItems)
    EXPECT_TRUE(remedies(item, ready, working).empty()) << rawValue(item);
  EXPECT_TRUE(penDone(working));
  EXPECT_TRUE(penDone({})) << "a platform whose sink carries the pen itself needs no device";

  // No uinput module and no Avahi daemon: the README's commands and the package and its service.
  const SetupStatus denied{PS::granted, PS::granted, LN::denied};
  SetupFacts bare;
  bare.penTablet = {PenTabletState::moduleMissing, {}};
  bare.discoveryDaemon = false;
  EXPECT_FALSE(penDone(bare));
  EXPECT_EQ(remedies(SetupItem::accessibility, denied, bare),
            (std::vector<SetupRemedy>{
                {"Load the module now and at every start with these commands, then reopen "
                 "Qelhost:",
                 "sudo modprobe uinput\necho uinput | sudo tee /etc/modules-load.d/uinput.conf"}}));
  EXPECT_EQ(remedies(SetupItem::localNetwork, denied, bare),
            (std::vector<SetupRemedy>{
                {"Install and start the Avahi daemon (the avahi-daemon package and its service), "
                 "then wait a few seconds:",
                 "sudo apt install avahi-daemon\nsudo systemctl enable --now avahi-daemon"}}));
  bare.penTablet = {PenTabletState::noPermission, "Permission denied"};
  const auto udev = remedies(SetupItem::accessibility, denied, bare);
  ASSERT_EQ(udev.size(), 1u);
  EXPECT_EQ(
      udev[0].commands,
      "echo 'KERNEL==\"uinput\", SUBSYSTEM==\"misc\", TAG+=\"uaccess\", "
      "OPTIONS+=\"static_node=uinput\"' | sudo tee /etc/udev/rules.d/70-qelhost-uinput.rules");
  // The pen's device turned off, or one the X server would not take: nothing to run.
  bare.penTablet = {PenTabletState::turnedOff, {}};
  EXPECT_TRUE(remedies(SetupItem::accessibility, denied, bare).empty());
  bare.penTablet = {PenTabletState::notTaken, {}};
  EXPECT_TRUE(remedies(SetupItem::accessibility, denied, bare).empty());

  // A Wayland session: both items say to log in to an X11 session, with nothing to copy.
  const SetupStatus missing{PS::notGranted, PS::notGranted, LN::granted};
  SetupFacts wayland = working;
  wayland.session = platform::DisplaySession::wayland;
  for (auto item : {SetupItem::accessibility, SetupItem::screenRecording}) {
    const auto list = remedies(item, missing, wayland);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0].text.find("X11 (Xorg) session"), std::string::npos);
    EXPECT_EQ(list[0].commands, "");
  }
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
