// The layout faults a person sees in the App Profiles windows and that a test can find without
// looking at a picture: a text given less height than its wrapped lines need, a text or control
// that reaches past the widget holding it (cut at an edge), and a scroll area that scrolls
// sideways, or at all when its content fits.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

namespace qel::host::profiles {

// The widget holding `widget`, up to `root`, that cuts part of it off; none when nothing does.
// What a scroll area scrolls out of view is not cut, nor is a pixel over an edge (Qt's splitter
// places the panes of a right-to-left window one pixel over).
inline const QWidget* cutOffBy(const QWidget& widget, const QWidget& root) {
  for (const QWidget* holder = widget.parentWidget(); holder; holder = holder->parentWidget()) {
    const QRect placed(widget.mapTo(holder, QPoint()), widget.size());
    const QRect room = holder->rect().adjusted(-1, -1, 1, 1);
    const auto* area = qobject_cast<const QAbstractScrollArea*>(holder->parentWidget());
    if (area && area->viewport() == holder) {
      // It scrolls up and down; sideways only with a scroll bar to do it.
      const bool sideways = area->horizontalScrollBar()->isVisibleTo(area);
      return sideways || (placed.left() >= room.left() && placed.right() <= room.right()) ? nullptr
                                                                                          : holder;
    }
    if (!room.contains(placed))
      return holder;
    if (holder == &root)
      return nullptr;
  }
  return nullptr;
}

// One line per fault under `root`, naming the widget; empty when there is none.
inline QStringList layoutFaults(const QWidget& root) {
  QStringList faults;
  for (const auto* widget : root.findChildren<QWidget*>()) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!widget->isVisibleTo(&root) || !(label || button || qobject_cast<const QComboBox*>(widget)))
      continue;
    const QString name = QStringLiteral("%1 “%2”").arg(
        QString::fromLatin1(widget->metaObject()->className()), (label    ? label->text()
                                                                 : button ? button->text()
                                                                          : QString())
                                                                    .left(40));
    if (label && label->wordWrap() && label->height() < label->heightForWidth(label->width()))
      faults.push_back(QStringLiteral("%1 is %2 px high of the %3 px its lines need")
                           .arg(name)
                           .arg(label->height())
                           .arg(label->heightForWidth(label->width())));
    if (const auto* holder = cutOffBy(*widget, root)) {
      const QRect placed(widget->mapTo(holder, QPoint()), widget->size());
      faults.push_back(QStringLiteral("%1 at %2,%3 %4×%5 is cut off by a %6 of %7×%8")
                           .arg(name)
                           .arg(placed.x())
                           .arg(placed.y())
                           .arg(placed.width())
                           .arg(placed.height())
                           .arg(QString::fromLatin1(holder->metaObject()->className()))
                           .arg(holder->width())
                           .arg(holder->height()));
    }
  }
  for (const auto* area : root.findChildren<QAbstractScrollArea*>()) {
    if (!area->isVisibleTo(&root))
      continue;
    const QString name = QString::fromLatin1(area->metaObject()->className());
    if (area->horizontalScrollBar()->isVisibleTo(&root))
      faults.push_back(QStringLiteral("%1 scrolls sideways by %2 px")
                           .arg(name)
                           .arg(area->horizontalScrollBar()->maximum()));
    const auto* scroll = qobject_cast<const QScrollArea*>(area);
    const QWidget* content = scroll ? scroll->widget() : nullptr;
    if (content && content->hasHeightForWidth() && area->verticalScrollBar()->isVisibleTo(&root) &&
        content->heightForWidth(area->viewport()->width()) <= area->viewport()->height())
      faults.push_back(QStringLiteral("%1 scrolls by %2 px though its content fits")
                           .arg(name)
                           .arg(area->verticalScrollBar()->maximum()));
  }
  return faults;
}

}  // namespace qel::host::profiles
