// The host's own settings on the server: the global shortcuts (assigning with its four checks,
// restoring, storing, pressing), the Fit button and quick-stamp settings, forgetting the paired
// tablets, and the pairing-code requirement that is never written from its default.
#include <gtest/gtest.h>

#include <limits>

#include "server/ServerController.hpp"
#include "settings/HotKeySettings.hpp"
#include "tests/support/server/ServerWorld.hpp"

namespace qel::host::server {
namespace {

using settings::HotKeyAction;
using settings::RecordedShortcut;

// The defaults' modifier mask. The stored JSON below writes it in decimal, so 0x1900 appears there
// as 6400.
constexpr std::uint32_t kControlOptionCommand = 0x1900;

// Copies the text's characters one by one into bytes, the raw form the cloud store keeps.
base::Bytes bytes(std::string_view text) {
  return base::Bytes(text.begin(), text.end());
}

// ServerWorld provides the hot-key double, the journal, the simulated defaults and cloud, the loop
// and makeServer, so each test builds its own server against fresh doubles.
class ServerSettingsTest : public ::testing::Test, public testing::ServerWorld {};

TEST_F(ServerSettingsTest, AssigningAShortcutChecksInOrderAndTheFirstFailureDecides) {
  auto server = makeServer();
  // The desktop keeps this combination and {35, 0x200}. The first case also uses {35, 0x200}, yet
  // it gets the modifier message, which shows the modifier check runs before the desktop check.
  const RecordedShortcut systemWide{49, 0x100};  // Ctrl+Space, the desktop's own
  hotKeys.systemShortcuts = {systemWide, {35, 0x200}};
  // The double refuses only this combination, with kHotKeyExists, and the server turns that
  // refusal into the X-server text.
  const RecordedShortcut taken{8, 0x1800};  // held by another program
  hotKeys.refused = {{taken, platform::kHotKeyExists}};
  struct Case {
    HotKeyAction action;
    RecordedShortcut shortcut;
    std::optional<std::string> answer;
  };
  // The cases follow the check order. First comes a missing Ctrl, Alt or Super, then a combination
  // another action holds (15 is region's, 0 is quickRegion's), then the desktop's own shortcut,
  // then the platform's refusal.
  const std::vector<Case> cases{
      {HotKeyAction::picker,
       {35, 0x200},
       "Include at least one of Ctrl, Alt or Super so normal typing isn't intercepted."},
      {HotKeyAction::picker,
       {35, 0},
       "Include at least one of Ctrl, Alt or Super so normal typing "
       "isn't intercepted."},
      {HotKeyAction::picker,
       {15, kControlOptionCommand},
       "Already assigned to “Select area to stream”."},
      {HotKeyAction::fullDisplay,
       {0, kControlOptionCommand},
       "Already assigned to “Quick-stamp area at cursor”."},
      {HotKeyAction::region, systemWide,
       "That combination is one of the desktop's own shortcuts (see the keyboard shortcuts in "
       "your desktop's settings)."},
      {HotKeyAction::region, taken,
       "The X server refused that combination — most likely another program already uses it."},
      // An action's own shortcut is no conflict; registering it again succeeds.
      {HotKeyAction::region, {15, kControlOptionCommand}, std::nullopt},
  };
  // This check runs after every case, failures included. Region must stay on 15 with the default
  // mask, so no failed assignment ever unbinds the earlier one.
  for (const auto& c : cases) {
    EXPECT_EQ(server->assignHotKey(c.action, c.shortcut), c.answer)
        << settings::rawValue(c.action) << " " << c.shortcut.keyCode;
    EXPECT_EQ(hotKeys.registered.at("region"), (RecordedShortcut{15, kControlOptionCommand}))
        << "the earlier shortcut stays bound";
  }
  EXPECT_EQ(server->published().state().hotKeys.at(HotKeyAction::region),
            (RecordedShortcut{15, kControlOptionCommand}));
}

TEST_F(ServerSettingsTest, ARefusedShortcutLeavesTheEarlierOneBoundAndNothingStored) {
  auto server = makeServer();
  const RecordedShortcut taken{8, 0x1800};
  hotKeys.refused = {{taken, platform::kHotKeyExists}};
  journal.clear();
  // The optional holds a message, so the assignment failed.
  EXPECT_TRUE(server->assignHotKey(HotKeyAction::picker, taken));
  // The first entry is the refused attempt; the second binds the earlier combination again,
  // because trying the new one gave up the old.
  EXPECT_EQ(journal, (doubles::Journal{"hot key picker", "hot key picker"}))
      << "tried, refused, and the earlier one bound again";
  EXPECT_EQ(hotKeys.registered.at("picker"), (RecordedShortcut{35, kControlOptionCommand}));
  EXPECT_EQ(server->published().state().hotKeys.at(HotKeyAction::picker),
            (RecordedShortcut{35, kControlOptionCommand}));
  // Nothing is written, so the stored key stays unset.
  EXPECT_EQ(defaultsText("hotKeys"), "(none)");
}

TEST_F(ServerSettingsTest, AnAssignedShortcutIsBoundStoredAndPublished) {
  auto server = makeServer();
  std::vector<runtime::ModelField> heard;
  // Records every field the published state reports as changed, to show the assignment announces
  // only the hot keys.
  auto subscription = server->published().subscribe([&](auto field) { heard.push_back(field); });
  EXPECT_EQ(server->assignHotKey(HotKeyAction::region, {1, 0x900}), std::nullopt);
  EXPECT_EQ(hotKeys.registered.at("region"), (RecordedShortcut{1, 0x900}));
  EXPECT_EQ(server->published().state().hotKeys.at(HotKeyAction::region),
            (RecordedShortcut{1, 0x900}));
  EXPECT_EQ(heard, (std::vector{runtime::modelField<&PublishedState::hotKeys>}));
  // All four actions are stored, not only the changed one, with masks in decimal: 0x900 is 2304.
  EXPECT_EQ(defaultsText("hotKeys"), R"({"picker":{"keyCode":35,"carbonModifiers":6400},)"
                                     R"("region":{"keyCode":1,"carbonModifiers":2304},)"
                                     R"("quickRegion":{"keyCode":0,"carbonModifiers":6400},)"
                                     R"("fullDisplay":{"keyCode":3,"carbonModifiers":6400}})");
}

TEST_F(ServerSettingsTest, ShortcutsSurviveARestart) {
  {
    auto server = makeServer();
    // The mask 0x300 | 0x800 comes back below as 0xB00.
    ASSERT_EQ(server->assignHotKey(HotKeyAction::quickRegion, {11, 0x300 | 0x800}), std::nullopt);
    // Resetting and draining the loop lets the first server finish its shutdown before the second
    // one starts.
    server.reset();
    loop.runUntilIdle();
  }
  // Emptied, so the binding checked next can only come from the new server reading the stored
  // settings.
  hotKeys.registered.clear();
  auto again = makeServer();
  EXPECT_EQ(hotKeys.registered.at("quickRegion"), (RecordedShortcut{11, 0xB00}));
  EXPECT_EQ(again->published().state().hotKeys.at(HotKeyAction::quickRegion),
            (RecordedShortcut{11, 0xB00}));
}

TEST_F(ServerSettingsTest, RestoringPutsEveryDefaultBackBoundAndStored) {
  auto server = makeServer();
  // Moves picker off its default, so restoring has a change to undo.
  ASSERT_EQ(server->assignHotKey(HotKeyAction::picker, {9, 0x1000}), std::nullopt);
  journal.clear();
  server->restoreDefaultHotKeys();
  // All old combinations are let go before any default is taken: a default may be one another
  // action holds until its own turn.
  EXPECT_EQ(journal,
            (doubles::Journal{"hot key released picker", "hot key released region",
                              "hot key released quickRegion", "hot key released fullDisplay",
                              "hot key picker", "hot key region", "hot key quickRegion",
                              "hot key fullDisplay"}));
  for (const auto action : settings::kAllHotKeyActions) {
    EXPECT_EQ(hotKeys.registered.at(std::string(settings::rawValue(action))),
              settings::defaultShortcut(action));
    EXPECT_EQ(server->published().state().hotKeys.at(action), settings::defaultShortcut(action));
  }
  // Reading the store back gives picker's default again, so the restore was written and not only
  // bound.
  EXPECT_EQ(settings::loadHotKeys(*sim.defaults).at(HotKeyAction::picker),
            (RecordedShortcut{35, kControlOptionCommand}));
  EXPECT_NE(defaultsText("hotKeys"), "(none)");
}

TEST_F(ServerSettingsTest, TheHostsOwnSettingsArePublishedAndStored) {
  auto server = makeServer();
  server->setShowFitButton(false);
  server->setQuickRegionWidth(100);  // below the stepper's range: stored as typed
  server->setQuickRegionHeight(1000.5);
  const auto& state = server->published().state();
  EXPECT_FALSE(state.showFitButton);
  EXPECT_EQ(state.quickRegionWidth, 100);
  EXPECT_EQ(state.quickRegionHeight, 1000.5);
  // Stored as a double (100.0) even though it was set from an integer.
  EXPECT_EQ(sim.defaults->object("showFitButton"), platform::DefaultsValue(false));
  EXPECT_EQ(sim.defaults->object("quickRegionWidth"), platform::DefaultsValue(100.0));
  EXPECT_EQ(sim.defaults->object("quickRegionHeight"), platform::DefaultsValue(1000.5));
}

TEST_F(ServerSettingsTest, AStoredQuickStampSizeThatIsNoSizeReadsAsTheDefault) {
  // A NaN width and a negative height are not sizes, and each falls back to its default, 960 by
  // 720.
  sim.defaults->set("quickRegionWidth", std::numeric_limits<double>::quiet_NaN());
  sim.defaults->set("quickRegionHeight", -720.0);
  auto server = makeServer();
  EXPECT_EQ(server->published().state().quickRegionWidth, 960);
  EXPECT_EQ(server->published().state().quickRegionHeight, 720);
}

TEST_F(ServerSettingsTest, ForgettingThePairedDevicesEmptiesTheSyncedList) {
  // Two ids in the synced list give a count of 2.
  sim.cloud->setData("sync.pairedDevices", bytes(R"(["a","b"])"));
  auto server = makeServer();
  ASSERT_EQ(server->published().state().pairedDeviceCount, 2);
  server->forgetPairedDevices();
  EXPECT_EQ(server->published().state().pairedDeviceCount, 0);
  // Emptied in the cloud and mirrored to the local defaults.
  EXPECT_EQ(sim.cloud->data("sync.pairedDevices"), bytes("[]"));
  EXPECT_EQ(defaultsText("sync.pairedDevices"), "[]");
}

TEST_F(ServerSettingsTest, ThePairingCodeRequirementIsNeverWrittenFromItsDefault) {
  auto server = makeServer();
  // Acts as another device writing the key: the value comes in as an external change naming that
  // key, and the loop runs so the server hears it.
  auto change = [&](base::Bytes value) {
    sim.cloud->injectExternalChange({{"sync.macRequireCode", std::move(value)}},
                                    std::vector<std::string>{"sync.macRequireCode"});
    loop.runUntilIdle();
  };
  change(bytes("yes"));
  EXPECT_FALSE(server->published().state().requirePairingCode) << "unreadable reads as false";
  EXPECT_EQ(sim.cloud->data("sync.macRequireCode"), bytes("yes")) << "and is not written back";
  // An explicit choice is written to the cloud, unlike the value read at 465.
  server->setRequirePairingCode(false);
  EXPECT_EQ(sim.cloud->data("sync.macRequireCode"), bytes("false")) << "the user's choice is";
  change(bytes("true"));
  EXPECT_TRUE(server->published().state().requirePairingCode);
  // A readable external value is also copied into the local defaults.
  EXPECT_EQ(defaultsText("sync.macRequireCode"), "true");
}

}  // namespace
}  // namespace qel::host::server
