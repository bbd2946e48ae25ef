// The settings window over a server in the simulated world: the shortcut recorder (which presses
// it takes, cancels or refuses, with the server's refusal texts), each control's write into the
// stored settings, what it shows and what not, the window made once, its pictures at both screen
// sizes with the layout check, and the window growing for each status line that appears.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWindow>
#include <functional>

#include "app/ServerSettings.hpp"
#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/platform/SimLoginItem.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "platform/standin/LocalCloudStore.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "server/ServerController.hpp"
#include "tests/support/server/ServerWorld.hpp"
#include "tests/widgets/LayoutCheck.hpp"
#include "tests/widgets/WidgetTest.hpp"
#include "ui/widgets/SettingsView.hpp"
#include "ui/widgets/SettingsWindows.hpp"
#include "widgets/ScreenFit.hpp"

namespace qel::host::app {
namespace {

using settings::HotKeyAction;
using settings::RecordedShortcut;
using ui::SettingsView;

// Literal modifier bits of a Mac key event.
constexpr std::uint8_t kShift = 1, kControl = 2, kOption = 4, kCommand = 8;
constexpr std::uint32_t kControlOptionCommand = 0x1900;
base::Bytes bytes(std::string_view text) {
  return base::Bytes(text.begin(), text.end());
}

constexpr char kIdleLine[] =
    "Click a shortcut, then press the new combination. Shortcuts work system-wide.";

class SettingsWindowTest : public testing::WidgetTest, public testing::ServerWorld {
 protected:
  SettingsWindowTest() {
    view.resize(view.sizeHint());
    view.show();
    processEvents();
  }

  // A press as the desktop delivers it to the window: its scan code stands for the Mac key.
  void press(std::uint16_t keyCode, std::uint8_t modifiers) {
    const std::uint32_t scanCode = 300U + keyCode;
    platform::MacKeyEvent mac;
    mac.keyCode = keyCode;
    mac.modifiers = modifiers;
    sim.keyTranslator->define(scanCode, modifiers, mac);
    QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, scanCode, 0, modifiers);
    QCoreApplication::sendEvent(view.windowHandle(), &event);
    processEvents();
  }
  QString label(HotKeyAction action) const { return view.shortcutButton(action).text(); }

  // Two tablets were paired before.
  std::shared_ptr<server::ServerController> server =
      (sim.cloud->setData("sync.pairedDevices", bytes(R"(["a","b"])")), makeServer());
  ServerSettings service{*server};
  SettingsView view{service, *sim.keyTranslator, [this](std::string_view url) {
                      opened.emplace_back(url);
                      return opens;
                    }};
  std::vector<std::string> opened;
  bool opens = true;
};

TEST_F(SettingsWindowTest, EachPressWhileRecordingIsTakenCancelledOrRefusedWithItsText) {
  hotKeys.systemShortcuts = {{49, 0x100}};  // Ctrl+Space, the desktop's own
  struct Case {
    const char* what;
    std::uint16_t keyCode;
    std::uint8_t modifiers;
    // The recorder line afterwards, and the picker's label.
    std::string line;
    std::string pickerLabel;
  };
  const std::vector<Case> cases{
      {"Escape alone cancels", 53, 0, kIdleLine, "Ctrl+Alt+Super+P"},
      {"a letter alone is refused", 13, 0,
       "Include at least one of Ctrl, Alt or Super so normal typing isn't intercepted.",
       "Ctrl+Alt+Super+P"},
      {"shift is not enough", 13, kShift,
       "Include at least one of Ctrl, Alt or Super so normal typing isn't intercepted.",
       "Ctrl+Alt+Super+P"},
      {"another action's shortcut", 15, kControl | kOption | kCommand,
       "Already assigned to “Select area to stream”.", "Ctrl+Alt+Super+P"},
      {"a system shortcut", 49, kCommand,
       "That combination is one of the desktop's own shortcuts (see the keyboard shortcuts in "
       "your desktop's settings).",
       "Ctrl+Alt+Super+P"},
      {"its own shortcut again", 35, kControl | kOption | kCommand, kIdleLine, "Ctrl+Alt+Super+P"},
      {"shift and Escape is recorded", 53, kShift | kCommand, kIdleLine, "Ctrl+Shift+Esc"},
      {"a new combination", 13, kOption | kCommand, kIdleLine, "Ctrl+Alt+W"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.shortcutButton(HotKeyAction::picker).click();
    processEvents();
    ASSERT_TRUE(view.watchingKeys());
    EXPECT_EQ(label(HotKeyAction::picker), "Type shortcut…");
    EXPECT_EQ(view.recorderLine(), "Press the new key combination… (esc to cancel)");
    press(c.keyCode, c.modifiers);
    EXPECT_FALSE(view.watchingKeys()) << "one press ends the recording";
    EXPECT_EQ(view.recorderLine().toStdString(), c.line);
    EXPECT_EQ(view.recorderLineIsError(), c.line != kIdleLine);
    EXPECT_EQ(label(HotKeyAction::picker).toStdString(), c.pickerLabel);
  }
  EXPECT_EQ(server->published().state().hotKeys.at(HotKeyAction::picker),
            (RecordedShortcut{13, 0x900}));
  EXPECT_NE(defaultsText("hotKeys").find("\"picker\""), std::string::npos);
}

TEST_F(SettingsWindowTest, ARefusalStaysUntilTheNextRecordingOrEscapeAndRestoringClearsIt) {
  view.shortcutButton(HotKeyAction::region).click();
  press(13, 0);
  ASSERT_TRUE(view.recorderLineIsError());
  // Nothing is recorded now: presses reach the windows again, and the refusal stays.
  press(13, 0);
  EXPECT_TRUE(view.recorderLineIsError());

  view.shortcutButton(HotKeyAction::region).click();
  EXPECT_FALSE(view.recorderLineIsError()) << "a new recording clears it";
  press(13, 0);
  view.shortcutButton(HotKeyAction::fullDisplay).click();
  press(53, 0);
  EXPECT_EQ(view.recorderLine(), kIdleLine) << "Escape clears it";

  // A click on the button being recorded ends the recording; one on another row moves it.
  view.shortcutButton(HotKeyAction::picker).click();
  view.shortcutButton(HotKeyAction::region).click();
  EXPECT_EQ(view.recorder().state().recordingAction, HotKeyAction::region);
  EXPECT_EQ(label(HotKeyAction::picker), "Ctrl+Alt+Super+P");
  view.shortcutButton(HotKeyAction::region).click();
  EXPECT_FALSE(view.watchingKeys());

  view.shortcutButton(HotKeyAction::quickRegion).click();
  press(13, kControl | kCommand);
  view.shortcutButton(HotKeyAction::region).click();
  press(13, 0);
  ASSERT_EQ(label(HotKeyAction::quickRegion), "Ctrl+Super+W");
  view.restoreDefaults().click();
  processEvents();
  EXPECT_EQ(label(HotKeyAction::quickRegion), "Ctrl+Alt+Super+A");
  EXPECT_FALSE(view.recorderLineIsError());
}

TEST_F(SettingsWindowTest, HidingTheWindowEndsTheRecordingAndKeysGoOnAgain) {
  view.shortcutButton(HotKeyAction::picker).click();
  ASSERT_TRUE(view.watchingKeys());
  view.hide();
  processEvents();
  EXPECT_FALSE(view.watchingKeys());
  EXPECT_FALSE(view.recorder().state().recordingAction);
  EXPECT_EQ(server->published().state().hotKeys.at(HotKeyAction::picker),
            (RecordedShortcut{35, kControlOptionCommand}));
}

TEST_F(SettingsWindowTest, EachControlWritesItsSetting) {
  auto& stampWidth = *view.stampWidth().field;
  stampWidth.setText("100");
  emit stampWidth.editingFinished();
  EXPECT_EQ(server->published().state().quickRegionWidth, 100) << "typed values are not clamped";
  view.stampWidth().up->click();
  EXPECT_EQ(server->published().state().quickRegionWidth, 200) << "the stepper keeps its bounds";
  view.stampHeight().down->click();
  EXPECT_EQ(server->published().state().quickRegionHeight, 700);
  view.sizeButton(3).click();
  EXPECT_EQ(server->published().state().quickRegionWidth, 640);
  EXPECT_EQ(server->published().state().quickRegionHeight, 1000);
  EXPECT_EQ(stampWidth.text(), "640");
  auto& stampHeight = *view.stampHeight().field;
  stampHeight.setText("tall");
  emit stampHeight.editingFinished();
  EXPECT_EQ(server->published().state().quickRegionHeight, 1000);
  EXPECT_EQ(stampHeight.text(), "1000")
      << "an unreadable entry shows the value again, without a group separator";
  stampHeight.setText("1,200");
  emit stampHeight.editingFinished();
  EXPECT_EQ(server->published().state().quickRegionHeight, 1200) << "one typed with one is read";

  view.headless().keepAvailable().click();
  EXPECT_TRUE(server->headless().published().state().keepAvailable);
  view.headless().opensAtLogin().click();
  EXPECT_TRUE(sim.loginItem->enabled());
  view.headless().usersAndGroups().click();
  EXPECT_EQ(opened, std::vector<std::string>{ui::kUsersAndGroupsAddress});
  EXPECT_TRUE(view.headless().settingsFailure().isHidden());
  opens = false;
  view.headless().usersAndGroups().click();
  EXPECT_FALSE(view.headless().settingsFailure().isHidden()) << "no program opened them: said so";
  opens = true;
  view.headless().usersAndGroups().click();
  EXPECT_TRUE(view.headless().settingsFailure().isHidden());

  EXPECT_EQ(sim.defaults->object("quickRegionWidth"), platform::DefaultsValue(640.0));
  EXPECT_EQ(sim.defaults->object("quickRegionHeight"), platform::DefaultsValue(1200.0));
  EXPECT_EQ(sim.defaults->object("keepAvailable"), platform::DefaultsValue(true));
}

TEST_F(SettingsWindowTest, AFailedLoginItemChangeShowsWhyAndTheUnchangedState) {
  sim.loginItem->failChanges("The operation couldn’t be completed.");
  view.headless().opensAtLogin().click();
  processEvents();
  EXPECT_FALSE(view.headless().opensAtLogin().isChecked());
  EXPECT_FALSE(view.headless().loginItemError().isHidden());
  EXPECT_EQ(view.headless().loginItemError().text(), "The operation couldn’t be completed.");
}

TEST_F(SettingsWindowTest, ShowsTheShortcutsTheStampAndTheScreenlessSectionsOnly) {
  // The tablets' settings (quality, pairing code, paired devices, the Fit button) are the menu
  // window's: none of them is here.
  for (const auto* box : view.findChildren<QCheckBox*>())
    EXPECT_TRUE(box == &view.headless().keepAvailable() || box == &view.headless().opensAtLogin())
        << box->text().toStdString();
  EXPECT_TRUE(view.findChildren<QComboBox*>().isEmpty());
  for (const auto* button : view.findChildren<QPushButton*>())
    EXPECT_FALSE(button->text().startsWith("Forget")) << button->text().toStdString();
}

TEST_F(SettingsWindowTest, TheCaptionNamesTheQuickStampShortcut) {
  EXPECT_EQ(
      view.stampCaption(),
      "Size of the rectangle that follows the cursor for Ctrl+Alt+Super+A. Scroll or +/- while "
      "stamping to adjust live.");
}

TEST_F(SettingsWindowTest, FitsBothScreensInEveryLookAndScrollsOnlyWhenItMust) {
  for (const auto& screen : testing::kScreenSizes)
    for (const auto& look : testing::kEveryLook) {
      SCOPED_TRACE(std::string(screen.name) + " " + look.name());
      widgets::applyLook(view, look);
      processEvents();
      view.resize(widgets::fittedSize(view.sizeHint(), {460, 320}, screen.available));
      processEvents();
      EXPECT_EQ(testing::layoutFaults(view, screen.available).join('\n').toStdString(), "");
      if (view.height() >= view.sizeHint().height()) {
        EXPECT_FALSE(view.scrolls()) << "the whole content fits";
      }
      snapshot(view, std::string("screen-") + screen.name, look);
    }
}

TEST_F(SettingsWindowTest, ARefusalLineMakesTheWindowTallerInsteadOfScrolling) {
  for (const auto& look : testing::kEveryLook) {
    SCOPED_TRACE(look.name());
    widgets::applyLook(view, look);
    view.shortcutButton(HotKeyAction::region).click();
    press(53, 0);  // Escape: the idle line
    view.resize(view.sizeHint());
    processEvents();
    ASSERT_FALSE(view.scrolls());
    const int before = view.height();
    view.shortcutButton(HotKeyAction::region).click();
    press(13, 0);
    ASSERT_TRUE(view.recorderLineIsError());
    processEvents();
    EXPECT_FALSE(view.scrolls()) << view.recorderLine().toStdString();
    EXPECT_GE(view.height(), before);
  }
}

// The status lines below the controls that only some moments show: a window the program sized for
// the lines it showed grows for each new one as far as the screen has room, so that nothing
// scrolls and "Restore Defaults" stays whole.
class SettingsStatusLinesTest : public SettingsWindowTest {
 protected:
  struct StatusLine {
    const char* name;
    std::function<void()> show;
  };
  const std::vector<StatusLine> lines{
      {"settings-failure",
       [this] {
         opens = false;
         view.headless().usersAndGroups().click();
       }},
      {"login-item-failure",
       [this] {
         sim.loginItem->failChanges("The autostart folder is not writable.");
         view.headless().opensAtLogin().click();
       }},
      {"refusal",
       [this] {
         view.shortcutButton(HotKeyAction::region).click();
         press(13, 0);
       }},
  };

  // None of the lines that come and go, and the window as the program makes it for that.
  void startWithoutStatusLines(const widgets::Look& look) {
    widgets::applyLook(view, look);
    hideStatusLines();
    view.resize(widgets::fittedSize(view.sizeHint(), {460, 320}, widgets::availableArea(view)));
    processEvents();
  }
  void hideStatusLines() {
    opens = true;
    view.headless().usersAndGroups().click();
    if (!view.headless().loginItemError().isHidden()) {
      sim.loginItem->failChanges(std::nullopt);
      view.headless().opensAtLogin().click();
    }
    view.restoreDefaults().click();
    processEvents();
    ASSERT_TRUE(view.headless().settingsFailure().isHidden());
    ASSERT_TRUE(view.headless().loginItemError().isHidden());
    ASSERT_FALSE(view.recorderLineIsError());
  }

  // The window is no higher than its content: no empty band above Restore Defaults.
  static void expectNoEmptyBand(const SettingsView& window) {
    const auto* scroll = window.findChild<QScrollArea*>();
    const int needed = scroll->widget()->heightForWidth(scroll->viewport()->width());
    EXPECT_LE(scroll->viewport()->height(), needed)
        << "an empty band of " << scroll->viewport()->height() - needed << " px";
  }

  // The height a window may take on a screen with this free area.
  static int roomOn(QRect available) {
    return widgets::fittedSize({0, 100000}, {}, available).height();
  }

  // The whole content is shown where the screen has room for it, else as much as it has.
  void expectWholeContent() {
    expectNoEmptyBand(view);
    const int room = roomOn(widgets::availableArea(view));
    const int wanted = view.sizeHint().height();
    EXPECT_GE(view.height(), std::min(wanted, room));
    if (wanted > room)
      return;
    EXPECT_FALSE(view.scrolls());
    const QWidget* viewport = view.findChild<QScrollArea*>()->viewport();
    const QPushButton& restore = view.restoreDefaults();
    const QRect button(restore.mapTo(viewport, QPoint()), restore.size());
    EXPECT_TRUE(viewport->rect().contains(button))
        << "Restore Defaults at " << button.y() << " to " << button.bottom()
        << " in a window showing up to " << viewport->height();
    EXPECT_EQ(testing::layoutFaults(view, widgets::availableArea(view)).join('\n').toStdString(),
              "");
  }
};

TEST_F(SettingsStatusLinesTest, EachLineAndAllOfThemMakeTheWindowTallerInsteadOfScrolling) {
  bool roomForAll = false;
  for (const auto& look : testing::kEveryLook) {
    SCOPED_TRACE(look.name());
    for (const auto& line : lines) {
      SCOPED_TRACE(line.name);
      startWithoutStatusLines(look);
      line.show();
      processEvents();
      expectWholeContent();
      snapshot(view, line.name, look);
    }
    startWithoutStatusLines(look);
    for (const auto& line : lines) {
      line.show();
      processEvents();
    }
    ASSERT_FALSE(view.headless().settingsFailure().isHidden());
    ASSERT_FALSE(view.headless().loginItemError().isHidden());
    ASSERT_TRUE(view.recorderLineIsError());
    roomForAll |= view.sizeHint().height() <= roomOn(widgets::availableArea(view));
    EXPECT_LE(view.sizeHint().height(), roomOn(testing::kLargeScreen.available))
        << "a 1920 x 1080 screen has room for all of it";
    expectWholeContent();
    snapshot(view, "every-status-line", look);
  }
  EXPECT_TRUE(roomForAll) << "the test's screen has room for every line in some look";
}

// A line that goes takes its room along, and a window opened again with the frame it had when a
// line was shown is as high as what it shows then: no empty band above Restore Defaults.
TEST_F(SettingsStatusLinesTest, EachLineThatGoesTakesItsRoomAlongAndAReopenedWindowHasNoBand) {
  for (const auto& look : testing::kEveryLook) {
    SCOPED_TRACE(look.name());
    startWithoutStatusLines(look);
    const int fitted = view.height();
    expectWholeContent();
    for (const auto& line : lines) {
      SCOPED_TRACE(line.name);
      line.show();
      processEvents();
      expectWholeContent();
      hideStatusLines();
      processEvents();
      EXPECT_EQ(view.height(), fitted);
      expectWholeContent();
    }
    // Closed with a line that has gone since, its frame kept higher: reopened, it has no band.
    view.close();
    view.resize(view.width(), fitted + 120);
    view.show();
    processEvents();
    EXPECT_EQ(view.height(), fitted);
    expectWholeContent();
    snapshot(view, "reopened", look);
  }
}

// The window's frame is kept with the height it had when it closed; after a restart it opens as
// high as its content needs, not with the room of a line that is gone.
TEST_F(SettingsStatusLinesTest, AfterARestartTheWindowOpensAsHighAsItsContent) {
  view.hide();
  const auto open = [&] {
    auto windows = std::make_unique<ui::SettingsWindows>(ui::SettingsWindows::Services{
        .keys = *sim.keyTranslator,
        .workspace = *sim.workspace,
        .defaults = *sim.defaults,
        .service = [&]() -> ui::SettingsService& { return service; }});
    windows->showSettings();
    processEvents();
    return windows;
  };
  auto windows = open();
  SettingsView& first = *windows->window();
  const int fitted = first.height();
  expectNoEmptyBand(first);
  sim.workspace->opens = false;
  first.headless().usersAndGroups().click();
  processEvents();
  ASSERT_FALSE(first.headless().settingsFailure().isHidden());
  ASSERT_GT(first.height(), fitted) << "it grew for the line";
  first.close();
  windows.reset();

  windows = open();
  SettingsView& restarted = *windows->window();
  EXPECT_EQ(restarted.height(), fitted);
  EXPECT_FALSE(restarted.scrolls());
  expectNoEmptyBand(restarted);
  snapshot(restarted, "after-restart");
}

TEST_F(SettingsWindowTest, PicturesInEveryLook) {
  view.shortcutButton(HotKeyAction::region).click();
  press(13, 0);
  for (const auto& look : testing::kEveryLook) {
    widgets::applyLook(view, look);
    processEvents();
    view.resize(view.sizeHint());
    processEvents();
    snapshot(view, "refused", look);
  }
  view.shortcutButton(HotKeyAction::quickRegion).click();
  snapshot(view, "recording");
}

TEST(SettingsWindowsTest, TheWindowIsMadeOnceAndKeptWhenClosed) {
  testing::WidgetTest::ensureApplication();
  testing::ServerWorld world;
  auto server = world.makeServer();
  int made = 0;
  std::unique_ptr<ServerSettings> service;
  ui::SettingsWindows windows({.keys = *world.sim.keyTranslator,
                               .workspace = *world.sim.workspace,
                               .defaults = *world.sim.defaults,
                               .service = [&]() -> ui::SettingsService& {
                                 ++made;
                                 service = std::make_unique<ServerSettings>(*server);
                                 return *service;
                               }});
  EXPECT_EQ(windows.window(), nullptr);
  windows.showSettings();
  auto* window = windows.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  window->close();
  windows.showSettings();
  EXPECT_EQ(windows.window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace qel::host::app
