// The application shell: the menu window, in a popup under the tray icon where the desktop has a
// tray, and as an ordinary window where it has none; the self-test when the environment asks for
// it; and the delegate that owns the server. Main thread.
//
// Without a tray (none at the moment: a tray may come or go while the program runs) the menu
// window is the only way in, so it comes forward by itself: once the program has started and the
// setup checklist is not open, when the checklist closes, when a tablet asks to pair (the code is
// shown there), and when the program is started again. With a tray, nothing opens by itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/QelhostDelegate.hpp"
#include "app/ServerMenuBar.hpp"
#include "app/TrayIcon.hpp"
#include "context/HostContext.hpp"
#include "runtime/QueueProvider.hpp"
#include "ui/widgets/MenuBarWindow.hpp"
#include "ui/widgets/NoticePanel.hpp"

namespace qel::host::app {

class QelhostApp {
 public:
  // Schedules the self-test when `selfTestValue` (the environment's value) switches it on, then
  // brings up the server and the menu window; `windows` is what the window's entries open.
  QelhostApp(QelhostDelegate& delegate, context::HostContext& context,
             runtime::QueueProvider& queues, const char* selfTestValue,
             ui::PermissionMonitor& permissions, ui::MenuBarView::Actions windows);
  ~QelhostApp();

  void runSelfTest();
  // A later start of the program asked for the menu window: under the tray icon, or on its own.
  void showMenuWindow();
  // The program has started (the launch wiring is done); `checklistOpen`: the setup checklist
  // is showing, and the menu window waits for it to close.
  void launched(bool checklistOpen);
  // The setup checklist was closed (its Done button or the window's).
  void checklistClosed();
  // Whether the desktop has a tray now.
  static bool trayAvailable();
  ui::MenuBarWindow& menuWindow() { return m_menuWindow; }

 private:
  QelhostDelegate& m_delegate;
  context::HostContext& m_context;
  runtime::QueueProvider& m_queues;
  ServerMenuBar m_menuServer;
  ui::MenuBarWindow m_menuWindow;
  // Brings the menu window forward where no tray can open it.
  void showMenuWindowWithoutTray();
  // The tray's tooltip, and the window brought forward for a new pairing code without a tray.
  void followServer();

  std::unique_ptr<TrayIcon> m_tray;
  QRect m_trayPlace;
  ui::NoticePanel m_noticePanel;
  std::optional<std::string> m_pairingCode;
  base::Subscription m_serverState;
};

}  // namespace qel::host::app
