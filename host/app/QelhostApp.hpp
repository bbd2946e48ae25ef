// The application shell: the menu window, in a popup under the tray icon where the desktop has a
// tray, and as an ordinary window that a later start of the program opens where it has none; the
// self-test when the environment asks for
// it; and the delegate that owns the server. Main thread.
#pragma once

#include <memory>

#include "app/QelhostDelegate.hpp"
#include "app/ServerMenuBar.hpp"
#include "app/TrayIcon.hpp"
#include "context/HostContext.hpp"
#include "platform/QueueProvider.hpp"
#include "ui/widgets/MenuBarWindow.hpp"
#include "ui/widgets/NoticePanel.hpp"

namespace qel::host::app {

class QelhostApp {
 public:
  // Schedules the self-test when `selfTestValue` (the environment's value) switches it on, then
  // brings up the server and the menu window; `windows` is what the window's entries open.
  QelhostApp(QelhostDelegate& delegate, context::HostContext& context,
             platform::QueueProvider& queues, const char* selfTestValue,
             ui::PermissionMonitor& permissions, ui::MenuBarView::Actions windows);
  ~QelhostApp();

  void runSelfTest();
  // A later start of the program asked for the menu window: under the tray icon, or on its own.
  void showMenuWindow();
  ui::MenuBarWindow& menuWindow() { return m_menuWindow; }

 private:
  QelhostDelegate& m_delegate;
  context::HostContext& m_context;
  platform::QueueProvider& m_queues;
  ServerMenuBar m_menuServer;
  ui::MenuBarWindow m_menuWindow;
  std::unique_ptr<TrayIcon> m_tray;
  QRect m_trayPlace;
  ui::NoticePanel m_noticePanel;
};

}  // namespace qel::host::app
