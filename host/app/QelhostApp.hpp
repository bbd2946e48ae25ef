// The application shell: the tray icon where the desktop has a tray, the self-test when the
// environment asks for it, and the delegate that owns the server. Main thread.
#pragma once

#include <functional>
#include <memory>

#include "app/QelhostDelegate.hpp"
#include "app/TrayIcon.hpp"
#include "context/HostContext.hpp"
#include "platform/QueueProvider.hpp"
#include "ui/widgets/NoticePanel.hpp"

namespace qel::host::app {

class QelhostApp {
 public:
  // Schedules the self-test when `selfTestValue` (the environment's value) switches it on, then
  // builds the tray, which brings up the server; its "App Profiles…" runs `showProfiles`.
  QelhostApp(QelhostDelegate& delegate, context::HostContext& context,
             platform::QueueProvider& queues, const char* selfTestValue,
             std::function<void()> showProfiles);
  ~QelhostApp();

  void runSelfTest();

 private:
  QelhostDelegate& m_delegate;
  context::HostContext& m_context;
  platform::QueueProvider& m_queues;
  std::unique_ptr<TrayIcon> m_tray;
  ui::NoticePanel m_noticePanel;
};

}  // namespace qel::host::app
