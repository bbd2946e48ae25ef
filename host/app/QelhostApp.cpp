#include "app/QelhostApp.hpp"

#include <QSystemTrayIcon>
#include <thread>

#include "app/SelfTest.hpp"
#include "input/OrderedInputQueue.hpp"
#include "platform/linux/X11EventSink.hpp"

namespace qel::host::app {

QelhostApp::QelhostApp(QelhostDelegate& delegate, context::HostContext& context,
                       platform::QueueProvider& queues, const char* selfTestValue,
                       std::function<void()> showProfiles)
    : m_delegate(delegate),
      m_context(context),
      m_queues(queues),
      m_noticePanel(context.noticeHUD().model()) {
  if (selfTestRequested(selfTestValue))
    m_context.main().postAfter(kSelfTestDelay, [this] { runSelfTest(); });
  // The tray shows the server's state, so the server comes up with it, tray or not.
  m_delegate.server();
  if (QSystemTrayIcon::isSystemTrayAvailable())
    m_tray = std::make_unique<TrayIcon>(std::move(showProfiles));
  else
    m_context.logger(platform::kHostSubsystem, "session")
        .info("no system tray available: running without a tray icon");
}

QelhostApp::~QelhostApp() = default;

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
