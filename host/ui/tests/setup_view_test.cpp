// The setup checklist as a person sees it: its headline, rows, buttons and help for every sample
// state, the actions its buttons reach, its refresh every 1.5 s while shown, and its window
// (made once, kept when closed, centred, shown by itself on the first launch and while something
// is missing). Pictures in every look.
#include <QApplication>
#include <QClipboard>
#include <QScreen>

#include <gtest/gtest.h>

#include "tests/widgets/LayoutCheck.hpp"
#include "tests/widgets/WidgetTest.hpp"
#include "ui/tests/SetupWorld.hpp"
#include "ui/widgets/PermissionRow.hpp"
#include "widgets/Painting.hpp"
#include "widgets/ScreenFit.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {
namespace {

using namespace std::chrono_literals;
using PS = PermissionState;
using LN = LocalNetworkState;
using platform::LiveAccessibility;
using widgets::StatusSymbol;

// Qt shows "&&" in a button label as one literal ampersand, so collapsing it compares what the
// user reads: "Quit && Reopen" becomes "Quit & Reopen".
QStringList texts(const std::vector<QPushButton*>& buttons) {
  QStringList found;
  for (auto* button : buttons)
    found << button->text().replace("&&", "&");
  return found;
}

// Members initialise in declaration order, so world exists before view's initialiser calls
// world.services(). The close callback only counts calls, which lets a test see that Done asked to
// close.
class SetupViewTest : public testing::WidgetTest {
 protected:
  SetupWorld world;
  // The view gets the world's services and its main, android and download members by reference, so
  // each world.states call after this is reflected in the same view.
  SetupView view{world.services(), world.main, world.android, world.download, [this] { ++closes; }};
  int closes = 0;
};

// An accessibility and screen grant is enough for "ready" even while the local network is still
// checking.
TEST_F(SetupViewTest, EverythingAllowedIsReadyWithDone) {
  world.states(PS::granted, PS::granted, LN::checking);
  EXPECT_EQ(view.headline(), "Qelhost is ready");
  EXPECT_EQ(view.subtitle(),
            "Everything Qelhost needs is allowed. Open Qeltab or Qelbot on your tablet to "
            "connect.");
  ASSERT_TRUE(view.headerButton());
  EXPECT_EQ(view.headerButton()->text(), "Done");
  view.headerButton()->click();
  EXPECT_EQ(closes, 1);
  // A ready row shows no help, no buttons and no attention mark, whatever its own symbol.
  for (auto item : kAllSetupItems) {
    EXPECT_FALSE(view.row(item).showsHelp());
    EXPECT_TRUE(view.row(item).buttons().empty());
    EXPECT_FALSE(view.row(item).needsAttention());
  }
  // The row that is still checking keeps a spinner, with "Checking" as its accessible name and an
  // ellipsis in its detail.
  const auto& local = view.row(SetupItem::localNetwork);
  EXPECT_EQ(local.symbol().symbol(), StatusSymbol::spinner);
  EXPECT_EQ(local.symbol().accessibleName(), "Checking");
  EXPECT_EQ(local.detailText(), QString::fromUtf8("To find your tablet over Wi-Fi. Checking…"));
  EXPECT_EQ(view.row(SetupItem::accessibility).symbol().symbol(), StatusSymbol::checkmark);
  EXPECT_EQ(view.languageLine(), "Language: follows the system (English).");
  // One snapshot per look, so each appearance is compared separately.
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "ready", look);
}

// Runs the ready and the all-missing states on every test screen size in every look. The layout
// must report no faults, which can only hold if rows scroll when they overflow a small screen.
TEST_F(SetupViewTest, FitsBothScreensInEveryLookAndScrollsOnlyWhenItsRowsOverflow) {
  for (const auto& [name, state] :
       {std::pair{"ready", PS::granted}, std::pair{"missing", PS::notGranted}}) {
    // The local network follows the other two: granted when ready, denied when missing.
    world.states(state, state, state == PS::granted ? LN::granted : LN::denied);
    for (const auto& screen : testing::kScreenSizes)
      for (const auto& look : testing::kEveryLook) {
        SCOPED_TRACE(std::string(name) + " " + screen.name + " " + look.name());
        widgets::applyLook(view, look);
        // Aims for 860×600, kept within the view's minimum size and the screen's available area.
        view.resize(widgets::fittedSize({860, 600}, view.minimumSize(), screen.available));
        view.show();
        processEvents();
        // Joining the faults into one string makes an empty string mean no fault, and prints every
        // fault on failure.
        EXPECT_EQ(testing::layoutFaults(view, screen.available).join('\n').toStdString(), "");
        snapshot(view, std::string(name) + "-" + screen.name, look);
      }
  }
}

// This test's facts have no uinput module and no discovery daemon. Both listening ports are
// nonzero, so only those two facts and the screen grant are missing.
TEST_F(SetupViewTest, WithoutUinputAndAvahiBothRemediesShowAndNoButtonIsDead) {
  SetupFacts bare;
  bare.penTablet = {platform::PenTabletState::moduleMissing, {}};
  bare.discoveryDaemon = false;
  bare.ports = ports::ListeningPorts{40123, 47810};
  world.states(PS::granted, PS::notGranted, LN::denied, bare);
  // The count covers screen recording and the local network. The input row works without pressure,
  // so it is neither done nor flagged and does not add a step.
  EXPECT_EQ(view.headline(), "2 more steps");
  EXPECT_EQ(view.subtitle(),
            "This computer needs a few things set up so your tablet can draw. This window "
            "updates by itself.");
  // No header button while steps remain.
  EXPECT_FALSE(view.headerButton());
  // Input works, the pen as a mouse: the README's commands for the uinput module.
  auto& input = view.row(SetupItem::accessibility);
  EXPECT_FALSE(input.done());
  EXPECT_FALSE(input.needsAttention());
  EXPECT_EQ(input.symbol().accessibleName(), "Works, without pen pressure");
  EXPECT_TRUE(input.buttons().empty());
  EXPECT_EQ(input.commands(), QStringList{"sudo modprobe uinput\necho uinput | sudo tee "
                                          "/etc/modules-load.d/uinput.conf"});
  // Capture refused by the X server: what to do, and no button that would lead nowhere.
  auto& screen = view.row(SetupItem::screenRecording);
  EXPECT_TRUE(screen.needsAttention());
  EXPECT_TRUE(screen.showsHelp());
  EXPECT_TRUE(screen.buttons().empty());
  EXPECT_TRUE(screen.commands().isEmpty());
  // No Avahi daemon: the package and its service, to copy.
  auto& local = view.row(SetupItem::localNetwork);
  EXPECT_TRUE(local.needsAttention());
  EXPECT_TRUE(local.buttons().empty());
  EXPECT_EQ(local.commands(),
            QStringList{"sudo apt install avahi-daemon\nsudo systemctl enable --now avahi-daemon"});
  // Copy Commands is found by its label because the row keeps its commands in a child button.
  QPushButton* copy = nullptr;
  for (auto* button : local.findChildren<QPushButton*>())
    if (button->text() == "Copy Commands")
      copy = button;
  ASSERT_TRUE(copy);
  // The click puts the first command block on the clipboard and relabels the button, which the
  // next two checks read.
  copy->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), local.commands().front());
  EXPECT_EQ(copy->text(), "Copied");
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "no-uinput-no-avahi", look);

  // With the module loaded, the daemon running and capture allowed, every row turns green.
  SetupFacts working = bare;
  working.penTablet = {platform::PenTabletState::active, {}};
  working.discoveryDaemon = true;
  world.states(PS::granted, PS::granted, LN::granted, working);
  EXPECT_EQ(view.headline(), "Qelhost is ready");
  for (auto item : kAllSetupItems) {
    // rawValue names the item in any failure.
    SCOPED_TRACE(rawValue(item));
    EXPECT_TRUE(view.row(item).done());
    EXPECT_EQ(view.row(item).symbol().symbol(), StatusSymbol::checkmark);
    EXPECT_FALSE(view.row(item).showsHelp());
  }
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "all-green", look);
}

// Without the Avahi daemon only finding this computer over the network is missing: the cable
// works, and the window says so, unless the cable's port could not be taken either.
TEST_F(SetupViewTest, OnlyTheLocalNetworkMissingSaysWhatItIsFor) {
  SetupFacts noDaemon;
  noDaemon.discoveryDaemon = false;
  // Both ports are taken, so USB works and only Wi-Fi discovery is missing. The headline then
  // counts one step.
  noDaemon.ports = ports::ListeningPorts{40123, 47810};
  world.states(PS::granted, PS::granted, LN::denied, noDaemon);
  EXPECT_EQ(view.headline(), "One more step");
  EXPECT_EQ(view.subtitle(),
            "A tablet on the USB cable can draw now. To find this computer over Wi-Fi, see Local "
            "Network below. This window updates by itself.");
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "avahi-missing", look);

  // A second port of 0 gives the subtitle "couldn't take its USB cable port", so the text then
  // says no tablet can connect at all.
  noDaemon.ports = ports::ListeningPorts{40123, 0};
  world.states(PS::granted, PS::granted, LN::denied, noDaemon);
  EXPECT_EQ(view.subtitle(),
            "No tablet can connect yet: tablets can't find this computer over Wi-Fi, and Qelhost "
            "couldn't take its USB cable port. This window updates by itself.");
  const auto& local = view.row(SetupItem::localNetwork);
  EXPECT_EQ(local.detailText(),
            "To find your tablet over Wi-Fi. The Avahi daemon isn't running, "
            "so tablets can't find Qelhost.");
  // Only labels visible within the view count, so text held in hidden labels cannot satisfy or
  // break the checks.
  const auto shown = local.findChildren<QLabel*>();
  QStringList words;
  for (const auto* label : shown)
    if (label->isVisibleTo(&view))
      words << label->text();
  // The hidden "connect over USB" wording must not show once the cable port failed. The cable
  // failure sentence must show instead.
  EXPECT_FALSE(words.join(' ').contains("connect over USB")) << words.join('\n').toStdString();
  EXPECT_TRUE(words.join(' ').contains(
      "Tablets on a USB cable can't connect: Qelhost couldn't take its cable port."));
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "avahi-missing-no-cable", look);
}

// After an upgrade the stored markers name an earlier version; where grants belong to no build
// (the build has no identity) they make nothing stale. Outside an X11 session each row says what
// is true there and what to do, and nothing offers Repair.
class SetupUpgradeTest : public testing::WidgetTest {};

// Each case builds its own world, with a session that is not X11: a Wayland session where trust is
// reported, or no display server at all. Each case expects its own remedy text.
TEST_F(SetupUpgradeTest, AStartAfterAnUpgradeShowsTheSessionAndNoEarlierQelhost) {
  struct Case {
    const char* name;
    platform::DisplaySession session;
    bool trusted;
    const char* remedy;
  };
  const Case cases[] = {
      {"upgrade-wayland", platform::DisplaySession::wayland, true, "X11 (Xorg) session"},
      {"upgrade-no-x-server", platform::DisplaySession::none, false, "your desktop session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWorld world;
    // Clearing the requirement gives the build no identity. The stored workedWithRequirement
    // markers then cannot mark a grant stale, which the "earlier Qelhost" check confirms.
    world.permissions.requirement.reset();
    world.permissions.session = c.session;
    world.permissions.trusted = c.trusted;
    world.permissions.postEvents = false;
    world.permissions.screenCapture = false;
    world.permissions.live = LiveAccessibility::undecided;
    world.defaults.set("permission.accessibility.workedWithRequirement",
                       platform::DefaultsValue(std::string("qelhost 0.9")));
    world.defaults.set("permission.screen.workedWithRequirement",
                       platform::DefaultsValue(std::string("qelhost 0.9")));
    // The probe reports neither grant, matching the false postEvents and screenCapture.
    world.probePrints("accessibility=false screen=false");
    world.make();
    // Letting the loop go idle before the view is built gives the first probe's result to the
    // monitor.
    world.loop.runUntilIdle();
    // The network is granted and both ports are taken, so only the two permission rows count
    // toward "2 more steps".
    world.monitor->setLocalNetwork(LN::granted);
    world.monitor->setListeningPorts({40123, 47810});
    SetupView view(world.services(), world.main, world.android, world.download, [] {});
    EXPECT_EQ(view.headline(), "2 more steps");
    // Neither row may offer a button: outside X11 no Repair or settings page grants anything, so
    // the rows give help text only.
    for (auto item : {SetupItem::accessibility, SetupItem::screenRecording}) {
      auto& row = view.row(item);
      EXPECT_TRUE(row.needsAttention());
      EXPECT_FALSE(row.detailText().contains("earlier Qelhost")) << row.detailText().toStdString();
      EXPECT_TRUE(row.buttons().empty()) << "no Repair, no settings that grant nothing";
      EXPECT_TRUE(row.showsHelp());
      QStringList words;
      for (const auto* label : row.findChildren<QLabel*>())
        words << label->text();
      EXPECT_TRUE(words.join(' ').contains(c.remedy)) << words.join('\n').toStdString();
    }
    // Checks the help-heavy layout on the smallest screen for both sessions.
    view.resize(
        widgets::fittedSize({860, 600}, view.minimumSize(), testing::kSmallScreen.available));
    view.show();
    for (const auto& look : testing::kEveryLook) {
      snapshot(view, c.name, look);
      EXPECT_EQ(
          testing::layoutFaults(view, testing::kSmallScreen.available).join('\n').toStdString(),
          "");
    }
    // Hiding before the loop goes on; view and world are destroyed at the end of each iteration.
    view.hide();
  }
}

// A link that no program opens says so in the window, with the address to open by hand.
TEST_F(SetupViewTest, ALinkNoProgramOpensSaysSoInTheWindow) {
  world.states(PS::granted, PS::granted, LN::granted);
  // linkFailure stays empty until a link fails to open.
  EXPECT_EQ(view.linkFailure(), "");
  // From here the workspace reports that no program opened the address.
  world.workspace.opens = false;
  QPushButton* help = nullptr;
  for (auto* button : view.findChildren<QPushButton*>())
    if (button->text() == "Help in English")
      help = button;
  ASSERT_TRUE(help);
  help->click();
  EXPECT_EQ(view.linkFailure(),
            QString("No program on this computer could open %1.").arg(kHelpAddress));
  // The android row's link uses a different http address, so the message changes from the help
  // address to it.
  view.androidRow().showHowButton().click();
  EXPECT_TRUE(view.linkFailure().startsWith("No program on this computer could open http"));
  EXPECT_NE(view.linkFailure(),
            QString("No program on this computer could open %1.").arg(kHelpAddress));
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "link-failed", look);
  // The next successful open clears the message.
  world.workspace.opens = true;
  help->click();
  EXPECT_EQ(view.linkFailure(), "") << "gone once a link opens";
}

// A plain TEST, not a fixture, so ensureApplication must create the QApplication before any widget
// is built.
TEST(SetupProbes, TheRowsFollowTheDaemonAndThePenDeviceAsTheProbesFindThem) {
  testing::WidgetTest::ensureApplication();
  // An unfixed monitor over simulated probes: no daemon, no uinput module.
  SetupWorld world;
  world.permissions.discoveryDaemon = false;
  // The monitor is made without fixed states, so its rows come from the simulated probes: no
  // daemon and a missing uinput module.
  world.make("/opt/qelhost", {platform::PenTabletState::moduleMissing, {}});
  // The browse answers granted, yet the monitor reports denied because no daemon announces the
  // service.
  world.monitor->setLocalNetwork(LN::granted);  // the browse itself answers
  SetupView view(world.services(), world.main, world.android, world.download, [] {});
  EXPECT_EQ(world.monitor->localNetwork(), LN::denied) << "nobody announces Qelhost";
  EXPECT_FALSE(view.row(SetupItem::localNetwork).commands().isEmpty());
  EXPECT_FALSE(view.row(SetupItem::accessibility).commands().isEmpty());
  // The daemon is started: the next pass of the refresh turns the row green.
  world.permissions.discoveryDaemon = true;
  // One refresh pass re-reads the probes. The existing view follows without being rebuilt.
  world.monitor->refresh();
  EXPECT_EQ(world.monitor->localNetwork(), LN::granted);
  EXPECT_TRUE(view.row(SetupItem::localNetwork).done());
  EXPECT_TRUE(view.row(SetupItem::localNetwork).commands().isEmpty());
  // The device is made at start-up: a program started with the module loaded shows input green.
  world.make("/opt/qelhost", {platform::PenTabletState::active, {}});
  SetupView next(world.services(), world.main, world.android, world.download, [] {});
  EXPECT_TRUE(next.row(SetupItem::accessibility).done());
  EXPECT_TRUE(next.row(SetupItem::accessibility).commands().isEmpty());
}

TEST_F(SetupViewTest, ARelaunchWinsTheHeaderAndAStaleGrantOffersRepair) {
  // The stale accessibility grant offers Repair, while the screen's needsRelaunch takes the header
  // with a Quit & Reopen button.
  world.states(PS::stale, PS::needsRelaunch, LN::granted);
  EXPECT_EQ(view.headline(), "Quit and reopen Qelhost");
  EXPECT_EQ(view.subtitle(), "Qelhost can capture the screen once it opens again.");
  ASSERT_TRUE(view.headerButton());
  // The raw label doubles the ampersand. Row buttons are compared through texts(), which undoes
  // this.
  EXPECT_EQ(view.headerButton()->text(), "Quit && Reopen");
  auto& accessibility = view.row(SetupItem::accessibility);
  EXPECT_EQ(texts(accessibility.buttons()), (QStringList{QString::fromUtf8("Repair…")}));
  auto& screen = view.row(SetupItem::screenRecording);
  EXPECT_EQ(texts(screen.buttons()), QStringList{"Quit & Reopen"});
  EXPECT_EQ(screen.symbol().symbol(), StatusSymbol::clockwiseArrow);
  EXPECT_FALSE(screen.showsHelp());
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "relaunch-stale", look);

  // Repair resets the accessibility entry.
  world.permissions.resetTool = "/usr/bin/reset-tool";
  accessibility.buttons()[0]->click();
  world.loop.runUntilIdle();
  const auto commands = world.processes.commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().arguments,
            (std::vector<std::string>{"reset", "Accessibility", "com.vosk.qelhost"}));
  // The header button asks the workspace to relaunch once and quits once, after the loop goes
  // idle.
  view.headerButton()->click();
  world.loop.runUntilIdle();
  EXPECT_EQ(world.workspace.relaunches, 1);
  EXPECT_EQ(world.quits, 1);
}

TEST_F(SetupViewTest, TheAccessibilitySubtitleWinsOverTheScreens) {
  // With accessibility needing a relaunch, the subtitle is the same whatever the screen state.
  for (auto screen : {PS::granted, PS::notGranted, PS::needsRelaunch}) {
    // fix pins the monitor's states directly, with no probes.
    world.monitor->fix({.screen = screen, .accessibility = PS::needsRelaunch});
    EXPECT_EQ(view.subtitle(), "Qelhost uses what you just allowed once it opens again.");
  }
  snapshot(view, "accessibility-relaunch");
  world.states(PS::granted, PS::notGranted, LN::checking);
  EXPECT_EQ(view.headline(), "One more step");
  // A single snapshot in the dark look only.
  snapshot(view, "one-step", {.dark = true});
}

// An identifier with no known name is shown as the identifier itself.
TEST_F(SetupViewTest, TheLanguageIsNamedInItselfOrByItsIdentifier) {
  EXPECT_EQ(languageName("en"), "English");
  EXPECT_EQ(languageName("fr"), QString::fromUtf8("Français"));
  EXPECT_EQ(languageName("zz"), "zz");
}

// Each refresh pass asks trust once, so trustQuestions counts passes. Start runs one at once (1).
// At 1500 ms comes the second (2). 3 s more gives two passes (4). Stop halts them. A restart runs
// again at once (5). Once the monitor is fixed, no further pass asks.
TEST(SetupRefreshLoop, PassesEveryOneAndAHalfSecondsWhileShownAndNotWhenFixed) {
  PermissionWorld world;
  auto& counting = world.permissions;
  SetupRefreshLoop loop(world.main, world.make());
  // Reset after make, so only the loop's passes are counted.
  counting.trustQuestions = 0;
  loop.start();
  EXPECT_EQ(counting.trustQuestions, 1) << "the first pass runs at once";
  world.loop.advanceBy(1499ms);
  EXPECT_EQ(counting.trustQuestions, 1);
  world.loop.advanceBy(1ms);
  EXPECT_EQ(counting.trustQuestions, 2);
  world.loop.advanceBy(3s);
  EXPECT_EQ(counting.trustQuestions, 4);
  loop.stop();
  world.loop.advanceBy(6s);
  EXPECT_EQ(counting.trustQuestions, 4);
  loop.start();
  EXPECT_EQ(counting.trustQuestions, 5) << "started again, again at once";
  world.monitor->fix({});
  world.loop.advanceBy(3s);
  EXPECT_EQ(counting.trustQuestions, 5);
}

// The refresh follows show and hide events, which need processEvents before they take effect.
TEST_F(SetupViewTest, TheRefreshRunsExactlyWhileTheViewIsShown) {
  EXPECT_FALSE(view.refreshing());
  view.show();
  processEvents();
  EXPECT_TRUE(view.refreshing());
  view.hide();
  processEvents();
  EXPECT_FALSE(view.refreshing());
}

class SetupWindowTest : public testing::WidgetTest {
 protected:
  SetupWorld world;
};

TEST_F(SetupWindowTest, TheWindowIsMadeOnceKeptWhenClosedAndCentred) {
  // No window exists until showSetup first asks for one.
  SetupWindows windows(world.windowServices());
  EXPECT_FALSE(windows.window());
  windows.showSetup();
  auto* first = windows.window();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->windowTitle(), "Set Up Qelhost");
  EXPECT_EQ(first->objectName(), "SetupWindow");
  EXPECT_TRUE(first->isVisible());
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // A tolerance of 2 pixels allows for rounding when centring the frame.
  EXPECT_LE(std::abs(first->frameGeometry().center().x() - available.center().x()), 2);
  EXPECT_LE(std::abs(first->frameGeometry().center().y() - available.center().y()), 2);

  // The moved position must survive hiding, reshowing, and a new SetupWindows built from the same
  // defaults.
  first->move(first->pos() + QPoint(40, 30));
  const QPoint moved = first->pos();
  world.states(PS::granted, PS::granted, LN::granted);
  // Done needs the ready state to appear in the header.
  first->headerButton()->click();  // Done closes it: hidden, not gone
  processEvents();
  EXPECT_FALSE(first->isVisible());
  windows.showSetup();
  EXPECT_EQ(windows.window(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->pos(), moved);
  first->close();

  // Next launch: the frame comes back from the defaults.
  SetupWindows next(world.windowServices());
  next.showSetup();
  EXPECT_EQ(next.window()->pos(), moved);
  next.window()->close();
}

// The first block saves a frame at the origin. The next SetupWindows must treat it as no saved
// frame and centre the window.
TEST_F(SetupWindowTest, AFrameSavedAtTheOriginIsCentredAsIfNoneWere) {
  {
    SetupWindows windows(world.windowServices());
    windows.showSetup();
    // Smaller than the tests' screen, whose size Qt would otherwise fit it to.
    windows.window()->resize(700, 540);
    windows.window()->move(0, 0);
    windows.window()->close();
  }
  SetupWindows windows(world.windowServices());
  windows.showSetup();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(windows.window()->frameGeometry().center().x() - available.center().x()), 2)
      << windows.window()->pos().x() << "," << windows.window()->pos().y() << " "
      << windows.window()->width() << " " << available.width();
  windows.window()->close();
}

// The world is shared, so the shown flag set by the first launch persists. This is why a second
// fully granted launch, or one where only the network is still checking, opens nothing, while any
// missing, stale, relaunch or denied state still opens.
TEST_F(SetupWindowTest, TheChecklistOpensOnTheFirstLaunchAndWhileSomethingIsMissing) {
  struct Launch {
    const char* what;
    PS accessibility, screen;
    LN local;
    bool opens;
  };
  const Launch launches[] = {
      {"first launch, everything allowed", PS::granted, PS::granted, LN::granted, true},
      {"second launch, everything allowed", PS::granted, PS::granted, LN::granted, false},
      {"only the local network still checking", PS::granted, PS::granted, LN::checking, false},
      {"screen recording missing", PS::granted, PS::notGranted, LN::granted, true},
      {"screen recording stale", PS::granted, PS::stale, LN::granted, true},
      {"accessibility needs a relaunch", PS::needsRelaunch, PS::granted, LN::granted, true},
      {"the local network denied", PS::granted, PS::granted, LN::denied, true},
  };
  for (const auto& launch : launches) {
    SCOPED_TRACE(launch.what);
    world.states(launch.accessibility, launch.screen, launch.local);
    SetupWindows windows(world.windowServices());
    windows.showSetupIfNeeded();
    EXPECT_EQ(windows.window() != nullptr, launch.opens);
    // Every launch leaves the shown flag stored as true, whether or not the window opened.
    EXPECT_EQ(world.defaults.object(kSetupChecklistShownKey), platform::DefaultsValue(true));
    if (windows.window())
      windows.window()->close();
  }
}

// The menu bar rows use PermissionRow with one button at most. The world lacks the daemon, so the
// local network row can offer commands.
TEST_F(SetupWindowTest, ThePermissionRowsOfTheMenuBarWindow) {
  SetupFacts noDaemon;
  noDaemon.discoveryDaemon = false;
  world.states(PS::granted, PS::granted, LN::denied, noDaemon);
  struct Case {
    const char* what;
    SetupItem item;
    SetupStatus status;
    StatusSymbol symbol;
    QString button;  // empty: none
  };
  const Case cases[] = {
      {"screen recording needs a relaunch",
       SetupItem::screenRecording,
       {PS::granted, PS::needsRelaunch, LN::granted},
       StatusSymbol::clockwiseArrow,
       "Quit & Reopen"},
      {"accessibility stale",
       SetupItem::accessibility,
       {PS::stale, PS::granted, LN::granted},
       StatusSymbol::exclamation,
       QString::fromUtf8("Repair…")},
      {"no Avahi daemon",
       SetupItem::localNetwork,
       {PS::granted, PS::granted, LN::denied},
       StatusSymbol::exclamation,
       "Copy Commands"},
      // Nothing on this computer's desktop grants capture: no button that would lead nowhere.
      {"screen recording not allowed",
       SetupItem::screenRecording,
       {PS::granted, PS::notGranted, LN::granted},
       StatusSymbol::exclamation,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto status = c.status;
    PermissionRow row(c.item, status, *world.monitor);
    EXPECT_EQ(row.symbol().symbol(), c.symbol);
    // The row's detail must equal detail() for the same item, status and facts.
    EXPECT_EQ(row.detailText(), widgets::text(detail(c.item, status, noDaemon)));
    // No button compares as an empty QString. The ampersands are collapsed as in texts().
    EXPECT_EQ(row.button() ? row.button()->text().replace("&&", "&") : QString(), c.button);
    row.resize(280, row.sizeHint().height());
    snapshot(row, std::string("menu-row-") + std::string(rawValue(c.item)) + "-" +
                      std::to_string(&c - cases));
  }
  // Each button is then clicked on a fresh row: Repair runs the reset tool, Quit & Reopen
  // relaunches, and Copy Commands fills the clipboard.
  world.permissions.resetTool = "/usr/bin/reset-tool";
  PermissionRow stale(SetupItem::accessibility, {PS::stale, PS::granted, LN::granted},
                      *world.monitor);
  stale.button()->click();
  world.loop.runUntilIdle();
  // Argument 1 is the service named by Repair, as in the Repair check of the relaunch test.
  EXPECT_EQ(world.processes.commands().back().arguments[1], "Accessibility");
  PermissionRow relaunch(SetupItem::screenRecording, {PS::granted, PS::needsRelaunch, LN::granted},
                         *world.monitor);
  relaunch.button()->click();
  world.loop.runUntilIdle();
  EXPECT_EQ(world.workspace.relaunches, 1);
  PermissionRow local(SetupItem::localNetwork, {PS::granted, PS::granted, LN::denied},
                      *world.monitor);
  local.button()->click();
  // The clipboard must get both daemon commands as one block, a newline between them.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "sudo apt install avahi-daemon\nsudo systemctl enable --now avahi-daemon");
}

}  // namespace
}  // namespace qel::host::ui
