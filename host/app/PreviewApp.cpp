/*
 * Runs the UI preview in place of the program. runPreview() builds a real Linux platform and
 * context, but with in-memory defaults, a download that always fails and a sample monitor; it then
 * hands the windows to a PreviewDelegate. render() sets the look, fixes each sample state and
 * shows the windows asked for. When a snapshot folder is named, writeSnapshots() runs later on the
 * main queue, saves a PNG of every visible window and sheet, and quits with the status. fail()
 * records an error without stopping, so one bad file still lets the others be written.
 */
#include "app/PreviewApp.hpp"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "app/LinuxPlatform.hpp"
#include "app/PreviewSamples.hpp"
#include "context/HostContext.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "profiles/widgets/ProfileDetailView.hpp"
#include "profiles/widgets/QuickKeysTab.hpp"
#include "runtime/QueueProvider.hpp"
#include "runtime/qt/QtMainQueue.hpp"
#include "widgets/Look.hpp"
#include "widgets/WindowFrames.hpp"

namespace qel::host::app {

PreviewDelegate::PreviewDelegate(UIPreview preview, Parts parts)
    : m_preview(std::move(preview)), m_parts(std::move(parts)) {}

// The look and the sample states are set before any window is shown, so the windows open already
// in them.
void PreviewDelegate::render() {
  // Left to right and the light palette unless asked otherwise, whatever the desktop's.
  widgets::applyLookToApplication({.dark = m_preview.appearance == PreviewAppearance::dark,
                                   .rightToLeft = m_preview.rightToLeft,
                                   .largeText = m_preview.largeText});
  m_parts.permissions.fix(samplePermissions(m_preview.state));
  m_parts.android.setState(sampleAndroidState(m_preview.android));
  if (m_preview.adb)
    applySampleDownload(*m_preview.adb, m_parts.download);
  // A forced layout stands instead of start(), so the key labels follow only the layout asked for.
  if (m_preview.layoutID)
    m_parts.layouts.forceLayout(*m_preview.layoutID);
  else
    m_parts.layouts.start();

  // Kept in m_library because the windows receive only a raw pointer to it.
  m_library = makeSampleLibrary(m_parts.temporaryFolder, m_parts.logs, m_parts.main);
  auto& windows = m_parts.windows;
  windows.setProfiles(m_library.get());
  windows.profilesWindows().frontApp().fix(kSampleAppKey);
  if (m_preview.windows.contains("profiles")) {
    windows.profilesWindows().showProfilesWindow(kSampleAppKey);
    if (auto* view = windows.profilesWindows().window()) {
      if (auto* detail = view->detail()) {
        if (m_preview.tab)
          detail->setTab(*m_preview.tab);
        if (m_preview.keyEditor)
          openKeyEditor(*detail);
      }
      place(*view);
    }
  }
  if (m_preview.windows.contains("setup")) {
    windows.showSetup();
    if (auto* view = windows.setup().window()) {
      place(*view);
      // Comparing the optional with "sheet" is false when no adb state was given.
      if (m_preview.adb == "sheet")
        view->androidRow().askToDownload();
    }
  }
  // The snapshots are taken on a later turn of the main queue, after kSnapshotDelay, not during
  // render().
  if (m_preview.snapshotFolder)
    m_parts.main.postAfter(kSnapshotDelay, [this] { writeSnapshots(); });
}

void PreviewDelegate::openKeyEditor(profiles::ProfileDetailView& detail) {
  auto* tab = detail.quickKeysTab();
  const auto entry = m_library->entry(profile::normalize_app_key(kSampleAppKey));
  // Returns without opening anything when there is no tab or sample entry, or its first group has
  // no keys.
  if (!tab || !entry || entry->profile.groups.empty() || entry->profile.groups[0].keys.empty())
    return;
  // A key is named by its group's id and its own, joined by U+001F.
  const auto id = entry->profile.groups[0].id + '\x1f' + entry->profile.groups[0].keys[0].id;
  tab->run([&id](profiles::QuickKeysModel& model) {
    // An editor that is already open is left as it is.
    if (!model.editing())
      model.edit(id);
  });
}

void PreviewDelegate::place(QWidget& window) const {
  // Only the width changes; the window keeps its own height.
  if (m_preview.width)
    window.resize(static_cast<int>(*m_preview.width), window.height());
  widgets::centreOnScreen(window);
}

// Prints to standard error with the failure prefix and flushes at once, but does not quit;
// writeSnapshots() ends with status 1 once m_failed is set.
void PreviewDelegate::fail(const std::string& description) {
  std::fprintf(stderr, "%s%s\n", kSnapshotFailurePrefix, description.c_str());
  std::fflush(stderr);
  m_failed = true;
}

void PreviewDelegate::writeSnapshots() {
  const auto& folder = *m_preview.snapshotFolder;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A path that exists but is not a folder fails here too, and the program quits at once with 1
  // without writing anything.
  if (error || !std::filesystem::is_directory(folder)) {
    fail("cannot make the folder " + folder.string() + ": " +
         (error ? error.message() : std::string("not a folder")));
    m_parts.quit(1);
    return;
  }
  auto windows = m_parts.windows.visibleWindows();
  // Sheets come after the windows, so the windows' files are written first.
  for (auto* sheet : visibleSheets())
    windows.push_back(sheet);
  for (auto* window : windows) {
    const QImage picture = window->grab().toImage();
    // A window that gives no picture is skipped without counting as a failure.
    if (picture.isNull())
      continue;
    const bool sheet = qobject_cast<QDialog*>(window) != nullptr;
    // Every dialog becomes "sheet", so two visible sheets write the same sheet.png and the later
    // one overwrites it; the same holds for windows with an empty or identical object name.
    const auto name = sheet                            ? std::string("sheet")
                      : window->objectName().isEmpty() ? std::string("window")
                                                       : window->objectName().toStdString();
    const auto file = folder / (name + ".png");
    if (!picture.save(QString::fromStdString(file.string()), "PNG"))
      fail("cannot write " + file.string());
  }
  m_parts.quit(m_failed ? 1 : 0);
}

std::vector<QWidget*> visibleSheets() {
  std::vector<QWidget*> sheets;
  // Only dialogs that are visible and have a parent count as sheets.
  for (auto* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget);
        dialog && dialog->isVisible() && dialog->parentWidget())
      sheets.push_back(dialog);
  return sheets;
}

int runPreview(int argc, char** argv, const UIPreview& preview, const char* version) {
  // With none of these variables set, Qt is told to draw offscreen, so snapshots can still be made
  // with no display.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(true);
  linux_system::SystemClock clock;
  runtime::ThreadQueues queues(clock);
  runtime::QtMainQueue main(clock);
  context::HostContext context(clock, main, makeLinuxPlatform(main, version));
  auto& facilities = context.platform();
  // The windows' frames are neither put back nor kept, and nothing the preview does reaches the
  // user's settings.
  standin::MemoryDefaults defaults;
  ui::PermissionMonitor permissions({.main = main,
                                     .utility = queues.makeQueue("qelhost.permissions"),
                                     .permissions = *facilities.permissions,
                                     .defaults = defaults,
                                     .processes = *facilities.childProcesses,
                                     .workspace = *facilities.workspace,
                                     .notices = context.noticeHUD(),
                                     .logs = *facilities.logSink});
  android::AndroidUSBMonitor android;
  // The download never starts here: it ends as a failed one.
  android::ADBDownloadModel download(
      *facilities.logSink,
      [&main](const std::filesystem::path&, android::ADBDownloadModel::Done done) {
        // The result is posted, not called directly, so the failure arrives on a later turn of the
        // main queue.
        main.post([done = std::move(done)] { done(android::ADBDownloadResult::networkFailed); });
      },
      std::filesystem::path(), "preview");
  AppWindows windows({.setup = {.monitor = permissions,
                                .workspace = *facilities.workspace,
                                .application = std::filesystem::path()},
                      .main = main,
                      .android = android,
                      .download = download,
                      .defaults = defaults},
                     context.appIdentities(), context.layoutService(), *facilities.keyTranslator,
                     context.noticeHUD(), queues.makeQueue("qelhost.files"), installedApplications);
  int status = 0;
  PreviewDelegate delegate(preview, {.windows = windows,
                                     .permissions = permissions,
                                     .android = android,
                                     .download = download,
                                     .layouts = context.layoutService(),
                                     .main = main,
                                     .logs = *facilities.logSink,
                                     .clock = clock,
                                     .temporaryFolder = facilities.appPaths->temporaryDirectory(),
                                     .quit = [&status](int code) {
                                       // The code is stored before the loop is told to exit, so
                                       // runPreview() can return it even if exec() reports
                                       // something else.
                                       status = code;
                                       QCoreApplication::exit(code);
                                     }});
  // Posted so it runs once exec() has started the event loop.
  main.post([&] { delegate.applicationDidFinishLaunching(); });
  const int loop = application.exec();
  // The worker queues are stopped only after the event loop has returned.
  queues.stop();
  // A non-zero status from the delegate wins; otherwise exec()'s own result is returned.
  return status != 0 ? status : loop;
}

}  // namespace qel::host::app
