// The program's icon in the desktop's system tray, with its menu. Only made where a tray exists.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace qel::host::app {

class TrayIcon final : public QObject {
 public:
  // `showProfiles`: what "App Profiles…" does.
  explicit TrayIcon(std::function<void()> showProfiles);
  ~TrayIcon() override;

 private:
  std::unique_ptr<QMenu> m_menu;
  QSystemTrayIcon* m_icon;  // child of this object
};

}  // namespace qel::host::app
