// The entry of the qelhost executable: one of three programs each time. The permission probe
// prints one line and exits; the preview options would run the preview windows; otherwise the
// tray application runs with its server.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>

#include "app/AndroidUsbSupport.hpp"
#include "app/AppWindows.hpp"
#include "app/LinuxPlatform.hpp"
#include "app/PermissionProbe.hpp"
#include "app/QelhostApp.hpp"
#include "app/QelhostDelegate.hpp"
#include "app/QuitOnSignals.hpp"
#include "app/SelfTest.hpp"
#include "app/SourceTools.hpp"
#include "context/HostContext.hpp"
#include "link/TcpListener.hpp"
#include "platform/QueueProvider.hpp"
#include "platform/linux/SystemClock.hpp"
#include "platform/linux/X11Permissions.hpp"
#include "platform/qt/QtMainQueue.hpp"
#include "profiles/ProfileLibrary.hpp"
#include "ui/PermissionMonitor.hpp"

namespace {

using namespace qel;

// Stops the queues when it ends.
struct QueuesStop {
  host::platform::ThreadQueues& queues;
  ~QueuesStop() { queues.stop(); }
};

bool hasArgument(std::span<const char* const> arguments, std::string_view wanted) {
  for (const char* argument : arguments)
    if (argument && std::string_view(argument) == wanted)
      return true;
  return false;
}

int runApplication(int argc, char** argv) {
  // Before anything else, so that a Ctrl+C while the program starts quits it like any other; it
  // ends last, after the whole teardown.
  host::app::QuitOnSignals quitOnSignals;
  // Without any display the program still runs, as a server without a tray.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const auto quitNotifier = quitOnSignals.quitApplication();

  host::platform::SystemClock clock;
  // The queues end after the main queue: a job still waiting there at quit (a connection on its
  // way to the acceptor) holds a socket of the network queue's io_context.
  host::platform::ThreadQueues queues(clock);
  host::platform::QtMainQueue main(clock);
  host::context::HostContext context(clock, main,
                                     host::app::makeLinuxPlatform(main, QELHOST_VERSION));
  context.reportPlatformChoices();

  auto& platform = context.platform();
  std::error_code noExecutable;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", noExecutable);
  host::ui::PermissionMonitor permissions({
      .main = main,
      .utility = queues.makeQueue("qelhost.permissions"),
      .permissions = *platform.permissions,
      .defaults = *platform.userDefaults,
      .processes = *platform.childProcesses,
      .workspace = *platform.workspace,
      .notices = context.noticeHUD(),
      .logs = *platform.logSink,
      .executable = noExecutable ? std::nullopt : std::optional(executable),
      .quit = [] { QCoreApplication::quit(); },
  });
  host::profiles::ProfileLibrary profiles(host::profiles::openDefaultProfileStore(
      *context.platform().appPaths, *context.platform().logSink, clock));
  host::app::AndroidUsbSupport android(context, queues);
  host::link::TcpListeners listeners;
  // Once the server has gone (with the application, below) every queue stops, before anything
  // its jobs refer to goes: the source catalog's job holds the screen capture, the links hold the
  // link types, all of them the platform.
  const QueuesStop queuesStop{queues};
  host::app::AppWindows appWindows(
      {
          .setup = {.monitor = permissions,
                    .workspace = *platform.workspace,
                    .application = noExecutable ? std::filesystem::path() : executable},
          .main = main,
          .android = android.monitor(),
          .download = android.download(),
          .defaults = *platform.userDefaults,
      },
      context.appIdentities(), context.layoutService(), host::app::installedApplications);
  // The area tools' overlays: see-through where the desktop composites windows.
  host::app::SourceTools sourceTools(context, queues, clock);
  const host::ports::ServerPorts ports{.permissions = permissions,
                                       .profiles = profiles,
                                       .usbBridge = android.bridge(),
                                       .adbDownload = android.download(),
                                       .hotKeys = context.hotKeyCenter(),
                                       .listeners = listeners,
                                       .notices = context.noticeHUD(),
                                       .regionSelector = sourceTools.regionSelector,
                                       .quickRegion = sourceTools.quickRegion,
                                       .sourcePicker = sourceTools.sourcePicker,
                                       .fitButton = sourceTools.fitButton};
  host::app::QelhostDelegate delegate(
      [&] {
        return host::server::ServerController::make(context.serverEnvironment(queues), ports);
      },
      appWindows, android.monitor());

  host::app::QelhostApp app(delegate, context, queues,
                            std::getenv(host::app::kSelfTestVariable.data()),
                            [&] { appWindows.showProfilesWindowForFrontApp(); });
  QObject::connect(&application, &QCoreApplication::aboutToQuit,
                   [&] { delegate.applicationWillTerminate(); });
  main.post([&] {
    delegate.applicationDidFinishLaunching();
    auto& server = delegate.server();
    const auto log = context.logger(host::platform::kHostSubsystem, "session");
    if (const auto* listener = server.listener())
      log.info("listening for tablets on the local network on port %hu", listener->port());
    if (const auto* listener = server.usbListener())
      log.info("listening for tablets on a cable on port %hu", listener->port());
  });
  application.exec();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  // The probe wins over every other option and makes nothing but its answer.
  if (host::app::wantsPermissionProbe(arguments)) {
    // A copy of its own sees the permissions afresh; its complaints go to standard error.
    host::platform::StderrLogSink logs;
    const auto permissions = host::app::makeLinuxPermissions(
        logs, QELHOST_VERSION, host::platform::PermissionsCopy::fresh);
    std::printf("%s\n", host::app::probePermissions(*permissions).text().c_str());
    std::fflush(stdout);
    return 0;
  }
  if (hasArgument(arguments, "--ui-preview")) {
    std::fprintf(stderr, "qelhost: the preview windows are not built yet\n");
    return 2;
  }
  return runApplication(argc, argv);
}
