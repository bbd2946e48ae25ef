#include "app/TrayIcon.hpp"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace qel::host::app {
namespace {

// A pen nib over a screen: drawn here, so that the program carries no image files.
QIcon trayArtwork() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(6, 10, 52, 38), 6, 6);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  const QPointF nib[] = {{44, 22}, {52, 30}, {30, 52}, {20, 56}, {24, 46}};
  painter.drawPolygon(nib, 5);
  return QIcon(pixmap);
}

}  // namespace

TrayIcon::TrayIcon(std::function<void()> showProfiles)
    : m_menu(std::make_unique<QMenu>()), m_icon(new QSystemTrayIcon(this)) {
  //: Tray menu: opens the App Profiles window
  m_menu->addAction(QCoreApplication::translate("TrayIcon", "App Profiles…"), this,
                    std::move(showProfiles));
  m_menu->addSeparator();
  m_menu->addAction(QObject::tr("Quit Qelhost"), qApp, &QCoreApplication::quit);
  m_icon->setIcon(trayArtwork());
  m_icon->setToolTip(QStringLiteral("Qelhost"));
  m_icon->setContextMenu(m_menu.get());
  m_icon->show();
}

TrayIcon::~TrayIcon() = default;

}  // namespace qel::host::app
