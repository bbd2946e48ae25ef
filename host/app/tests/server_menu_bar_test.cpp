// The menu window's view of the server: what the window derives from the server's published state
// (the kind and text of what streams, the shortcuts as the user reads them, the display names),
// every change of the server reaches the window, and the window's controls reach the server.
#include "app/ServerMenuBar.hpp"

#include <gtest/gtest.h>

#include "tests/support/server/ServerWorld.hpp"

namespace qel::host::app {
namespace {

using settings::HotKeyAction;
using video::CaptureSource;

TEST(MenuBarStateTest, WhatStreamsIsShownByItsKindAndDescription) {
  struct Case {
    CaptureSource source;
    ui::StreamedKind kind;
    std::string text;
  };
  const std::vector<Case> cases{
      {CaptureSource::display(7), ui::StreamedKind::display, "Display"},
      {CaptureSource::window(
           {.windowID = 3, .ownerPID = 9, .title = "sketch.kra", .appName = "Krita"}),
       ui::StreamedKind::window, "Window · Krita — sketch.kra"},
      {CaptureSource::app({.pid = 9, .bundleID = "org.kde.krita", .name = "Krita", .displayID = 7}),
       ui::StreamedKind::app, "App · Krita"},
      {CaptureSource::region(7, {0, 0, 1280, 720}), ui::StreamedKind::area, "Area · 1280×720"},
  };
  for (const auto& c : cases) {
    server::PublishedState published;
    published.activeSource = c.source;
    const auto state = ui::menuBarState(published);
    EXPECT_EQ(state.streamedKind, c.kind) << c.text;
    EXPECT_EQ(state.streamedDescription, c.text);
  }
}

TEST(MenuBarStateTest, ShortcutsAndDisplaysAreShownAsTheUserReadsThem) {
  server::PublishedState published;
  published.hotKeys = {{HotKeyAction::picker, settings::defaultShortcut(HotKeyAction::picker)},
                       {HotKeyAction::fullDisplay, {.keyCode = 3, .carbonModifiers = 0x100}}};
  published.displays = {{.id = 7, .name = "Built-in"}, {.id = 9, .name = "DP-1"}};
  const auto state = ui::menuBarState(published);
  EXPECT_EQ(state.shortcuts,
            (std::map<HotKeyAction, std::string>{{HotKeyAction::picker, "Ctrl+Alt+Super+P"},
                                                 {HotKeyAction::fullDisplay, "Ctrl+F"}}))
      << "an action without a shortcut is left out";
  EXPECT_EQ(state.displayNames, (std::vector<std::string>{"Built-in", "DP-1"}));
}

class ServerMenuBarTest : public ::testing::Test, public testing::ServerWorld {
 protected:
  std::shared_ptr<server::ServerController> server = makeServer();
  ServerMenuBar menu{*server};
};

TEST_F(ServerMenuBarTest, TheWindowHearsTheServersChangesAndItsControlsReachTheServer) {
  int changes = 0;
  const auto subscription = menu.published().subscribe([&](runtime::ModelField) { ++changes; });
  menu.setQuality(settings::StreamQuality::performance);
  EXPECT_EQ(&menu.published(), &server->published()) << "the window reads the server's own state";
  EXPECT_EQ(menu.published().state().quality, settings::StreamQuality::performance);
  menu.setRequirePairingCode(true);
  EXPECT_TRUE(menu.published().state().requirePairingCode);
  menu.setShowFitButton(false);
  EXPECT_FALSE(menu.published().state().showFitButton);
  EXPECT_GE(changes, 3);

  // The area tile opens the area selector, as its shortcut does.
  menu.chooseSource(HotKeyAction::region);
  EXPECT_EQ(regionSelector.shownWith.size(), 1u);
  // Without a tablet Disconnect has nothing to end.
  menu.disconnect();
  loop.advanceBy(std::chrono::seconds(1));
  EXPECT_EQ(menu.published().state().connectedDeviceName, std::nullopt);
}

}  // namespace
}  // namespace qel::host::app
