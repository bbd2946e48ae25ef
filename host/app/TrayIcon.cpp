#include "app/TrayIcon.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <tuple>

#include "ui/widgets/MenuBarTexts.hpp"

namespace qel::host::app {
namespace {

// A pen nib over a screen, drawn here as the menu bar icon of the program: white line art inside
// a dark outline, so that it reads on a dark panel and on a light one alike.
QIcon trayArtwork() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF screen(7, 10, 50, 37);
  const QPointF nib[] = {{44, 21}, {53, 30}, {30, 53}, {19, 57}, {23, 46}};
  const QColor outline(0x20, 0x22, 0x26);
  // The outline first, wider than the art it surrounds; then the art over it.
  for (const auto& [colour, line, grow] : {std::tuple{outline, 9.0, 2.0}, {Qt::white, 4.5, 0.0}}) {
    painter.setPen(QPen(colour, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(screen, 6, 6);
    painter.setPen(QPen(colour, 1 + 2 * grow, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPolygon(nib, 5);
  }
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

void TrayIcon::follow(const server::PublishedState& state) {
  // While a tablet waits for its code, the code is the news: the status line under it would
  // only say that nothing is connected yet.
  const QString status =
      state.pairingCode
          ? QCoreApplication::translate("MenuBarView", "Pairing code") + QLatin1Char(' ') +
                QString::fromStdString(*state.pairingCode) + QLatin1Char('\n') +
                QCoreApplication::translate("MenuBarView", "Enter this code on your device.")
          : ui::menuStatusText(state);
  const QString tip = QStringLiteral("Qelhost\n") + status;
  if (m_icon->toolTip() != tip)
    m_icon->setToolTip(tip);
}

QString TrayIcon::toolTip() const {
  return m_icon->toolTip();
}

QIcon TrayIcon::icon() const {
  return m_icon->icon();
}

}  // namespace qel::host::app
