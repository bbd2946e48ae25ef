#include "app/QelhostApp.hpp"

#include <QSystemTrayIcon>
#include <thread>

#include "app/SelfTest.hpp"
#include "input/OrderedInputQueue.hpp"
#include "platform/linux/X11EventSink.hpp"

namespace qel::host::app {

QelhostApp::QelhostApp(QelhostDelegate& delegate, context::HostContext& context,
                       platform::QueueProvider& queues, const char* selfTestValue,
                       ui::PermissionMonitor& permissions, ui::MenuBarView::Actions windows)
    : m_delegate(delegate),
      m_context(context),
      m_queues(queues),
      // The menu window shows the server's state, so the server comes up with it.
      m_menuServer(m_delegate.server()),
      m_menuWindow(m_menuServer, permissions, std::move(windows)),
      m_noticePanel(context.noticeHUD().model()) {
  if (selfTestRequested(selfTestValue))
    m_context.main().postAfter(kSelfTestDelay, [this] { runSelfTest(); });
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    m_tray = std::make_unique<TrayIcon>([this](QRect place) {
      m_trayPlace = place;
      m_menuWindow.toggleUnder(place);
    });
  } else {
    m_context.logger(platform::kHostSubsystem, "session")
        .info("no system tray available: start qelhost again to open its window");
  }
}

QelhostApp::~QelhostApp() = default;

void QelhostApp::showMenuWindow() {
  if (m_tray && !m_trayPlace.isEmpty()) {
    if (!m_menuWindow.isOpen())
      m_menuWindow.toggleUnder(m_trayPlace);
    return;
  }
  m_menuWindow.showWindow();
}

void QelhostApp::runSelfTest() {
  // A connection of its own, so that its events never interleave with the server's injector.
  platform::x11::X11EventSink sink("");
  host::app::runSelfTest(SelfTestEnvironment{
      .sink = sink,
      .displays = *m_context.platform().displayCatalog,
      .layout = m_context.layoutService(),
      .logs = *m_context.platform().logSink,
      .clock = m_context.clock(),
      .injectQueue = m_queues.makeQueue(input::kInjectionQueueName),
      .pause = [](platform::Duration step) { std::this_thread::sleep_for(step); }});
}

}  // namespace qel::host::app
