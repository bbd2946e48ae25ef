// The menu window as a person sees it over the server's states: the status text, dot, link and
// disconnect button; the missing permissions; the pairing code while a tablet waits for it; the
// error line; what streams and the source tiles; the settings and the encoder statistics; the
// footer; and what each control asks of the server. Pictures in every look.
#include <QComboBox>
#include <QLocale>

#include <gtest/gtest.h>

#include "tests/widgets/LayoutCheck.hpp"
#include "tests/widgets/WidgetTest.hpp"
#include "ui/tests/FakeMenuBarServer.hpp"
#include "ui/tests/PermissionWorld.hpp"
#include "ui/widgets/MenuBarTexts.hpp"
#include "ui/widgets/MenuBarView.hpp"
#include "ui/widgets/MenuBarWindow.hpp"
#include "widgets/Painting.hpp"

namespace qel::host::ui {
namespace {

using PS = PermissionState;
using LN = LocalNetworkState;
using settings::HotKeyAction;
using Transport = link::LinkTransport;
using Published = server::PublishedState;
using video::CaptureSource;

// The isolate marks a device name is wrapped in.
QString isolated(const char* name) {
  // Wraps the name in the opening and closing marks, as the view is expected to wrap a device name
  // inside its status text.
  return QString(QChar(0x2068)) + QString::fromUtf8(name) + QChar(0x2069);
}

// Every test gets a fresh world whose permissions are all granted, so the window shows no
// permission rows unless the test fixes other states.
class MenuBarViewTest : public testing::WidgetTest {
 protected:
  MenuBarViewTest() {
    world.make();
    granted();
  }
  void granted() {
    world.monitor->fix(
        {.screen = PS::granted, .accessibility = PS::granted, .localNetwork = LN::granted});
  }
  // Built on first use, after the constructor and whatever state the test has set; later calls
  // return the same view, so a test that changes the model after the first call checks that the
  // view follows the change. Each action only records its name.
  MenuBarView& view() {
    if (!m_view)
      m_view = std::make_unique<MenuBarView>(
          server, *world.monitor,
          MenuBarView::Actions{.showSetup = [this] { actions.push_back("setup"); },
                               .showProfiles = [this] { actions.push_back("profiles"); },
                               .openSettings = [this] { actions.push_back("settings"); },
                               .quit = [this] { actions.push_back("quit"); }});
    return *m_view;
  }

  PermissionWorld world;
  FakeMenuBarServer server;
  std::vector<std::string> actions;

 private:
  std::unique_ptr<MenuBarView> m_view;
};

// state changes the model into the case's state; a link of nullopt means the link glyph is hidden,
// and linkTip is only checked when a glyph shows; disconnect tells whether the disconnect button
// shows.
struct StatusCase {
  const char* name;
  std::function<void(server::PublishedModel&)> state;
  QString status;
  QColor dot;
  std::optional<MenuGlyph> link;
  QString linkTip;
  bool disconnect;
};

TEST_F(MenuBarViewTest, TheHeaderFollowsTheServersState) {
  // Builds a setter for a tablet named Pad on the given transport; advertising is left false as
  // the case's reset leaves it.
  const auto connected = [](Transport transport, bool streaming, std::int64_t fps) {
    return [=](server::PublishedModel& s) {
      s.set<&Published::connectedDeviceName>("Pad");
      s.set<&Published::linkTransport>(transport);
      s.set<&Published::isStreaming>(streaming);
      s.set<&Published::encodedFPS>(fps);
    };
  };
  // Advertising without a tablet gives the orange dot, not advertising the red one, and any
  // connected tablet the green one. The transport is added to the text and the frame rate only
  // while streaming.
  const std::vector<StatusCase> cases{
      {"advertising without a tablet",
       [](server::PublishedModel& s) { s.set<&Published::isAdvertising>(true); },
       "Waiting for a device…", widgets::systemOrange(), std::nullopt, "", false},
      {"not advertising",
       [](server::PublishedModel& s) { s.set<&Published::isAdvertising>(false); },
       "Not advertising", widgets::accentRed(), std::nullopt, "", false},
      {"on a cable, not streaming", connected(Transport::wired, false, 0),
       "Connected to " + isolated("Pad") + " · USB cable", widgets::systemGreen(), MenuGlyph::cable,
       "USB cable", true},
      {"no link known, streaming",
       [](server::PublishedModel& s) {
         // Advertising is on here as well, and the connected tablet still decides the text and the
         // dot.
         s.set<&Published::isAdvertising>(true);
         s.set<&Published::connectedDeviceName>("Pad");
         s.set<&Published::isStreaming>(true);
         s.set<&Published::encodedFPS>(58);
       },
       "Streaming to " + isolated("Pad") + " · 58 fps", widgets::systemGreen(), std::nullopt, "",
       true},
      {"no link known, not streaming",
       [](server::PublishedModel& s) { s.set<&Published::connectedDeviceName>("Pad"); },
       "Connected to " + isolated("Pad"), widgets::systemGreen(), std::nullopt, "", true},
      {"on Wi-Fi, streaming", connected(Transport::wifi, true, 60),
       "Streaming to " + isolated("Pad") + " · Wi-Fi · 60 fps", widgets::systemGreen(),
       MenuGlyph::wifi, "Wi-Fi", true},
      {"on another network", connected(Transport::other, false, 0),
       "Connected to " + isolated("Pad") + " · Network", widgets::systemGreen(), MenuGlyph::network,
       "Network", true},
      {"a name holding isolate marks",
       [](server::PublishedModel& s) {
         // A name that already holds the marks: the expected text has them removed and then wraps
         // the name once, so the name cannot end the isolation on its own.
         s.set<&Published::connectedDeviceName>("\u2068Evil\u2069 Pad");
       },
       "Connected to " + isolated("Evil Pad"), widgets::systemGreen(), std::nullopt, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from nothing known.
    server.model.set<&Published::isAdvertising>(false);
    server.model.set<&Published::connectedDeviceName>(std::nullopt);
    server.model.set<&Published::linkTransport>(std::nullopt);
    server.model.set<&Published::isStreaming>(false);
    server.model.set<&Published::encodedFPS>(0);
    c.state(server.model);
    // The same view serves every case, so each case also checks that the header updates when the
    // model changes.
    const auto& header = view().header();
    EXPECT_EQ(header.statusText(), c.status);
    EXPECT_EQ(header.dotColour(), c.dot);
    EXPECT_EQ(!header.linkGlyph().isHidden(), c.link.has_value());
    if (c.link) {
      EXPECT_EQ(header.linkGlyph().glyph(), *c.link);
      EXPECT_EQ(header.linkGlyph().toolTip(), c.linkTip);
      // Green only on a cable.
      EXPECT_EQ(header.linkGlyph().colour() == widgets::systemGreen(), *c.link == MenuGlyph::cable);
    }
    EXPECT_EQ(!header.disconnectButton().isHidden(), c.disconnect);
  }
}

TEST_F(MenuBarViewTest, DisconnectAsksTheServer) {
  server.model.set<&Published::connectedDeviceName>("Pad");
  view().header().disconnectButton().click();
  EXPECT_EQ(server.calls, std::vector<std::string>{"disconnect"});
  EXPECT_EQ(view().header().disconnectButton().toolTip(), "Disconnect the device");
}

// Without statistics the line is hidden. Only the exact lowercase encoder name "hardware" counts
// as hardware, and the time is written with one fraction digit in the default locale, before the
// encoder.
TEST_F(MenuBarViewTest, TheStatisticsLineNamesTheEncoderAndTheTimeInTheUsersLocale) {
  struct Case {
    const char* name;
    std::optional<wire::HostStatsMessage> stats;
    QLocale locale;
    std::optional<QString> line;
  };
  // Builds a message with only the encoder and the capture-to-send time set.
  const auto stats = [](std::string encoder, std::optional<double> ms) {
    wire::HostStatsMessage message;
    message.encoder = std::move(encoder);
    message.capture_to_send_ms = ms;
    return message;
  };
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  // Worked values: 12.349 ms shows as 12.3, and 7.25 ms under the German locale shows as 7,3 with
  // a decimal comma.
  const std::vector<Case> cases{
      {"no statistics", std::nullopt, english, std::nullopt},
      {"software, no time", stats("software", std::nullopt), english, "Software encoder"},
      {"hardware at 7 ms", stats("hardware", 7), english,
       "Capture to send 7.0 ms · Hardware encoder"},
      {"capitals are not hardware", stats("HARDWARE", std::nullopt), english, "Software encoder"},
      {"one fraction digit", stats("software", 12.349), english,
       "Capture to send 12.3 ms · Software encoder"},
      {"a German decimal comma", stats("hardware", 7.25), german,
       "Capture to send 7,3 ms · Hardware encoder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // setDefault changes a default for the whole process, so the test puts English back at the end
    // and later tests do not inherit German.
    QLocale::setDefault(c.locale);
    server.model.set<&Published::hostStats>(c.stats);
    const auto& line = view().settingsColumn().statsLine();
    EXPECT_EQ(!line.isHidden(), c.line.has_value());
    if (c.line) {
      EXPECT_EQ(line.text(), *c.line);
    }
  }
  QLocale::setDefault(english);
}

// The code shows only while the model publishes one; setting it back to nullopt hides it again on
// the same view.
TEST_F(MenuBarViewTest, ThePairingCodeShowsWhileATabletWaitsForIt) {
  EXPECT_EQ(view().pairingCode(), std::nullopt);
  server.model.set<&Published::isAdvertising>(true);
  server.model.set<&Published::pairingCode>("004821");
  EXPECT_EQ(view().pairingCode(), "004821") << "exactly as made, leading zeros too";
  // One picture without a look, then one in each look.
  snapshot(view(), "pairing");
  for (const auto& look : testing::kEveryLook)
    snapshot(view(), "pairing", look);
  server.model.set<&Published::pairingCode>(std::nullopt);
  EXPECT_EQ(view().pairingCode(), std::nullopt);
}

// A row appears only for a permission that is missing: the network still being checked gets none.
// The expected rows are listed accessibility first although the states give the screen first, so
// the order comes from the view and not from the struct.
TEST_F(MenuBarViewTest, OnlyMissingPermissionsGetARow) {
  struct Case {
    const char* name;
    PermissionPublished states;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases{
      {"all granted, the network still checking", {PS::granted, PS::granted, LN::checking}, {}},
      {"the network denied", {PS::granted, PS::granted, LN::denied}, {"localNetwork"}},
      {"screen stale and accessibility to relaunch",
       {.screen = PS::stale, .accessibility = PS::needsRelaunch, .localNetwork = LN::granted},
       {"accessibility", "screenRecording"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The states are pinned on the monitor directly, and the same view has to rebuild its rows
    // from them.
    world.monitor->fix(c.states);
    std::vector<std::string> rows;
    for (auto* row : view().permissionRows())
      rows.push_back(row->objectName().toStdString());
    EXPECT_EQ(rows, c.rows);
  }
  // The setup button calls only the local showSetup action and asks nothing of the server.
  view().permissionsSetupButton().click();
  EXPECT_EQ(actions, std::vector<std::string>{"setup"});
  for (const auto& look : testing::kEveryLook)
    snapshot(view(), "permissions-missing", look);
}

// Showing the view asks the server once to refresh the permission state, and nothing else.
TEST_F(MenuBarViewTest, ShowingTheWindowRefreshesThePermissions) {
  view().show();
  EXPECT_EQ(server.calls, std::vector<std::string>{"refreshPermissionState"});
}

TEST_F(MenuBarViewTest, TheSourceTilesShowTheirShortcutsAndChooseTheirSource) {
  // Only three actions get bindings, so the quick region tile has no shortcut and its expected
  // text is empty.
  server.model.set<&Published::hotKeys>(settings::HotKeyBindings{
      {HotKeyAction::picker, settings::defaultShortcut(HotKeyAction::picker)},
      {HotKeyAction::region, settings::defaultShortcut(HotKeyAction::region)},
      {HotKeyAction::fullDisplay, settings::defaultShortcut(HotKeyAction::fullDisplay)}});
  server.model.set<&Published::activeSource>(CaptureSource::window(
      {.windowID = 3, .ownerPID = 9, .title = "sketch.kra", .appName = "Krita"}));
  // The streamed line reads the kind, then the app name and the window title.
  EXPECT_EQ(view().sources().streamedText(), "Window · Krita — sketch.kra");
  EXPECT_EQ(view().sources().streamedGlyph().glyph(), MenuGlyph::window);
  const std::vector<std::pair<HotKeyAction, QString>> shortcuts{
      {HotKeyAction::picker, "Ctrl+Alt+Super+P"},
      {HotKeyAction::region, "Ctrl+Alt+Super+R"},
      {HotKeyAction::quickRegion, ""},
      {HotKeyAction::fullDisplay, "Ctrl+Alt+Super+F"}};
  view().show();
  processEvents();
  // Measured after showing and processing events, once the layout has given the tiles their sizes.
  const int width = view().sources().button(HotKeyAction::picker).width();
  const int height = view().sources().button(HotKeyAction::picker).height();
  // Showing the view already asked the server for a refresh, so the calls are cleared and only the
  // tiles' clicks remain to compare.
  server.calls.clear();
  for (const auto& [action, shortcut] : shortcuts) {
    auto& button = view().sources().button(action);
    EXPECT_EQ(button.shortcutText(), shortcut);
    EXPECT_NEAR(button.width(), width, 1) << "tiles share the row equally";
    EXPECT_EQ(button.height(), height) << "a tile without a shortcut keeps its empty line";
    button.click();
  }
  // The numbers are the actions cast to int, in the order the tiles were clicked: picker, region,
  // quick region, full display.
  EXPECT_EQ(server.calls, (std::vector<std::string>{"chooseSource 0", "chooseSource 1",
                                                    "chooseSource 2", "chooseSource 3"}));
  // Every other source kind maps to the glyph that streamedGlyph gives for its kind; a region
  // source counts as an area.
  const std::vector<std::pair<CaptureSource, StreamedKind>> kinds{
      {CaptureSource::display(7), StreamedKind::display},
      {CaptureSource::app({.pid = 9, .bundleID = "org.kde.krita", .name = "Krita", .displayID = 7}),
       StreamedKind::app},
      {CaptureSource::region(7, {0, 0, 1280, 720}), StreamedKind::area}};
  for (const auto& [source, kind] : kinds) {
    server.model.set<&Published::activeSource>(source);
    EXPECT_EQ(view().sources().streamedGlyph().glyph(), streamedGlyph(kind));
  }
}

// The column reads its starting values from the model, each control's change reaches the server
// only as a call, and the column's other buttons call only local actions.
TEST_F(MenuBarViewTest, TheSettingsWriteThroughTheServer) {
  server.model.set<&Published::quality>(settings::StreamQuality::retina);
  server.model.set<&Published::requirePairingCode>(true);
  server.model.set<&Published::showFitButton>(false);
  server.model.set<&Published::pairedDeviceCount>(0);
  auto& column = view().settingsColumn();
  QStringList qualities;
  for (int i = 0; i < column.quality().count(); ++i)
    qualities << column.quality().itemText(i);
  EXPECT_EQ(qualities, (QStringList{"Sharpest (full resolution)", "Balanced",
                                    "Performance (lowest latency)"}));
  // Index 0 is the sharpest entry, the one the retina quality maps to.
  EXPECT_EQ(column.quality().currentIndex(), 0);
  EXPECT_TRUE(column.requirePairingCode().isChecked());
  EXPECT_TRUE(column.forgetButton().isHidden()) << "nothing paired, nothing to forget";

  // The forget button's text counts the paired devices, singular for one and plural for two.
  server.model.set<&Published::pairedDeviceCount>(1);
  EXPECT_FALSE(column.forgetButton().isHidden());
  EXPECT_EQ(column.forgetButton().text(), "Forget 1 paired device");
  server.model.set<&Published::pairedDeviceCount>(2);
  EXPECT_EQ(column.forgetButton().text(), "Forget 2 paired devices");
  server.calls.clear();
  // activated emits the signal a person's choice would, and index 2 is the performance entry. The
  // pairing code box flips from true to false and the fit button from false to true, since each
  // click sends the opposite of the published value.
  column.quality().activated(2);
  column.requirePairingCode().click();
  column.fitButton().click();
  column.forgetButton().click();
  EXPECT_EQ(server.calls,
            (std::vector<std::string>{"setQuality 2", "setRequirePairingCode false",
                                      "setShowFitButton true", "forgetPairedDevices"}));
  // These four buttons go to the window's own actions and add no server calls.
  column.profilesButton().click();
  column.setupButton().click();
  view().settingsButton().click();
  view().quitButton().click();
  EXPECT_EQ(actions, (std::vector<std::string>{"profiles", "setup", "settings", "quit"}));
}

// With no displays the label keeps its prefix and nothing after it; names are joined with a comma
// and a space, in the model's order.
TEST_F(MenuBarViewTest, TheFooterNamesTheDisplaysAndTheErrorLineShowsTheLastError) {
  EXPECT_EQ(view().displaysText(), "Displays: ");
  EXPECT_EQ(view().errorText(), std::nullopt);
  server.model.set<&Published::displays>(
      std::vector<protocol::DisplayInfo>{{.id = 7, .name = "Built-in"}, {.id = 9, .name = "DP-1"}});
  server.model.set<&Published::lastError>("Capture failed: the window is gone");
  EXPECT_EQ(view().displaysText(), "Displays: Built-in, DP-1");
  EXPECT_EQ(view().errorText(), "Capture failed: the window is gone");
}

// Every part of the window is filled at once, with a long device name, a missing permission and an
// error, so the pictures and the layout check cover the fullest window.
TEST_F(MenuBarViewTest, PicturesOfABusyWindow) {
  world.monitor->fix(
      {.screen = PS::needsRelaunch, .accessibility = PS::granted, .localNetwork = LN::denied});
  wire::HostStatsMessage stats;
  stats.encoder = "software";
  stats.capture_to_send_ms = 8.4;
  server.model.set<&Published::isAdvertising>(true);
  server.model.set<&Published::connectedDeviceName>("Galaxy Tab S9 of a person with a long name");
  server.model.set<&Published::linkTransport>(Transport::wired);
  server.model.set<&Published::isStreaming>(true);
  server.model.set<&Published::encodedFPS>(60);
  server.model.set<&Published::lastError>("Capture failed: the window is gone");
  server.model.set<&Published::activeSource>(CaptureSource::region(7, {0, 0, 1280, 720}));
  settings::HotKeyBindings hotKeys;
  for (auto action : settings::kAllHotKeyActions)
    hotKeys.emplace(action, settings::defaultShortcut(action));
  server.model.set<&Published::hotKeys>(hotKeys);
  server.model.set<&Published::pairedDeviceCount>(3);
  server.model.set<&Published::requirePairingCode>(true);
  server.model.set<&Published::showFitButton>(false);
  server.model.set<&Published::hostStats>(stats);
  server.model.set<&Published::displays>(
      std::vector<protocol::DisplayInfo>{{.id = 1, .name = "HDMI-1"}, {.id = 2, .name = "DP-2"}});
  for (const auto& look : testing::kEveryLook) {
    snapshot(view(), "streaming", look);
    // Each tile as high as its wrapped title and two-line shortcut, from the first look on.
    EXPECT_EQ(testing::layoutFaults(view()).join('\n').toStdString(), "") << look.name();
  }
}

// A start that could not take the cable port says so where a person looks: the error line.
TEST_F(MenuBarViewTest, PicturesOfAStartThatCouldNotTakeTheCablePort) {
  // Advertising with no tablet, and only the error line telling why cable tablets cannot connect.
  server.model.set<&Published::isAdvertising>(true);
  server.model.set<&Published::displays>(
      std::vector<protocol::DisplayInfo>{{.id = 1, .name = "HDMI-1"}});
  server.model.set<&Published::showFitButton>(false);
  server.model.set<&Published::lastError>(
      "Tablets on a USB cable can\u2019t connect: port 47810 is in use by another program.");
  EXPECT_EQ(view().errorText(),
            "Tablets on a USB cable can\u2019t connect: port 47810 is in use by another program.");
  // Without the Avahi daemon as well: the local network's row, beside the error, does not say
  // that a tablet can still connect over the cable.
  SetupFacts noDaemon;
  noDaemon.discoveryDaemon = false;
  noDaemon.ports = ports::ListeningPorts{40123, 0};
  world.monitor->fix({.screen = PS::granted,
                      .accessibility = PS::granted,
                      .localNetwork = LN::denied,
                      .facts = noDaemon});
  // Screen and accessibility are granted, so the denied local network is the only row left.
  ASSERT_EQ(view().permissionRows().size(), 1u);
  EXPECT_EQ(view().permissionRows()[0]->detailText(),
            "To find your tablet over Wi-Fi. The Avahi daemon isn't running, so tablets can't "
            "find Qelhost.");
  for (const auto& look : testing::kEveryLook)
    snapshot(view(), "cable-port-taken", look);
}

TEST_F(MenuBarViewTest, ThePopupIsPlacedAgainAsItsContentSettlesAndFitsBothScreens) {
  MenuBarWindow window(server, *world.monitor, {});
  for (const auto& screen : testing::kScreenSizes) {
    // A tray at the bottom of the screen: the popup opens above the icon.
    const QRect icon(screen.available.right() - 40, screen.available.bottom() - 23, 24, 24);
    window.setAvailableArea(screen.available);
    for (const auto& look : testing::kEveryLook) {
      SCOPED_TRACE(std::string(screen.name) + " " + look.name());
      // Reset each time before opening so the popup first opens at its smaller size and only grows
      // afterwards.
      granted();
      server.model.set<&Published::connectedDeviceName>(std::nullopt);
      server.model.set<&Published::lastError>(std::nullopt);
      widgets::applyLook(window.window(), look);
      // The window was hidden at the end of the previous round, so this toggle opens it.
      window.toggleUnder(icon);
      processEvents();
      ASSERT_TRUE(window.isOpen());
      // Taller once open: a permission goes missing, a tablet connects and an error shows.
      world.monitor->fix(
          {.screen = PS::notGranted, .accessibility = PS::stale, .localNetwork = LN::denied});
      server.model.set<&Published::connectedDeviceName>("Pad");
      server.model.set<&Published::lastError>("Capture failed: the window is gone");
      for (int round = 0; round < 4; ++round)  // the layouts settle from the inside out
        processEvents();
      const QRect frame = window.window().frameGeometry();
      EXPECT_TRUE(screen.available.contains(frame))
          << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
      // A popup that fits above the icon ends on the row just above it; one too tall for that is
      // moved to the area's top.
      if (frame.height() < screen.available.height() - icon.height()) {
        EXPECT_EQ(frame.bottom(), icon.top() - 1) << "still hanging from the icon";
      } else {
        EXPECT_EQ(frame.top(), screen.available.top()) << "as high as the screen, and scrolls";
      }
      EXPECT_EQ(testing::layoutFaults(window.window(), screen.available).join('\n').toStdString(),
                "");
      snapshot(window.window(), std::string("popup-") + screen.name, look);
      // Hidden so that the next toggle opens the popup instead of closing it.
      window.hide();
    }
  }
}

// Without a tray: the window stands where it was put, low on the screen, when a tablet asks for
// the code; the box that appears moves the window up instead of below the screen's edge.
TEST_F(MenuBarViewTest, TheWindowWithoutATrayStaysOnTheScreenWhenTheCodeAppears) {
  MenuBarWindow window(server, *world.monitor, {});
  for (const auto& screen : testing::kScreenSizes) {
    window.setAvailableArea(screen.available);
    for (const auto& look : testing::kEveryLook) {
      SCOPED_TRACE(std::string(screen.name) + " " + look.name());
      // Advertising without a code first, so the window starts at its size without the code box.
      server.model.set<&Published::isAdvertising>(true);
      server.model.set<&Published::pairingCode>(std::nullopt);
      widgets::applyLook(window.window(), look);
      window.showWindow();
      for (int round = 0; round < 4; ++round)
        processEvents();
      ASSERT_FALSE(window.isPopup());
      // Moved so its frame's bottom sits on the area's bottom edge, 40 pixels from the left,
      // leaving no room below for growth.
      window.window().move(screen.available.left() + 40,
                           screen.available.bottom() - window.window().frameGeometry().height());
      processEvents();
      // The code now appears and the window grows; the checks that follow expect it to have moved
      // up rather than run past the edge.
      server.model.set<&Published::isAdvertising>(false);
      server.model.set<&Published::pairingCode>("004821");
      for (int round = 0; round < 4; ++round)  // the layouts settle from the inside out
        processEvents();
      const QRect frame = window.window().frameGeometry();
      EXPECT_TRUE(screen.available.contains(frame))
          << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
      EXPECT_EQ(testing::layoutFaults(window.window(), screen.available).join('\n').toStdString(),
                "");
      snapshot(window.window(), std::string("window-code-") + screen.name, look);
      window.hide();
    }
  }
}

// popupPlacement takes the icon, the popup's size and the available area, and returns the popup's
// frame.
TEST(MenuBarWindowPlacement, ThePopupHangsUnderTheIconAndStaysOnTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize size(300, 500);
  struct Case {
    const char* name;
    QRect icon;
    QRect available;
    QRect placed;
  };
  // Worked numbers: the icon's right edge at 1903 less a width of 300 gives x 1604, and y 24 is
  // the row under an icon ending at 23; above a bottom icon at 1056, y is 1056 − 500 = 556; a
  // 300-high area keeps the top at 24 and lets the rest run below; on the second screen 3824 − 300
  // gives 3524.
  const std::vector<Case> cases{
      {"a tray at the top right: under the icon, trailing edges aligned",
       {1880, 0, 24, 24},
       {0, 24, 1920, 1056},
       {1604, 24, 300, 500}},
      {"a tray at the bottom: above the icon",
       {1880, 1056, 24, 24},
       {0, 0, 1920, 1056},
       {1604, 556, 300, 500}},
      {"an icon at the left edge: moved right onto the screen",
       {0, 0, 24, 24},
       {0, 24, 1920, 1056},
       {0, 24, 300, 500}},
      {"a screen lower than the window: its top stays visible",
       {1880, 0, 24, 24},
       {0, 24, 1920, 300},
       {1604, 24, 300, 500}},
      {"a second screen to the right",
       {3800, 0, 24, 24},
       {1920, 24, 1920, 1056},
       {3524, 24, 300, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(popupPlacement(c.icon, size, c.available), c.placed);
  }
  // An icon straddling the screen's bottom right corner still gives a popup that lies wholly on
  // the screen.
  EXPECT_TRUE(screen.contains(popupPlacement({1900, 1070, 20, 10}, size, screen)));
}

}  // namespace
}  // namespace qel::host::ui
