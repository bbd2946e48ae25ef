/*
 * Checks the plain functions that turn permission states and setup facts into what the setup
 * window shows. They cover the raw names of the enums and their parsing, the missing items and the
 * notice codes, and each item's title, detail, remedies and ports line. They also cover the
 * one-line output of the fresh permission probe and its parser. SetupStatus takes the
 * accessibility, screen-recording and local-network states in that order. SetupFacts adds the
 * display session, the discovery daemon, the listening ports and the pen device, and a
 * default-built SetupFacts reads as an X11 session. Nothing here runs on a loop or a clock: every
 * check calls the functions directly.
 */
#include "ui/PermissionModel.hpp"

#include <gtest/gtest.h>

namespace qel::host::ui {
namespace {

using PS = PermissionState;
using LN = LocalNetworkState;

// Gathers the notice codes in their order and fails the test if any notice carries parameters,
// since the tables below compare codes alone.
std::vector<std::string> codes(const SetupStatus& status) {
  std::vector<std::string> out;
  for (const auto& notice : status.notices()) {
    EXPECT_TRUE(notice.params.empty());
    out.push_back(notice.code);
  }
  return out;
}

TEST(PermissionModel, RawValuesRoundTripAndAreCaseSensitive) {
  // Every state must parse back from its own raw name.
  for (auto state : {PS::granted, PS::notGranted, PS::stale, PS::needsRelaunch})
    EXPECT_EQ(ports::permissionStateFrom(rawValue(state)), state);
  for (auto state : {LN::checking, LN::granted, LN::denied})
    EXPECT_EQ(ports::localNetworkStateFrom(rawValue(state)), state);
  for (auto item : kAllSetupItems)
    EXPECT_EQ(setupItemFrom(rawValue(item)), item);
  EXPECT_EQ(rawValue(PS::needsRelaunch), "needsRelaunch");
  EXPECT_EQ(rawValue(SetupItem::screenRecording), "screenRecording");
  // Parsing is exact: a capitalised name and the empty string both give nullopt rather than a
  // state.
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
  // The missing list holds every item that is not granted. The local network counts only when
  // denied, not while checking. needsRelaunch on an item gives the "permission.needsRelaunch"
  // code, placed ahead of any other. stale and notGranted give that item's own ".missing" code. A
  // denied local network adds a missing item but no notice, as the last row shows.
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
    // The trace names the three raw states, so a failing row can be told apart from the others.
    SCOPED_TRACE(std::string(rawValue(c.status.accessibility)) + "/" +
                 std::string(rawValue(c.status.screenRecording)) + "/" +
                 std::string(rawValue(c.status.localNetwork)));
    EXPECT_EQ(c.status.missing(), c.missing);
    EXPECT_EQ(codes(c.status), c.notices);
  }
}

// The local network maps to an item state this way: checking gives none, granted gives granted and
// denied gives notGranted. The detail text follows the same three cases.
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

// Each detail is the item's purpose sentence followed by one for its state. needsRelaunch asks for
// a reopen, stale offers Repair, granted capture says the X server allows it, and notGranted input
// names the missing XTEST extension.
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
  // Passing SetupFacts lets the detail name the cause on this machine: a Wayland session for input
  // and capture, and a stopped discovery daemon for the local network.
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
  // ListeningPorts holds the network port, then the cable port. portsLine names both of them, and
  // default facts, with no ports known, give the empty string.
  noDaemon.ports = ports::ListeningPorts{40123, 47810};
  EXPECT_EQ(portsLine(noDaemon),
            "Tablets connect over the network on port 40123 and over the USB cable on port 47810.");
  EXPECT_EQ(portsLine({}), "") << "unknown without a server";
}

// A cable port that could not be taken is said once, the same way, and nothing beside it says
// the cable works; without the advertised listener the cable's is not made either.
TEST(PermissionModel, ACablePortThatCouldNotBeTakenIsNeverCalledWorking) {
  struct Case {
    const char* what;
    std::optional<ports::ListeningPorts> ports;
    bool daemon;
    std::string detail, portsLine;
  };
  const std::string wifi = "To find your tablet over Wi-Fi. ";
  const std::string noCable =
      "Tablets on a USB cable can't connect: Qelhost couldn't take its "
      "cable port.";
  // A cable port of 0 means it could not be taken. The detail then drops its "can still connect
  // over USB" ending, and the ports line says so after the network port. With both ports 0, the
  // line says nothing listens. With no ports known at all, the cable is not doubted.
  const Case cases[] = {
      {"both listening, no daemon", ports::ListeningPorts{40123, 47810}, false,
       wifi + "The Avahi daemon isn't running, so tablets can't find Qelhost: a tablet can still "
              "connect over USB.",
       "Tablets connect over the network on port 40123 and over the USB cable on port 47810."},
      {"cable port taken, no daemon", ports::ListeningPorts{40123, 0}, false,
       wifi + "The Avahi daemon isn't running, so tablets can't find Qelhost.",
       "Tablets connect over the network on port 40123. " + noCable},
      {"cable port taken, browsing refused", ports::ListeningPorts{40123, 0}, true,
       wifi + "Not allowed.", "Tablets connect over the network on port 40123. " + noCable},
      {"no listener at all", ports::ListeningPorts{0, 0}, true, wifi + "Not allowed.",
       "Qelhost isn't listening for tablets: none can connect over the network or the USB "
       "cable."},
      {"no server: the cable is not doubted", std::nullopt, true,
       wifi + "Not allowed: a tablet can still connect over USB.", ""},
  };
  const SetupStatus denied{PS::granted, PS::granted, LN::denied};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetupFacts facts;
    facts.ports = c.ports;
    facts.discoveryDaemon = c.daemon;
    EXPECT_EQ(detail(SetupItem::localNetwork, denied, facts), c.detail);
    EXPECT_EQ(portsLine(facts), c.portsLine);
    // cableReachable must agree with the detail: true only when the detail ends "over USB.". For
    // {40123, 0} both are false.
    EXPECT_EQ(cableReachable(facts), c.detail.ends_with("over USB."));
  }
}

// Outside an X11 session nothing remembered decides input or capture: a grant "for an earlier
// Qelhost" reads as the session, with the session's remedy, and never offers Repair.
TEST(PermissionModel, OutsideAnX11SessionTheSessionExplainsEveryMissingState) {
  using platform::DisplaySession;
  // Both items are stale, the state for a grant that was made to an earlier build.
  const SetupStatus stale{PS::stale, PS::stale, LN::granted};
  for (auto session : {DisplaySession::wayland, DisplaySession::none}) {
    SCOPED_TRACE(static_cast<int>(session));
    SetupFacts facts;
    facts.session = session;
    const SetupStatus notGranted{PS::notGranted, PS::notGranted, LN::granted};
    for (auto item : {SetupItem::accessibility, SetupItem::screenRecording}) {
      // Outside X11, stale is shown as notGranted, with the same detail as notGranted and no
      // mention of an earlier build.
      EXPECT_EQ(shownState(item, stale, facts), PS::notGranted);
      EXPECT_EQ(detail(item, stale, facts), detail(item, notGranted, facts));
      EXPECT_EQ(detail(item, stale, facts).find("earlier Qelhost"), std::string::npos);
      // There is exactly one remedy. It names the X11 (Xorg) session under Wayland and the desktop
      // session when there is no session.
      const auto list = remedies(item, stale, facts);
      ASSERT_EQ(list.size(), 1u);
      EXPECT_NE(list[0].text.find(session == DisplaySession::wayland ? "X11 (Xorg) session"
                                                                     : "desktop session"),
                std::string::npos);
    }
    // A relaunch stays true there: a new copy may reach what this one could not.
    EXPECT_EQ(shownState(SetupItem::screenRecording, {PS::granted, PS::needsRelaunch}, facts),
              PS::needsRelaunch);
  }
  // With default facts, which read as X11, stale stays stale.
  EXPECT_EQ(shownState(SetupItem::accessibility, stale, {}), PS::stale) << "an X11 session";
}

TEST(PermissionModel, RemediesAreWhatAPersonCanDoHere) {
  using platform::PenTabletState;
  const SetupStatus ready{PS::granted, PS::granted, LN::granted};
  // With everything granted and the pen device active, no item has a remedy.
  SetupFacts working;
  working.penTablet = {PenTabletState::active, {}};
  for (auto item : kAllSetupItems)
    EXPECT_TRUE(remedies(item, ready, working).empty()) << rawValue(item);
  EXPECT_TRUE(penDone(working));
  // penDone holds both for an active device and for facts that carry no pen state at all.
  EXPECT_TRUE(penDone({})) << "a platform whose sink carries the pen itself needs no device";

  // No uinput module and no Avahi daemon: the README's commands and the package and its service.
  const SetupStatus denied{PS::granted, PS::granted, LN::denied};
  // With the uinput module missing and the daemon stopped, each item gets one remedy. A remedy is
  // a line of text plus the shell commands to copy, joined by newlines.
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
  // A permission error on the device replaces the module remedy with a udev rule, which tags the
  // uinput node for the logged-in user.
  bare.penTablet = {PenTabletState::noPermission, "Permission denied"};
  const auto udev = remedies(SetupItem::accessibility, denied, bare);
  ASSERT_EQ(udev.size(), 1u);
  EXPECT_EQ(
      udev[0].commands,
      "echo 'KERNEL==\"uinput\", SUBSYSTEM==\"misc\", TAG+=\"uaccess\", "
      "OPTIONS+=\"static_node=uinput\"' | sudo tee /etc/udev/rules.d/70-qelhost-uinput.rules");
  // The pen's device turned off, or one the X server would not take: nothing to run.
  bare.penTablet = {PenTabletState::turnedOff, {}};
  // A turned-off device or one the X server would not take leaves nothing to run, so no remedy is
  // listed.
  EXPECT_TRUE(remedies(SetupItem::accessibility, denied, bare).empty());
  bare.penTablet = {PenTabletState::notTaken, {}};
  EXPECT_TRUE(remedies(SetupItem::accessibility, denied, bare).empty());

  // A Wayland session: both items say to log in to an X11 session, with nothing to copy.
  const SetupStatus missing{PS::notGranted, PS::notGranted, LN::granted};
  // Copying the working facts means only the session differs from the all-granted case.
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
  // text() and parseProbeOutput must round-trip for all four combinations, and a trailing newline
  // is accepted.
  for (bool a : {false, true})
    for (bool s : {false, true}) {
      const FreshPermissionProbe probe{a, s};
      EXPECT_EQ(parseProbeOutput(probe.text() + "\n"), probe);
    }
  EXPECT_EQ((FreshPermissionProbe{false, true}).text(), "accessibility=false screen=true");
}

TEST(PermissionModel, ProbeOutputParsing) {
  using P = FreshPermissionProbe;
  // Whitespace, including tabs, CR and LF, separates key=value tokens, which may come in any
  // order. Both keys must end up set, with the value exactly lowercase true or false. An
  // ill-formed token is skipped: a bad value, an empty key or value, a second '=', or spaces
  // around '='. A skipped token can leave a key unset, which gives nullopt, or let another token
  // set it, as in "True" then "false" reading false. For a key repeated with valid values, the
  // first one wins. Unknown keys and stray words are ignored.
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
