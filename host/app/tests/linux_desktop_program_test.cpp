// The program as a newcomer meets it on a Linux desktop: on an X server of the test's own with a
// window manager, composed as main puts it together, typed at through the X server (XTest).
// Combinations typed modifier first are recorded, in the settings window and in the Quick Key
// editor; a combination that is a global shortcut is recorded (or refused) there instead of
// running its action, and the open source picker takes its own area shortcut; a desktop without
// a tray shows the menu window by itself and brings it forward with a pairing code; and an
// application whose desktop id has no dot is named and drawn as this computer's.
#include <QApplication>
#include <QImage>
#include <QWindow>
#include <fstream>

#include <gtest/gtest.h>

#include <qel/wire_messages.hpp>

#include "ComposedProgram.hpp"
#include "OwnNetwork.hpp"
#include "ProgramFixtures.hpp"
#include "XAppWindow.hpp"
#include "app/QelhostApp.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"
#include "profiles/widgets/ActionEditors.hpp"
#include "profiles/widgets/ProfileDetailView.hpp"
#include "profiles/widgets/QuickKeyEditor.hpp"
#include "profiles/widgets/QuickKeysTab.hpp"
#include "profiles/widgets/ShortcutField.hpp"
#include "ui/widgets/SettingsView.hpp"

// Last: Xlib's macros would otherwise rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Bool
#undef None
#undef Status

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;
using qel::host::testing::makeAppWindow;
using settings::HotKeyAction;
using settings::RecordedShortcut;

// The program's global shortcut bits.
constexpr std::uint32_t kCommand = 0x100, kOption = 0x800, kControl = 0x1000;

// A keyboard on the test's X server: keys pressed in the order given, then let go in reverse,
// as a person types a combination modifier first.
class Keyboard {
 public:
  explicit Keyboard(const std::string& display) : m_x(XOpenDisplay(display.c_str())) {}
  ~Keyboard() {
    if (m_x)
      XCloseDisplay(m_x);
  }
  bool open() const { return m_x != nullptr; }
  void type(std::initializer_list<KeySym> keys) {
    for (const auto key : keys) {
      XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, key), 1, 0);
      XFlush(m_x);
      // Each press is its own event for the program, as a person's are: the typing's pace, not a
      // wait for anything.
      pumpUntil([] { return false; }, 30ms);
    }
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
      XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, *key), 0, 0);
    XFlush(m_x);
  }
  // Whether no window of any program holds the keyboard, as the X server sees it: only then do
  // the keys typed reach the desktop's shortcuts.
  bool isFree() {
    const Window root = DefaultRootWindow(m_x);
    if (XGrabKeyboard(m_x, root, 0, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
      return false;
    XUngrabKeyboard(m_x, CurrentTime);
    XSync(m_x, 0);
    return true;
  }

 private:
  Display* m_x;
};

// Whether `widget`'s window is on the screen, where it can hold the keyboard.
bool onScreen(const QWidget& widget) {
  const auto* window = widget.window()->windowHandle();
  return window && window->isExposed();
}

// Whether a window of the program called `title` is on the screen.
bool windowOnScreen(const QString& title) {
  for (const auto* widget : QApplication::topLevelWidgets())
    if (widget->windowTitle() == title && onScreen(*widget))
      return true;
  return false;
}

// Control stands for the Mac's command key, Alt for option, and the logo key (Super) for
// control: Ctrl+Alt+Super+R, the area selector's.
constexpr std::initializer_list<KeySym> kAreaShortcut = {XK_Control_L, XK_Alt_L, XK_Super_L, XK_r};

// Escape until the area selector is closed: its overlay takes the keyboard a moment after it
// shows, and a press before that goes elsewhere.
template <class Selector>
bool closeWithEscape(Keyboard& keyboard, const Selector& selector) {
  for (int press = 0; press < 20 && selector.isOpen(); ++press) {
    keyboard.type({XK_Escape});
    pumpUntil([&] { return !selector.isOpen(); }, 500ms);
  }
  return !selector.isOpen();
}

class LinuxDesktopProgramTest : public testing::XServerTest {
 protected:
  LinuxDesktopProgramTest() : testing::XServerTest(true) {}
  void SetUp() override {
    if (auto refused = testing::enterOwnNetwork())
      GTEST_SKIP() << *refused;
    testing::XServerTest::SetUp();
  }
  // Runs the program a while, for what must not happen.
  void settle() {
    pumpUntil([] { return false; }, 300ms);
  }
  testing::TempHome home;
};

TEST_F(LinuxDesktopProgramTest, ACombinationTypedModifierFirstIsRecordedInBothRecorders) {
  ComposedProgram program(display());
  auto& parts = program.parts;
  auto& server = parts.delegate().server();
  parts.delegate().applicationDidFinishLaunching();
  parts.appWindows().setup().window()->hide();
  Keyboard keyboard(display());
  ASSERT_TRUE(keyboard.open());

  // The settings window: the picker's shortcut recorded as Ctrl, then Alt, then W.
  parts.appWindows().showSettings();
  auto* settings = parts.appWindows().settings()->window();
  ASSERT_TRUE(settings);
  ASSERT_TRUE(pumpUntil([&] { return onScreen(*settings); }, 10s)) << "the settings window shows";
  settings->shortcutButton(HotKeyAction::picker).click();
  ASSERT_TRUE(settings->watchingKeys());
  keyboard.type({XK_Control_L, XK_Alt_L, XK_w});
  ASSERT_TRUE(pumpUntil([&] { return !settings->watchingKeys(); }, 5s))
      << "the first modifier does not end the recording";
  EXPECT_FALSE(settings->recorderLineIsError()) << settings->recorderLine().toStdString();
  EXPECT_EQ(server.published().state().hotKeys.at(HotKeyAction::picker),
            (RecordedShortcut{13, kCommand | kOption}));
  settings->hide();

  // The Quick Key editor: Ctrl, then Shift, then Z, on the record button.
  auto& windows = parts.appWindows().profilesWindows();
  windows.showProfilesWindow(std::nullopt);
  auto* window = windows.window();
  ASSERT_TRUE(window);
  window->model().selection().select("*");
  ASSERT_TRUE(pumpUntil([&] { return window->detail() && window->detail()->quickKeysTab(); }, 5s));
  auto* tab = window->detail()->quickKeysTab();
  tab->addButton().click();
  ASSERT_TRUE(pumpUntil([&] { return tab->editor() != nullptr; }, 5s));
  auto* editor = tab->editor();
  ASSERT_TRUE(editor->detailEditor() && editor->detailEditor()->shortcutField());
  auto& field = *editor->detailEditor()->shortcutField();
  ASSERT_TRUE(pumpUntil([&] { return onScreen(field); }, 10s)) << "the Quick Key editor shows";
  field.recordButton().click();
  ASSERT_TRUE(field.recording());
  keyboard.type({XK_Control_L, XK_Shift_L, XK_z});
  ASSERT_TRUE(pumpUntil([&] { return !field.recording(); }, 5s));
  const auto& recorded = field.shortcut();
  EXPECT_EQ(recorded.key.character, "z");
  EXPECT_EQ(recorded.modifiers, 8 | 1) << "command and shift, as the literal bits";
}

TEST_F(LinuxDesktopProgramTest, AGlobalShortcutTypedIntoARecorderIsRecordedNotRun) {
  ComposedProgram program(display());
  auto& parts = program.parts;
  auto& server = parts.delegate().server();
  parts.delegate().applicationDidFinishLaunching();
  parts.appWindows().setup().window()->hide();
  auto& tools = parts.sourceTools();
  Keyboard keyboard(display());
  ASSERT_TRUE(keyboard.open());

  // Typed anywhere else, Ctrl+Alt+Super+R opens the area selector; Escape closes it.
  ASSERT_TRUE(
      pumpUntil([&] { return program.context.hotKeyCenter().idOf("region").has_value(); }, 10s))
      << "the area shortcut is taken for the desktop";
  keyboard.type(kAreaShortcut);
  ASSERT_TRUE(pumpUntil([&] { return tools.regionSelector.isOpen(); }, 5s));
  ASSERT_TRUE(closeWithEscape(keyboard, tools.regionSelector));

  // In the settings window's recorder of the picker, it is the area selector's: refused.
  parts.appWindows().showSettings();
  auto* settings = parts.appWindows().settings()->window();
  ASSERT_TRUE(pumpUntil([&] { return onScreen(*settings); }, 10s)) << "the settings window shows";
  settings->shortcutButton(HotKeyAction::picker).click();
  keyboard.type(kAreaShortcut);
  ASSERT_TRUE(pumpUntil([&] { return !settings->watchingKeys(); }, 5s));
  settle();  // nothing opens meanwhile
  EXPECT_FALSE(tools.regionSelector.isOpen()) << "the global shortcut did not run";
  EXPECT_TRUE(settings->recorderLineIsError());
  EXPECT_EQ(settings->recorderLine().toStdString(), "Already assigned to “Select area to stream”.");
  EXPECT_EQ(server.published().state().hotKeys.at(HotKeyAction::picker),
            (RecordedShortcut{35, kControl | kOption | kCommand}));
  settings->hide();

  // The source picker, opened by its global shortcut, takes the area shortcut itself: it closes
  // with its choice, and the area selector opens.
  ASSERT_TRUE(pumpUntil(
      [&] {
        return keyboard.isFree() && program.context.hotKeyCenter().idOf("picker").has_value();
      },
      10s))
      << "the recorder let go of the keyboard";
  keyboard.type({XK_Control_L, XK_Alt_L, XK_Super_L, XK_p});
  ASSERT_TRUE(pumpUntil([&] { return tools.sourcePicker.isOpen(); }, 5s));
  ASSERT_TRUE(pumpUntil([&] { return windowOnScreen("Qelhost source picker"); }, 10s))
      << "the picker shows";
  keyboard.type(kAreaShortcut);
  ASSERT_TRUE(pumpUntil([&] { return tools.regionSelector.isOpen(); }, 5s));
  EXPECT_FALSE(tools.sourcePicker.isOpen());
  ASSERT_TRUE(closeWithEscape(keyboard, tools.regionSelector));
}

TEST_F(LinuxDesktopProgramTest, WithoutATrayTheMenuWindowComesForwardByItselfAndWithACode) {
  {
    const auto defaults =
        linux_system::makeQSettingsDefaults(home.config() / "Qelhost/Qelhost.ini");
    const std::string yes = "true";
    defaults->set("sync.macRequireCode", base::Bytes(yes.begin(), yes.end()));
  }
  ComposedProgram program(display());
  auto& parts = program.parts;
  app::QelhostApp app(
      parts.delegate(), program.context, program.queues, nullptr, parts.permissions(),
      {.showSetup = [] {}, .showProfiles = [] {}, .openSettings = [] {}, .quit = [] {}});
  parts.appWindows().setup().setOnClosed([&] { app.checklistClosed(); });
  parts.delegate().applicationDidFinishLaunching();
  ASSERT_FALSE(app::QelhostApp::trayAvailable()) << "no tray runs on this X server";
  auto* checklist = parts.appWindows().setup().window();
  ASSERT_TRUE(checklist && checklist->isVisible()) << "a first start shows the checklist";
  app.launched(true);
  auto& menu = app.menuWindow();
  EXPECT_FALSE(menu.isOpen()) << "the checklist comes first";

  // Done, or the window's close button: the menu window comes forward, as an ordinary window.
  checklist->close();
  ASSERT_TRUE(pumpUntil([&] { return menu.isOpen(); }, 5s));
  EXPECT_FALSE(menu.isPopup());
  menu.hide();

  // A tablet asks to pair: the window comes forward again, showing the code it must type.
  CableTablet tablet("PAD-9");
  ASSERT_TRUE(tablet.sim);
  tablet.sim->hello();
  ASSERT_TRUE(pumpUntil([&] { return menu.isOpen(); }, 20s));
  ASSERT_TRUE(menu.view().pairingCode().has_value());
  EXPECT_EQ(menu.view().pairingCode()->size(), 6);
  parts.appWindows().setup().setOnClosed(nullptr);
}

TEST_F(LinuxDesktopProgramTest, TheAppProfilesWindowOpensOnTheApplicationTheUserCameFrom) {
  ComposedProgram program(display());
  auto& parts = program.parts;
  parts.delegate().server();
  parts.delegate().applicationDidFinishLaunching();
  parts.appWindows().setup().window()->hide();
  auto copy = parts.profiles().duplicate("*", "org.example.Sketch", "Sketch");
  ASSERT_TRUE(copy);
  parts.profiles().save(*copy, std::nullopt);

  // Sketch is in front; then the user clicks into this program (its settings window here).
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_TRUE(x);
  testing::makeAppWindow(x, 4001, "Sketch", "org.example.Sketch");
  auto& workspace = *program.context.platform().workspace;
  std::optional<std::string> sketch;
  ASSERT_TRUE(pumpUntil(
      [&] {
        workspace.activate(4001);
        const auto front = workspace.frontmostApplication();
        sketch = front ? front->appKey : std::nullopt;
        return front && front->pid == 4001;
      },
      10s));
  // The program has seen Sketch come to the front before its own window does.
  const auto& cameFrom = parts.appWindows().profilesWindows().frontApp();
  ASSERT_TRUE(pumpUntil([&] { return sketch && cameFrom.appKey() == sketch; }, 10s));
  parts.appWindows().showSettings();
  ASSERT_TRUE(pumpUntil(
      [&] {
        const auto front = workspace.frontmostApplication();
        return front && front->pid == ::getpid();
      },
      10s));

  parts.appWindows().showProfilesWindowForFrontApp();
  EXPECT_EQ(parts.appWindows().profilesWindows().selection().id(), "org.example.sketch");
  XCloseDisplay(x);
}

TEST_F(LinuxDesktopProgramTest, AProfileForADotlessDesktopIdShowsItsNameAndIcon) {
  // mtPaint as a desktop installs it: "mtpaint.desktop", with its icon in a file.
  const auto applications = home.data() / "applications";
  std::filesystem::create_directories(applications);
  const auto iconFile = home.data() / "mtpaint.png";
  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(QColor(0x20, 0xa0, 0x40));
  ASSERT_TRUE(icon.save(QString::fromStdString(iconFile.string())));
  std::ofstream(applications / "mtpaint.desktop")
      << "[Desktop Entry]\nType=Application\nName=mtPaint\nExec=mtpaint\nIcon=" << iconFile.string()
      << "\n";

  ComposedProgram program(display());
  auto& parts = program.parts;
  parts.delegate().server();
  parts.delegate().applicationDidFinishLaunching();
  auto copy = parts.profiles().duplicate("*", "mtpaint", "mtPaint");
  ASSERT_TRUE(copy);
  parts.profiles().save(*copy, std::nullopt);
  auto& windows = parts.appWindows().profilesWindows();
  windows.showProfilesWindow("mtpaint");
  auto* window = windows.window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(pumpUntil([&] { return window->detail() != nullptr; }, 5s));
  ASSERT_EQ(window->detail()->entry().key(), "mtpaint");
  const auto chips = window->detail()->chips();
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0]->texts(), (QStringList{"mtPaint", "mtpaint"}));
  const auto& identity = program.context.appIdentities().lookup("mtpaint");
  EXPECT_EQ(identity.installedName, "mtPaint");
  EXPECT_EQ(profiles::detailText(identity).find("Windows"), std::string::npos);
  ASSERT_GT(identity.icon.width, 0);
  // The entry's own picture, not a symbol: its middle pixel is the icon's green.
  const auto middle = static_cast<std::size_t>(
      4 * ((identity.icon.height / 2) * identity.icon.width + identity.icon.width / 2));
  EXPECT_EQ(identity.icon.rgba[middle + 1], 0xa0);
}

}  // namespace
}  // namespace qel::host::app
