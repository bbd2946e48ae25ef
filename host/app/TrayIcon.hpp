// The program's icon in the desktop's system tray: a click on it opens or closes the menu window
// under it. Only made where a tray exists.
#pragma once

#include <QObject>
#include <QRect>
#include <functional>

class QSystemTrayIcon;

namespace qel::host::app {

class TrayIcon final : public QObject {
 public:
  // `clicked` gets where the icon is on the screen, or the pointer where the tray does not say.
  explicit TrayIcon(std::function<void(QRect)> clicked);
  ~TrayIcon() override;

 private:
  QSystemTrayIcon* m_icon;  // child of this object
};

}  // namespace qel::host::app
