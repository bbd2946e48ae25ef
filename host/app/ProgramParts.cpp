/*
 * Puts together the program's parts around the server and ends them in a fixed order. Members are
 * built in declaration order, so the permission monitor, profile store, Android support,
 * listeners, windows and source tools exist before the ports that refer to them, and the ports
 * before the delegate whose server factory takes them. The server is not made here: the delegate
 * makes it on its first request, which the settings window's service can also be. The destructor
 * ends the settings, the server, the main queue, the Android waits and the worker queues, and only
 * then do the members end in reverse order.
 */
#include "app/ProgramParts.hpp"

#include <QCoreApplication>
#include <QEvent>

namespace qel::host::app {

// Each initializer may use only members declared above it: m_ports refers to members that already
// exist, and m_delegate, declared after m_ports, captures it.
ProgramParts::ProgramParts(context::HostContext& context, runtime::ThreadQueues& queues,
                           runtime::QtMainQueue& main, const runtime::Clock& clock,
                           std::optional<std::filesystem::path> executable,
                           std::function<void()> quit)
    : m_queues(queues),
      m_main(main),
      m_permissions({
          .main = main,
          .utility = queues.makeQueue("qelhost.permissions"),
          .permissions = *context.platform().permissions,
          .defaults = *context.platform().userDefaults,
          .processes = *context.platform().childProcesses,
          .workspace = *context.platform().workspace,
          .notices = context.noticeHUD(),
          .logs = *context.platform().logSink,
          .executable = executable,
          .quit = std::move(quit),
          .penTablet = context.platform().penTablet,
      }),
      m_profiles(profiles::openDefaultProfileStore(*context.platform().appPaths,
                                                   *context.platform().logSink,
                                                   queues.makeQueue("qelhost.profiles"))),
      m_android(context, queues),
      m_appWindows(
          {
              .setup = {.monitor = m_permissions,
                        .workspace = *context.platform().workspace,
                        .application = executable.value_or(std::filesystem::path())},
              .main = main,
              .android = m_android.monitor(),
              .download = m_android.download(),
              .defaults = *context.platform().userDefaults,
          },
          context.appIdentities(), context.layoutService(), *context.platform().keyTranslator,
          context.noticeHUD(), queues.makeQueue("qelhost.files"), installedApplications),
      m_sourceTools(context, queues, clock),
      m_ports{.permissions = m_permissions,
              .profiles = m_profiles,
              .usbBridge = m_android.bridge(),
              .adbDownload = m_android.download(),
              .hotKeys = context.hotKeyCenter(),
              .listeners = m_listeners,
              .notices = context.noticeHUD(),
              .regionSelector = m_sourceTools.regionSelector,
              .quickRegion = m_sourceTools.quickRegion,
              .sourcePicker = m_sourceTools.sourcePicker,
              .fitButton = m_sourceTools.fitButton},
      m_delegate(
          [this, &context, &queues] {
            // Runs only on the delegate's first server() call; by then every port it passes has
            // been built.
            return server::ServerController::make(context.serverEnvironment(queues), m_ports);
          },
          m_appWindows, m_android.monitor()) {
  // The settings window reads and writes the server's settings: opening it makes the server when
  // nothing did yet.
  m_appWindows.setSettings({.keys = *context.platform().keyTranslator,
                            .workspace = *context.platform().workspace,
                            .defaults = *context.platform().userDefaults,
                            .service = [this]() -> ui::SettingsService& {
                              // Made on first use and kept; building it asks the delegate for the
                              // server, which makes the server if nothing has yet.
                              if (!m_serverSettings)
                                m_serverSettings =
                                    std::make_unique<ServerSettings>(m_delegate.server());
                              return *m_serverSettings;
                            }});
}

ProgramParts::DeferredDeletions::~DeferredDeletions() {
  // A null receiver delivers the pending deferred deletions of every object; this member is
  // declared first, so this runs after all other members have ended.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ProgramParts::~ProgramParts() {
  // The settings refer to the server, so they go before the server ends.
  m_serverSettings.reset();
  // Stops the server's network queue before dropping the delegate's hold on the server.
  m_delegate.endServer();
  // Nothing runs on the main queue after a quit: what waits there only holds, and it lets go
  // now, while the queues the server reaches still run.
  m_main.stop();
  // Ends the Android part's waits on outside work, such as a download, before the worker queues
  // are stopped.
  m_android.stop();
  // Stops and joins the worker queues; after this no job of theirs can run while the members end.
  m_queues.stop();
}

}  // namespace qel::host::app
