// The setup checklist as a person sees it: its headline, rows, buttons and help for every sample
// state, the actions its buttons reach, its refresh every 1.5 s while shown, and its window
// (made once, kept when closed, centred, shown by itself on the first launch and while something
// is missing). Pictures in every look.
#include <QApplication>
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
using widgets::StatusSymbol;

QStringList texts(const std::vector<QPushButton*>& buttons) {
  QStringList found;
  for (auto* button : buttons)
    found << button->text().replace("&&", "&");
  return found;
}

class SetupViewTest : public testing::WidgetTest {
 protected:
  SetupWorld world;
  SetupView view{world.services(), world.main, world.android, world.download, [this] { ++closes; }};
  int closes = 0;
};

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
  for (auto item : kAllSetupItems) {
    EXPECT_FALSE(view.row(item).showsHelp());
    EXPECT_TRUE(view.row(item).buttons().empty());
    EXPECT_FALSE(view.row(item).needsAttention());
  }
  const auto& local = view.row(SetupItem::localNetwork);
  EXPECT_EQ(local.symbol().symbol(), StatusSymbol::spinner);
  EXPECT_EQ(local.symbol().accessibleName(), "Checking");
  EXPECT_EQ(local.detailText(), QString::fromUtf8("To find your tablet over Wi-Fi. Checking…"));
  EXPECT_EQ(view.row(SetupItem::accessibility).symbol().symbol(), StatusSymbol::checkmark);
  EXPECT_EQ(view.languageLine(),
            "Language: follows macOS (English). Setting names match your version of macOS.");
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "ready", look);
}

TEST_F(SetupViewTest, FitsBothScreensInEveryLookAndScrollsOnlyWhenItsRowsOverflow) {
  for (const auto& [name, state] :
       {std::pair{"ready", PS::granted}, std::pair{"missing", PS::notGranted}}) {
    world.states(state, state, state == PS::granted ? LN::granted : LN::denied);
    for (const auto& screen : testing::kScreenSizes)
      for (const auto& look : testing::kEveryLook) {
        SCOPED_TRACE(std::string(name) + " " + screen.name + " " + look.name());
        widgets::applyLook(view, look);
        view.resize(widgets::fittedSize({860, 600}, view.minimumSize(), screen.available));
        view.show();
        processEvents();
        EXPECT_EQ(testing::layoutFaults(view, screen.available).join('\n').toStdString(), "");
        snapshot(view, std::string(name) + "-" + screen.name, look);
      }
  }
}

TEST_F(SetupViewTest, AMissingPermissionShowsItsHelpAndOpensItsSettings) {
  world.states(PS::notGranted, PS::granted, LN::denied);
  EXPECT_EQ(view.headline(), "2 more steps");
  EXPECT_EQ(view.subtitle(),
            "macOS needs to allow Qelhost so your tablet can draw. This window "
            "updates by itself.");
  EXPECT_FALSE(view.headerButton());
  auto& accessibility = view.row(SetupItem::accessibility);
  EXPECT_TRUE(accessibility.needsAttention());
  EXPECT_TRUE(accessibility.showsDragTile());
  EXPECT_EQ(texts(accessibility.buttons()), QStringList{"Open System Settings"});
  EXPECT_EQ(accessibility.symbol().accessibleName(), "Not allowed");
  auto& local = view.row(SetupItem::localNetwork);
  EXPECT_TRUE(local.showsHelp());
  EXPECT_FALSE(local.showsDragTile());
  ASSERT_EQ(local.buttons().size(), 1u);
  local.buttons()[0]->click();
  EXPECT_EQ(world.workspace.openedUrls, std::vector{settingsURL(SetupItem::localNetwork)});
  // The accessibility row asks first: this process is trusted and may post, so the settings open.
  accessibility.buttons()[0]->click();
  EXPECT_EQ(world.workspace.openedUrls.back(), settingsURL(SetupItem::accessibility));
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "missing", look);
}

TEST_F(SetupViewTest, ARelaunchWinsTheHeaderAndAStaleGrantOffersRepair) {
  world.states(PS::stale, PS::needsRelaunch, LN::granted);
  EXPECT_EQ(view.headline(), "Quit and reopen Qelhost");
  EXPECT_EQ(view.subtitle(),
            "macOS applies Screen & System Audio Recording when Qelhost opens again.");
  ASSERT_TRUE(view.headerButton());
  EXPECT_EQ(view.headerButton()->text(), "Quit && Reopen");
  auto& accessibility = view.row(SetupItem::accessibility);
  EXPECT_EQ(texts(accessibility.buttons()),
            (QStringList{"Open System Settings", QString::fromUtf8("Repair…")}));
  EXPECT_TRUE(accessibility.showsHelp());
  auto& screen = view.row(SetupItem::screenRecording);
  EXPECT_EQ(texts(screen.buttons()), QStringList{"Quit & Reopen"});
  EXPECT_EQ(screen.symbol().symbol(), StatusSymbol::clockwiseArrow);
  EXPECT_FALSE(screen.showsHelp());
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "relaunch-stale", look);

  // "Open System Settings" of a stale row only opens; Repair resets the accessibility entry.
  world.permissions.resetTool = "/usr/bin/reset-tool";
  accessibility.buttons()[0]->click();
  EXPECT_EQ(world.workspace.openedUrls, std::vector{settingsURL(SetupItem::accessibility)});
  EXPECT_EQ(world.permissions.trustRequests, 0);
  accessibility.buttons()[1]->click();
  world.loop.runUntilIdle();
  const auto commands = world.processes.commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().arguments,
            (std::vector<std::string>{"reset", "Accessibility", "com.vosk.qelhost"}));
  view.headerButton()->click();
  world.loop.runUntilIdle();
  EXPECT_EQ(world.workspace.relaunches, 1);
  EXPECT_EQ(world.quits, 1);
}

TEST_F(SetupViewTest, TheAccessibilitySubtitleWinsOverTheScreens) {
  for (auto screen : {PS::granted, PS::notGranted, PS::needsRelaunch}) {
    world.monitor->fix({.screen = screen, .accessibility = PS::needsRelaunch});
    EXPECT_EQ(view.subtitle(),
              "macOS applies the permissions you just allowed when Qelhost opens again.");
  }
  snapshot(view, "accessibility-relaunch");
  world.states(PS::granted, PS::notGranted, LN::checking);
  EXPECT_EQ(view.headline(), "One more step");
  snapshot(view, "one-step", {.dark = true});
}

TEST_F(SetupViewTest, TheLanguageIsNamedInItselfOrByItsIdentifier) {
  EXPECT_EQ(languageName("en"), "English");
  EXPECT_EQ(languageName("fr"), QString::fromUtf8("Français"));
  EXPECT_EQ(languageName("zz"), "zz");
}

TEST(SetupRefreshLoop, PassesEveryOneAndAHalfSecondsWhileShownAndNotWhenFixed) {
  PermissionWorld world;
  auto& counting = world.permissions;
  SetupRefreshLoop loop(world.main, world.make());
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
  SetupWindows windows(world.windowServices());
  EXPECT_FALSE(windows.window());
  windows.showSetup();
  auto* first = windows.window();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->windowTitle(), "Set Up Qelhost");
  EXPECT_EQ(first->objectName(), "SetupWindow");
  EXPECT_TRUE(first->isVisible());
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(first->frameGeometry().center().x() - available.center().x()), 2);
  EXPECT_LE(std::abs(first->frameGeometry().center().y() - available.center().y()), 2);

  first->move(first->pos() + QPoint(40, 30));
  const QPoint moved = first->pos();
  world.states(PS::granted, PS::granted, LN::granted);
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
    EXPECT_EQ(world.defaults.object(kSetupChecklistShownKey), platform::DefaultsValue(true));
    if (windows.window())
      windows.window()->close();
  }
}

TEST_F(SetupWindowTest, ThePermissionRowsOfTheMenuBarWindow) {
  struct Case {
    const char* what;
    SetupItem item;
    SetupStatus status;
    StatusSymbol symbol;
    QString button;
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
      {"local network denied",
       SetupItem::localNetwork,
       {PS::granted, PS::granted, LN::denied},
       StatusSymbol::exclamation,
       "Open System Settings"},
      {"screen recording not allowed",
       SetupItem::screenRecording,
       {PS::granted, PS::notGranted, LN::granted},
       StatusSymbol::exclamation,
       "Open System Settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto status = c.status;
    PermissionRow row(c.item, status, *world.monitor);
    EXPECT_EQ(row.symbol().symbol(), c.symbol);
    EXPECT_EQ(row.detailText(), widgets::text(detail(c.item, status)));
    ASSERT_TRUE(row.button());
    EXPECT_EQ(row.button()->text().replace("&&", "&"), c.button);
    row.resize(280, row.sizeHint().height());
    snapshot(row, std::string("menu-row-") + std::string(rawValue(c.item)) + "-" +
                      std::to_string(&c - cases));
  }
  world.permissions.resetTool = "/usr/bin/reset-tool";
  PermissionRow stale(SetupItem::accessibility, {PS::stale, PS::granted, LN::granted},
                      *world.monitor);
  stale.button()->click();
  world.loop.runUntilIdle();
  EXPECT_EQ(world.processes.commands().back().arguments[1], "Accessibility");
  PermissionRow relaunch(SetupItem::screenRecording, {PS::granted, PS::needsRelaunch, LN::granted},
                         *world.monitor);
  relaunch.button()->click();
  world.loop.runUntilIdle();
  EXPECT_EQ(world.workspace.relaunches, 1);
  PermissionRow local(SetupItem::localNetwork, {PS::granted, PS::granted, LN::denied},
                      *world.monitor);
  local.button()->click();
  EXPECT_EQ(world.workspace.openedUrls.back(), settingsURL(SetupItem::localNetwork));
}

}  // namespace
}  // namespace qel::host::ui
