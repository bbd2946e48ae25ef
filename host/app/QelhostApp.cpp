#include "app/QelhostApp.hpp"

#include <QSystemTrayIcon>
#include <thread>

#include "app/SelfTest.hpp"
#include "input/OrderedInputQueue.hpp"
#include "platform/linux/input/X11EventSink.hpp"
#include "platform/linux/x11/X11Compositing.hpp"
#include "ui/widgets/MenuBarTexts.hpp"

namespace qel::host::app {

QelhostApp::QelhostApp(QelhostDelegate& delegate, context::HostContext& context,
                       runtime::QueueProvider& queues, const char* selfTestValue,
                       ui::PermissionMonitor& permissions, ui::MenuBarView::Actions windows)
    : m_delegate(delegate),
      m_context(context),
      m_queues(queues),
      // The menu window shows the server's state, so the server comes up with it.
      m_menuServer(m_delegate.server()),
      m_menuWindow(m_menuServer, permissions, std::move(windows)),
      // A shaped, opaque panel where the desktop does not composite windows.
      m_noticePanel(context.noticeHUD().model(), [] { return linux_x11::desktopComposites(""); }) {
  if (selfTestRequested(selfTestValue))
    m_context.main().postAfter(kSelfTestDelay, [this] { runSelfTest(); });
  // Made also where no tray runs yet: the icon shows once one comes.
  m_tray = std::make_unique<TrayIcon>([this](QRect place) {
    m_trayPlace = place;
    m_menuWindow.toggleUnder(place);
  });
  if (!trayAvailable())
    m_context.logger(runtime::kHostSubsystem, "session")
        .info("no system tray available: the menu window opens by itself");
  m_serverState =
      m_menuServer.published().subscribe([this](runtime::ModelField) { followServer(); });
  followServer();
}

bool QelhostApp::trayAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void QelhostApp::launched(bool checklistOpen) {
  if (!checklistOpen)
    showMenuWindowWithoutTray();
}

void QelhostApp::checklistClosed() {
  showMenuWindowWithoutTray();
}

void QelhostApp::showMenuWindowWithoutTray() {
  if (!trayAvailable())
    m_menuWindow.showWindow();
}

void QelhostApp::followServer() {
  const auto& state = m_menuServer.published().state();
  m_tray->follow(state);
  // A new code is one a tablet waits for: without a tray nobody would see it otherwise. Taken
  // first: showing the window refreshes the state, which calls here again.
  const bool newCode = state.pairingCode && state.pairingCode != m_pairingCode;
  m_pairingCode = state.pairingCode;
  if (newCode)
    showMenuWindowWithoutTray();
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
  linux_input::X11EventSink sink("");
  host::app::runSelfTest(
      SelfTestEnvironment{.sink = sink,
                          .displays = *m_context.platform().displayCatalog,
                          .layout = m_context.layoutService(),
                          .logs = *m_context.platform().logSink,
                          .clock = m_context.clock(),
                          .injectQueue = m_queues.makeQueue(input::kInjectionQueueName),
                          .pause = [](base::Duration step) { std::this_thread::sleep_for(step); }});
}

}  // namespace qel::host::app
