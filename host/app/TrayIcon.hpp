// The program's icon in the desktop's system tray: a click on it opens or closes the menu window
// under it; its tooltip says how the program is doing. Made also where no tray runs yet: the
// icon shows when one comes.
#pragma once

#include <QIcon>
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

  // The status line of the menu window, shown under the program's name in the tooltip.
  void setStatus(const QString& status);
  QString toolTip() const;
  QIcon icon() const;

 private:
  QSystemTrayIcon* m_icon;  // child of this object
};

}  // namespace qel::host::app
