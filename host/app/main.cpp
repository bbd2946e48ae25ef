// The entry of the qelhost executable: one of three programs each time. The permission probe
// prints one line and exits; the preview options run the preview windows; otherwise the
// tray application runs with its server.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "app/InformationOptions.hpp"
#include "app/LinuxPlatform.hpp"
#include "app/PermissionProbe.hpp"
#include "app/PreviewApp.hpp"
#include "app/ProgramParts.hpp"
#include "app/QelhostApp.hpp"
#include "app/QuitOnSignals.hpp"
#include "app/SelfTest.hpp"
#include "app/SingleInstance.hpp"
#include "context/HostContext.hpp"
#include "platform/linux/system/LinuxAppPaths.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "platform/linux/x11/X11Permissions.hpp"
#include "runtime/QueueProvider.hpp"
#include "runtime/qt/QtMainQueue.hpp"

namespace {

using namespace qel;

int runApplication(int argc, char** argv) {
  // Before anything else, so that a Ctrl+C while the program starts quits it like any other; it
  // ends last, after the whole teardown.
  host::app::QuitOnSignals quitOnSignals;
  // Without any display the program still runs, as a server without a tray.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // The desktop finds the program's entry and icon by its id.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.vosk.qelhost"));
  // No application display name: Qt would append it to every window title, and the titles that
  // name the program ("Qelhost Settings") would name it twice.
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("com.vosk.qelhost")));
  const auto quitNotifier = quitOnSignals.quitApplication();

  // One copy per user: a later start (the desktop entry while the program runs, or where the
  // desktop has no tray, the way back to the menu window) hands over to the running copy and ends
  // before it listens for tablets. A running copy that does not answer is never replaced, nor one
  // that writes the same files from another session.
  std::function<void()> showMenuWindow;
  host::app::SingleInstance instance(host::app::SingleInstance::defaultSocket(),
                                     host::app::SingleInstance::storedFileFolders(
                                         *host::linux_system::makeLinuxAppPaths(QELHOST_VERSION)),
                                     [&] {
                                       if (showMenuWindow)
                                         showMenuWindow();
                                     });
  if (instance.role() == host::app::SingleInstance::Role::handedOver) {
    std::fprintf(stderr, "qelhost: already running; its window was asked to open\n");
    return 0;
  }
  // Without its locks a start cannot tell whether another copy runs, and two would overwrite each
  // other's profiles: it says which file or folder stood in the way and ends.
  if (instance.role() == host::app::SingleInstance::Role::failed) {
    std::fprintf(stderr, "qelhost: %s; this copy ends\n", instance.failure().c_str());
    return 1;
  }
  if (instance.role() == host::app::SingleInstance::Role::refused) {
    const auto owner = instance.owner();
    const auto process = owner ? std::to_string(*owner) : std::string("unknown");
    const char* why = instance.metAtSocket()
                          ? "but does not answer"
                          : "where this start cannot reach it (started from another session, or "
                            "not listening yet); open its window from the session that started it";
    std::fprintf(stderr, "qelhost: another copy (process %s) is running %s; this one ends\n",
                 process.c_str(), why);
    return 1;
  }

  qel::host::linux_system::SystemClock clock;
  // The queues end after the main queue: a job still waiting there at quit (a connection on its
  // way to the acceptor) holds a socket of the network queue's io_context.
  qel::host::runtime::ThreadQueues queues(clock);
  qel::host::runtime::QtMainQueue main(clock);
  host::context::HostContext context(clock, main,
                                     host::app::makeLinuxPlatform(main, QELHOST_VERSION));
  context.reportPlatformChoices();
  const auto log = context.logger(qel::host::runtime::kHostSubsystem, "session");
  for (const auto& [folder, reason] : instance.unwritableFolders())
    log.error("nothing will be saved in %{public}s: %{public}s", folder.string(), reason);

  std::error_code noExecutable;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", noExecutable);
  host::app::ProgramParts parts(context, queues, main, clock,
                                noExecutable ? std::nullopt : std::optional(executable),
                                [] { QCoreApplication::quit(); });
  auto& delegate = parts.delegate();

  host::app::QelhostApp app(
      delegate, context, queues, std::getenv(host::app::kSelfTestVariable.data()),
      parts.permissions(),
      {
          .showSetup = [&] { parts.appWindows().showSetup(); },
          .showProfiles = [&] { parts.appWindows().showProfilesWindowForFrontApp(); },
          .openSettings = [&] { parts.appWindows().showSettings(); },
          .quit = [] { QCoreApplication::quit(); },
      });
  showMenuWindow = [&] { app.showMenuWindow(); };
  parts.appWindows().setup().setOnClosed([&] { app.checklistClosed(); });
  QObject::connect(&application, &QCoreApplication::aboutToQuit,
                   [&] { delegate.applicationWillTerminate(); });
  main.post([&] {
    delegate.applicationDidFinishLaunching();
    const auto* checklist = parts.appWindows().setup().window();
    app.launched(checklist && checklist->isVisible());
    auto& server = delegate.server();
    if (const auto* listener = server.listener())
      log.info("listening for tablets on the local network on port %hu", listener->port());
    if (const auto* listener = server.usbListener())
      log.info("listening for tablets on a cable on port %hu", listener->port());
  });
  application.exec();
  showMenuWindow = nullptr;
  parts.appWindows().setup().setOnClosed(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  // The probe wins over every other option and makes nothing but its answer.
  if (host::app::wantsPermissionProbe(arguments)) {
    // A copy of its own sees the permissions afresh; its complaints go to standard error.
    qel::host::runtime::StderrLogSink logs;
    const auto permissions =
        host::app::makeLinuxPermissions(logs, qel::host::linux_x11::PermissionsCopy::fresh);
    std::printf("%s\n", host::app::probePermissions(*permissions).text().c_str());
    std::fflush(stdout);
    return 0;
  }
  if (const auto option = host::app::informationOption(arguments)) {
    std::fputs(host::app::informationText(*option, QELHOST_VERSION).c_str(), stdout);
    return 0;
  }
  if (const auto unknown = host::app::unknownArgument(arguments)) {
    std::fputs(host::app::unknownArgumentText(*unknown).c_str(), stderr);
    return host::app::kUsageExitStatus;
  }
  std::error_code noFolder;
  if (const auto preview =
          host::app::UIPreview::fromCommandLine(arguments, std::filesystem::current_path(noFolder)))
    return host::app::runPreview(argc, argv, *preview, QELHOST_VERSION);
  return runApplication(argc, argv);
}
