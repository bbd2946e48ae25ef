#include "app/TrayIcon.hpp"

#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace qel::host::app {
namespace {

// A pen nib over a screen, white to sit on the dark panels trays usually are: drawn here, as the
// menu bar icon of the program.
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

TrayIcon::TrayIcon(std::function<void(QRect)> clicked) : m_icon(new QSystemTrayIcon(this)) {
  m_icon->setIcon(trayArtwork());
  m_icon->setToolTip(QStringLiteral("Qelhost"));
  // Every kind of click opens the window, as it holds everything a menu would; the second click
  // of a double click would close it again.
  QObject::connect(m_icon, &QSystemTrayIcon::activated,
                   [this, clicked = std::move(clicked)](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::DoubleClick)
                       return;
                     auto where = m_icon->geometry();
                     if (where.isEmpty())
                       where = QRect(QCursor::pos(), QSize(1, 1));
                     clicked(where);
                   });
  m_icon->show();
}

TrayIcon::~TrayIcon() = default;

}  // namespace qel::host::app
