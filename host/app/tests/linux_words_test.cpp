// Every text the program shows on this computer speaks Linux: the windows of the preview in every
// sample state (the setup checklist with each Android and adb sample, the App Profiles window on
// each tab and with its Quick Key editor), the settings window and the menu window, and the texts
// made outside windows (the checklist's explanations and remedies for every state, the Android
// sentences, the refusals, the picker's hints). None names the Mac, macOS, Finder, System
// Settings or a Mac key symbol; the default shortcuts read as the keys to press.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>

#include "android/AndroidUSBState.hpp"
#include "app/AppWindows.hpp"
#include "app/PreviewApp.hpp"
#include "app/ServerMenuBar.hpp"
#include "app/ServerSettings.hpp"
#include "doubles/platform/SimPermissions.hpp"
#include "input/KeyCombinations.hpp"
#include "ports/PenTabletSetup.hpp"
#include "server/ServerController.hpp"
#include "sources/widgets/PickerControls.hpp"
#include "tests/support/server/ServerWorld.hpp"
#include "tests/widgets/WidgetTest.hpp"
#include "ui/widgets/MenuBarView.hpp"
#include "ui/widgets/SettingsView.hpp"

namespace qel::host::app {
namespace {

using settings::HotKeyAction;

// The texts a person reads or hears in a widget and everything inside it.
QStringList textsIn(QWidget& root) {
  // Collects the text of `root` and of every widget inside it, as one flat list.
  QStringList texts;
  auto widgets = root.findChildren<QWidget*>();
  // findChildren leaves out the root itself, so it is put first by hand.
  widgets.prepend(&root);
  for (auto* widget : widgets) {
    // Every widget gives its title, tooltip and accessible name and description, even when empty;
    // the empty ones are removed at the end.
    texts << widget->windowTitle() << widget->toolTip() << widget->accessibleName()
          << widget->accessibleDescription();
    if (auto* label = qobject_cast<QLabel*>(widget))
      texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
      texts << button->text();
    if (auto* line = qobject_cast<QLineEdit*>(widget))
      texts << line->text() << line->placeholderText();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
      for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    if (auto* tabs = qobject_cast<QTabBar*>(widget))
      for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i) << tabs->tabToolTip(i);
    // Actions hold the texts of menu entries and toolbar items attached to a widget.
    for (auto* action : widget->actions())
      texts << action->text() << action->toolTip();
    // For item views, the column headers and every cell's display, tooltip and accessibility texts
    // are read, so list and tree contents count as shown text.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
      const auto* model = view->model();
      for (int column = 0; column < model->columnCount(); ++column)
        texts << model->headerData(column, Qt::Horizontal).toString();
      // A std::function so the lambda can call itself; each cell's children are walked, and a cell
      // without children has zero rows, which ends the recursion.
      std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row)
          for (int column = 0; column < model->columnCount(parent); ++column) {
            const auto index = model->index(row, column, parent);
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole),
                             int(Qt::AccessibleTextRole), int(Qt::AccessibleDescriptionRole)})
              texts << model->data(index, role).toString();
            walk(index);
          }
      };
      walk({});
    }
  }
  // A null QString compares equal to an empty one, so this drops every empty text and leaves only
  // what a person could read.
  texts.removeAll(QString());
  return texts;
}

// What no text may say: the Mac, its system and its programs, and the Mac's key symbols.
const QRegularExpression kMacWords(
    QStringLiteral("\\bMacs?\\b|macOS|Finder|System Settings|[⌘⌥⌃⇧⎋⌫⌦↩⇥⇪⌤⏎]"));

// The texts among `texts` that speak of the Mac, each with where it was found.
QStringList macTexts(const QStringList& texts, const QString& where) {
  // Each hit is prefixed with where it was found, for example "settings: " followed by the text,
  // so a failure points at the window.
  QStringList found;
  for (const auto& text : texts)
    if (kMacWords.match(text).hasMatch())
      found << where + QStringLiteral(": ") + text;
  return found;
}

std::string joined(const QStringList& list) {
  // One text per line, for the failure message.
  return list.join(QLatin1Char('\n')).toStdString();
}

// The members used below (sim, queues, context, loop, notices, hotKeys, makeServer, processEvents,
// visibleSheets) come from these two bases.
class LinuxWordsTest : public qel::host::testing::WidgetTest, public testing::ServerWorld {
 protected:
  // Builds the permission monitor's services from the simulated system; each call makes a new
  // utility queue.
  ui::PermissionMonitor::Services permissionServices() {
    return {.main = main,
            .utility = queues.makeQueue("qelhost.permissions"),
            .permissions = *sim.permissions,
            .defaults = *sim.defaults,
            .processes = *sim.childProcesses,
            .workspace = *sim.workspace,
            .notices = notices,
            .logs = *sim.logs};
  }

  // The preview's windows for these options, as the preview shows them, and their texts.
  QStringList previewTexts(UIPreview preview, const QString& where) {
    // Monitor, Android state and download model are declared before the inner block, so the
    // windows and the delegate that refer to them are destroyed first.
    ui::PermissionMonitor monitor(permissionServices());
    android::AndroidUSBMonitor android;
    // The download callback does nothing: no download is started here, the preview only shows its
    // states.
    android::ADBDownloadModel download(
        *sim.logs, [](const std::filesystem::path&, android::ADBDownloadModel::Done) {},
        home.root() / "data" / "Qelhost" / "adb", "37.0.1");
    QStringList texts;
    {
      AppWindows windows({.setup = {.monitor = monitor,
                                    .workspace = *sim.workspace,
                                    .application = "/usr/bin/qelhost"},
                          .main = main,
                          .android = android,
                          .download = download,
                          .defaults = *sim.defaults},
                         context->appIdentities(), context->layoutService(), *sim.keyTranslator,
                         notices, main, [] { return std::vector<profiles::ChosenApp>{}; });
      // The preview options are moved in; the delegate shows the windows they ask for through
      // `windows`.
      PreviewDelegate delegate(std::move(preview), {.windows = windows,
                                                    .permissions = monitor,
                                                    .android = android,
                                                    .download = download,
                                                    .layouts = context->layoutService(),
                                                    .main = main,
                                                    .logs = *sim.logs,
                                                    .clock = loop.clock(),
                                                    .temporaryFolder = home.root() / "tmp",
                                                    .quit = [](int) {}});
      // render queues the work, the loop runs it until idle, then Qt handles the events that put
      // the windows on screen; texts read earlier could miss them.
      delegate.render();
      loop.runUntilIdle();
      processEvents();
      // Sheets are counted along with the visible windows.
      auto shown = windows.visibleWindows();
      for (auto* sheet : visibleSheets())
        shown.push_back(sheet);
      // A preview that shows nothing fails here instead of passing with no texts to check.
      EXPECT_FALSE(shown.empty()) << where.toStdString();
      for (auto* window : shown)
        texts << macTexts(textsIn(*window), where + QLatin1Char(' ') + window->objectName());
      // Every shown window is closed before the block ends, so the next preview starts with none
      // on screen.
      for (auto* window : shown)
        window->close();
      processEvents();
    }
    // Lets Qt finish the events left by the windows destroyed with the block.
    processEvents();
    return texts;
  }
};

TEST_F(LinuxWordsTest, NoWindowOfThePreviewNamesTheMac) {
  QStringList found;
  // Runs one preview as from the command line: the program name and --ui-preview are put first,
  // then the given options.
  const auto run = [&](std::vector<std::string> options, const QString& where) {
    options.insert(options.begin(), {"qelhost", "--ui-preview"});
    std::vector<const char*> arguments;
    // The pointers point into `options`, which lives until the lambda returns, past the parse.
    for (const auto& option : options)
      arguments.push_back(option.c_str());
    auto preview = UIPreview::fromCommandLine(arguments, home.root());
    // An ASSERT inside the lambda only leaves the lambda, so the remaining previews still run.
    ASSERT_TRUE(preview) << where.toStdString();
    found << previewTexts(std::move(*preview), where);
  };
  // Every sample state of the setup checklist.
  for (const auto* state :
       {"accessibility", "ready", "relaunch", "stale", "checking", "no-daemon", "wayland"})
    run({"setup", "--ui-preview-state", state}, QStringLiteral("setup %1").arg(state));
  // Every Android sample, each in the setup window.
  for (const auto* android : {"needs-adb", "debugging-off", "unauthorized", "no-permissions",
                              "offline", "held", "connected", "no-adb"})
    run({"setup", "--ui-preview-android", android}, QStringLiteral("android %1").arg(android));
  // The adb download states, each shown over the no-adb sample.
  for (const auto* adb : {"downloading", "installed", "network-failed"})
    run({"setup", "--ui-preview-android", "no-adb", "--ui-preview-adb", adb},
        QStringLiteral("adb %1").arg(adb));
  run({"setup", "--ui-preview-android", "needs-adb", "--ui-preview-adb", "sheet"},
      QStringLiteral("adb sheet"));
  // Each tab of the App Profiles window, then its Quick Key editor, once with a French keyboard
  // layout.
  for (const auto* tab : {"quickKeys", "gestures", "pen"})
    run({"profiles", "--ui-preview-tab", tab}, QStringLiteral("profiles %1").arg(tab));
  run({"profiles", "--ui-preview-key-editor"}, QStringLiteral("key editor"));
  run({"profiles", "--ui-preview-layout", "fr", "--ui-preview-key-editor"},
      QStringLiteral("key editor, French keys"));
  // All findings from every preview are reported together.
  EXPECT_TRUE(found.isEmpty()) << joined(found);
}

// The default shortcuts must read as the keys to press on Linux, and neither window may name the
// Mac.
TEST_F(LinuxWordsTest, TheSettingsAndMenuWindowsNameTheKeysToPressAndNoMac) {
  auto server = makeServer();
  ServerSettings service(*server);
  // The check passed in accepts every name.
  ui::SettingsView settings(service, *sim.keyTranslator, [](std::string_view) { return true; });
  settings.resize(settings.sizeHint());
  settings.show();
  processEvents();
  EXPECT_EQ(settings.shortcutButton(HotKeyAction::picker).text(), "Ctrl+Alt+Super+P");
  EXPECT_EQ(settings.shortcutButton(HotKeyAction::region).text(), "Ctrl+Alt+Super+R");
  QStringList found = macTexts(textsIn(settings), QStringLiteral("settings"));

  // The menu is built with no discovery daemon and the pen module missing, so it is built in those
  // states and its texts are checked in them too.
  sim.permissions->discoveryDaemon = false;
  auto services = permissionServices();
  services.penTablet = {platform::PenTabletState::moduleMissing, {}};
  ui::PermissionMonitor monitor(services);
  ServerMenuBar menuServer(*server);
  ui::MenuBarView menu(
      menuServer, monitor,
      {.showSetup = [] {}, .showProfiles = [] {}, .openSettings = [] {}, .quit = [] {}});
  menu.show();
  processEvents();
  QStringList shortcuts;
  // The expected list follows the order of kAllHotKeyActions, beginning with the picker and the
  // area shortcuts.
  for (auto action : settings::kAllHotKeyActions)
    shortcuts << menu.sources().button(action).shortcutText();
  EXPECT_EQ(shortcuts, (QStringList{"Ctrl+Alt+Super+P", "Ctrl+Alt+Super+R", "Ctrl+Alt+Super+A",
                                    "Ctrl+Alt+Super+F"}));
  found << macTexts(textsIn(menu), QStringLiteral("menu"));
  EXPECT_TRUE(found.isEmpty()) << joined(found);
}

TEST_F(LinuxWordsTest, TextsMadeOutsideTheWindowsNameNoMac) {
  QStringList texts;
  // The checklist's explanations and remedies, for every state and the facts that decide them.
  using platform::DisplaySession;
  using platform::PenTabletState;
  // Every combination of session, pen state, daemon, permission and local network: 3 × 7 × 2 × 4 ×
  // 3 = 504, each giving every setup item's title, explanation and remedies, plus the pen and
  // ports lines.
  for (auto session : {DisplaySession::x11, DisplaySession::wayland, DisplaySession::none})
    for (auto pen : {PenTabletState::active, PenTabletState::turnedOff,
                     PenTabletState::moduleMissing, PenTabletState::noPermission,
                     PenTabletState::notTaken, PenTabletState::failed, PenTabletState::notNeeded})
      for (bool daemon : {true, false})
        for (auto permission : {ui::PermissionState::granted, ui::PermissionState::notGranted,
                                ui::PermissionState::stale, ui::PermissionState::needsRelaunch})
          for (auto local : {ui::LocalNetworkState::checking, ui::LocalNetworkState::granted,
                             ui::LocalNetworkState::denied}) {
            const ui::SetupFacts facts{.session = session,
                                       .penTablet = {pen, "no reason"},
                                       .discoveryDaemon = daemon,
                                       .ports = ports::ListeningPorts{40123, 0}};
            // The same permission state is used for both of the first two fields.
            const ui::SetupStatus status{permission, permission, local};
            for (auto item : ui::kAllSetupItems) {
              texts << QString::fromStdString(std::string(ui::title(item)))
                    << QString::fromStdString(ui::detail(item, status, facts));
              for (const auto& remedy : ui::remedies(item, status, facts))
                texts << QString::fromStdString(remedy.text)
                      << QString::fromStdString(remedy.commands);
            }
            texts << QString::fromStdString(ui::penLine(facts))
                  << QString::fromStdString(ui::portsLine(facts));
          }
  // Every Android sentence.
  using android::AndroidUSBState;
  // One of each Android state, the first with its flag set to true.
  for (const auto& state :
       {AndroidUSBState::needsADB("Pad", true), AndroidUSBState::debuggingOff("Pad"),
        AndroidUSBState::unauthorized("Pad"), AndroidUSBState::noPermissions("Pad"),
        AndroidUSBState::offline("Pad"), AndroidUSBState::heldByOtherADB("Pad"),
        AndroidUSBState::connected("Pad"), AndroidUSBState::noADB(), AndroidUSBState::none()})
    texts << QString::fromStdString(android::stateText(state));
  // The picker's hints, and every named key.
  for (const auto& hint : sources::PickerHintBar::hints())
    texts << hint.keys << hint.label;
  // Each named key's name is turned back into the key and into the text the program shows for it;
  // every name is expected to convert back.
  for (const auto name : keys::named_key_names())
    texts << QString::fromStdString(input::namedKeyName(*keys::named_key_from_name(name)));
  const auto found = macTexts(texts, QStringLiteral("text"));
  EXPECT_TRUE(found.isEmpty()) << joined(found);
  // The fourth hint is expected to show the area selector's shortcut as Linux keys.
  EXPECT_EQ(sources::PickerHintBar::hints()[3].keys, "Ctrl+Alt+Super+R");
}

TEST_F(LinuxWordsTest, TheShortcutRefusalsNameTheKeysAndTheDesktop) {
  auto server = makeServer();
  // Shift and a letter: no modifier that keeps typing free.
  const auto refusal = server->assignHotKey(HotKeyAction::region, {15, 0x200});
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal,
            "Include at least one of Ctrl, Alt or Super so normal typing isn't "
            "intercepted.");
  // The same combination is made a desktop shortcut, so assigning it again is refused; only the
  // refusal's wording is checked for Mac words.
  hotKeys.systemShortcuts = {{49, 0x100}};
  const auto desktops = server->assignHotKey(HotKeyAction::region, {49, 0x100});
  ASSERT_TRUE(desktops);
  EXPECT_FALSE(kMacWords.match(QString::fromStdString(*desktops)).hasMatch()) << *desktops;
}

}  // namespace
}  // namespace qel::host::app
