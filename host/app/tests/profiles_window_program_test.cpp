// The App Profiles window in the program as it is composed for a user, on an X server of the
// test's own, with a tablet on the cable: a profile deleted through the window's widgets is gone
// from the tablet's next snapshot and from profiles.json, a profile the tablet sends shows in
// the open window, and a Quick Key added through the widgets reaches the tablet and is there
// again after a restart.
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <fstream>

#include <gtest/gtest.h>

#include <qel/wire_messages.hpp>

#include "ComposedProgram.hpp"
#include "ProgramFixtures.hpp"
#include "profiles/ProfileLibrary.hpp"
#include "profiles/widgets/QuickKeysTab.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;
using protocol::MessageType;

std::optional<wire::ProfilesSnapshotMessage> lastSnapshot(const tablet::TabletSim& tablet) {
  std::optional<wire::ProfilesSnapshotMessage> snapshot;
  for (const auto& message : tablet.received())
    if (message.type == MessageType::profilesSnapshot)
      if (auto decoded = wire::decode_profiles_snapshot(textOf(message)))
        snapshot = std::move(*decoded);
  return snapshot;
}

std::size_t snapshotCount(const tablet::TabletSim& tablet) {
  std::size_t count = 0;
  for (const auto& message : tablet.received())
    count += message.type == MessageType::profilesSnapshot;
  return count;
}

bool holds(const wire::ProfilesSnapshotMessage& snapshot, std::string_view appKey) {
  return std::ranges::any_of(snapshot.profiles,
                             [&](const profile::Profile& p) { return p.app_key == appKey; });
}

void send(tablet::TabletSim& tablet, MessageType type, const std::string& text) {
  tablet.send(type, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

using ProfilesWindowProgramTest = XServerInOwnNetworkTest;

TEST_F(ProfilesWindowProgramTest, AProfileDeletedInTheWindowIsGoneFromTheTabletAndTheFile) {
  // The program's composition, as main puts it together.
  ComposedProgram program(display());
  auto& parts = program.parts;
  auto& delegate = parts.delegate();
  auto& appWindows = parts.appWindows();
  auto& profiles = parts.profiles();
  delegate.server();
  delegate.applicationDidFinishLaunching();

  CableTablet tablet("PAD-1");
  ASSERT_TRUE(tablet.sim);
  tablet.sim->hello();
  ASSERT_TRUE(pumpUntil([&] { return snapshotCount(*tablet.sim) >= 1; }, 20s));

  // The tablet stores a profile; the open window shows it.
  appWindows.profilesWindows().showProfilesWindow(std::nullopt);
  auto* window = appWindows.profilesWindows().window();
  ASSERT_TRUE(window);
  wire::ProfileUpsertMessage upsert;
  upsert.profile =
      *profile::decode_profile(R"({"schema":1,"appKey":"com.example.paint","name":"Paint Mine",)"
                               R"("updatedAt":"2031-05-01T10:00:00Z","groups":[]})");
  send(*tablet.sim, MessageType::profileUpsert, wire::encode_profile_upsert(upsert));
  ASSERT_TRUE(pumpUntil([&] { return window->row("com.example.paint") != nullptr; }, 10s));
  const auto file = home.data() / "Qelhost/profiles.json";
  const auto savedText = [&] {
    std::ifstream saved(file);
    return std::string((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  };
  // Saved a moment later, on the saving queue.
  ASSERT_TRUE(
      pumpUntil([&] { return savedText().find("com.example.paint") != std::string::npos; }, 10s));

  // Deleted through the row's menu and the confirmation, as a person does it.
  window->model().selection().select("com.example.paint");
  std::unique_ptr<QMenu> menu(window->rowMenu(*profiles.entry("com.example.paint")));
  QAction* remove = nullptr;
  for (auto* action : menu->actions())
    if (action->text() == "Delete")
      remove = action;
  ASSERT_TRUE(remove);
  remove->trigger();
  ASSERT_TRUE(pumpUntil([&] { return window->alertBox() != nullptr; }, 5s));
  QPushButton* confirm = nullptr;
  for (auto* button : window->alertBox()->findChildren<QPushButton*>())
    if (button->text() == "Delete")
      confirm = button;
  ASSERT_TRUE(confirm);
  confirm->click();
  ASSERT_TRUE(pumpUntil([&] { return window->row("com.example.paint") == nullptr; }, 5s));
  EXPECT_TRUE(window->showsPlaceholder());

  // The tablet asks for the profiles again.
  const auto before = snapshotCount(*tablet.sim);
  send(*tablet.sim, MessageType::profilesSnapshot, "");
  ASSERT_TRUE(pumpUntil([&] { return snapshotCount(*tablet.sim) > before; }, 10s));
  const auto snapshot = lastSnapshot(*tablet.sim);
  ASSERT_TRUE(snapshot);
  EXPECT_FALSE(holds(*snapshot, "com.example.paint"));
  EXPECT_TRUE(holds(*snapshot, "*"));
  EXPECT_TRUE(
      pumpUntil([&] { return savedText().find("com.example.paint") == std::string::npos; }, 10s))
      << savedText();
}

// Whether the tablet was told of a profile for "*" holding a Quick Key named `name`.
bool toldOfKey(const tablet::TabletSim& tablet, std::string_view name) {
  for (const auto& message : tablet.received())
    if (message.type == MessageType::profileChanged)
      if (auto changed = wire::decode_profile_changed(textOf(message)); changed && changed->profile)
        for (const auto& group : changed->profile->groups)
          for (const auto& key : group.keys)
            if (key.name == name && changed->profile->app_key == "*")
              return true;
  return false;
}

TEST_F(ProfilesWindowProgramTest, AQuickKeyAddedInTheWindowReachesTheTabletAndOutlivesARestart) {
  {
    ComposedProgram program(display());
    program.parts.delegate().server();
    program.parts.delegate().applicationDidFinishLaunching();
    CableTablet tablet("PAD-1");
    ASSERT_TRUE(tablet.sim);
    tablet.sim->hello();
    ASSERT_TRUE(pumpUntil([&] { return snapshotCount(*tablet.sim) >= 1; }, 20s));

    // Added as a person does it: the profile for every other app, Add Key, a name, Save.
    auto& windows = program.parts.appWindows().profilesWindows();
    windows.showProfilesWindow(std::nullopt);
    auto* window = windows.window();
    ASSERT_TRUE(window);
    window->model().selection().select("*");
    ASSERT_TRUE(
        pumpUntil([&] { return window->detail() && window->detail()->quickKeysTab(); }, 5s));
    auto* tab = window->detail()->quickKeysTab();
    tab->addButton().click();
    ASSERT_TRUE(pumpUntil([&] { return tab->editor() != nullptr; }, 5s));
    auto* editor = tab->editor();
    editor->nameField().setText("Stamp");
    emit editor->nameField().textEdited("Stamp");
    editor->saveButton().click();
    ASSERT_TRUE(pumpUntil([&] { return toldOfKey(*tablet.sim, "Stamp"); }, 10s));
  }

  // The program again, over the same profiles file.
  std::ifstream saved(home.data() / "Qelhost/profiles.json");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"Stamp\""), std::string::npos) << text;
  ComposedProgram again(display());
  again.parts.delegate().server();
  again.parts.delegate().applicationDidFinishLaunching();
  CableTablet tablet("PAD-2");
  ASSERT_TRUE(tablet.sim);
  tablet.sim->hello();
  ASSERT_TRUE(pumpUntil([&] { return snapshotCount(*tablet.sim) >= 1; }, 20s));
  const auto snapshot = lastSnapshot(*tablet.sim);
  ASSERT_TRUE(snapshot);
  bool found = false;
  for (const auto& profile : snapshot->profiles)
    for (const auto& group : profile.groups)
      for (const auto& key : group.keys)
        found = found || (profile.app_key == "*" && key.name == "Stamp");
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qel::host::app
