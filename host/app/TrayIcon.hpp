// The program's icon in the desktop's system tray: a click on it opens or closes the menu window
// under it; its tooltip says how the program is doing. Made also where no tray runs yet: the
// icon shows when one comes.
#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <functional>

#include "server/ServerModel.hpp"

class QSystemTrayIcon;

namespace qel::host::app {

class TrayIcon final : public QObject {
 public:
  // `clicked` gets where the icon is on the screen, or the pointer where the tray does not say.
  explicit TrayIcon(std::function<void(QRect)> clicked);
  ~TrayIcon() override;

  // The tooltip says under the program's name what the menu window says: the code a tablet asks
  // to pair with, else the status line (advertising or not, connected, streaming).
  void follow(const server::PublishedState& state);
  QString toolTip() const;
  QIcon icon() const;

 private:
  QSystemTrayIcon* m_icon;  // child of this object
};

}  // namespace qel::host::app
