#include "tests/widgets/LayoutCheck.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace qel::host::testing {
namespace {

// A pixel of rounding either way is no fault (Qt's splitter places the panes of a right-to-left
// window one pixel over).
constexpr int kSlack = 1;
// What a window manager adds above a window: its title bar.
constexpr int kDecorationHeight = 32;

QString nameOf(const QWidget& widget) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(&widget))
    text = label->text();
  else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
    text = button->text();
  else if (const auto* combo = qobject_cast<const QComboBox*>(&widget))
    text = combo->currentText();
  if (text.isEmpty())
    text = widget.objectName();
  if (text.isEmpty())
    text = widget.accessibleName();
  return QStringLiteral("%1 “%2”").arg(QString::fromLatin1(widget.metaObject()->className()),
                                       text.left(40));
}

QString sizeText(QSize size) {
  return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}

// A text that gives way with "…" on purpose: its widget may be made narrower than the text (its
// size policy ignores its size hint), or it says it needs less than its whole text.
bool shortensOnPurpose(const QWidget& widget) {
  if (widget.sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
    return true;
  const auto* label = qobject_cast<const QLabel*>(&widget);
  return label && !label->wordWrap() &&
         label->minimumSizeHint().width() < label->sizeHint().width();
}

// The widget holding `widget`, up to `root`, that cuts part of it off; none when nothing does.
// What a scroll area scrolls out of view is not cut.
const QWidget* cutOffBy(const QWidget& widget, const QWidget& root) {
  for (const QWidget* holder = widget.parentWidget(); holder; holder = holder->parentWidget()) {
    const QRect placed(widget.mapTo(holder, QPoint()), widget.size());
    const QRect room = holder->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack);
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

void checkText(const QWidget& widget, QStringList& faults) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    if (label->text().isEmpty())
      return;
    if (label->wordWrap()) {
      const int needed = label->heightForWidth(label->width());
      if (label->height() + kSlack < needed)
        faults << QStringLiteral("%1 is %2 px high of the %3 px its lines need")
                      .arg(nameOf(widget))
                      .arg(label->height())
                      .arg(needed);
      return;
    }
    const QSize needed = label->sizeHint();
    if ((!shortensOnPurpose(widget) && label->width() + kSlack < needed.width()) ||
        label->height() + kSlack < label->minimumSizeHint().height())
      faults << QStringLiteral("%1 is cut short: %2 for its %3")
                    .arg(nameOf(widget), sizeText(label->size()), sizeText(needed));
    return;
  }
  const auto* button = qobject_cast<const QAbstractButton*>(&widget);
  const auto* combo = qobject_cast<const QComboBox*>(&widget);
  const bool control = (button && !button->text().isEmpty()) || combo ||
                       qobject_cast<const QLineEdit*>(&widget) ||
                       qobject_cast<const QAbstractSpinBox*>(&widget);
  if (!control || shortensOnPurpose(widget))
    return;
  if (widget.hasHeightForWidth()) {
    // A control whose text wraps: as high as its lines at its width.
    const int needed = widget.heightForWidth(widget.width());
    if (widget.height() + kSlack < needed)
      faults << QStringLiteral("%1 is %2 px high of the %3 px its lines need")
                    .arg(nameOf(widget))
                    .arg(widget.height())
                    .arg(needed);
    return;
  }
  // A button's text is cut where the button is narrower than its text asks, a picker's where it
  // is narrower than the choice it shows.
  QSize needed = widget.minimumSizeHint();
  if (button)
    needed = needed.expandedTo(widget.sizeHint());
  if (combo) {
    // The choice it shows, or its widest, whichever is narrower.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = combo->currentText();
    option.currentIcon = combo->itemIcon(combo->currentIndex());
    option.iconSize = combo->iconSize();
    QSize contents(combo->fontMetrics().horizontalAdvance(option.currentText),
                   combo->fontMetrics().height());
    if (!option.currentIcon.isNull())
      contents.rwidth() += option.iconSize.width() + 4;
    needed = combo->style()
                 ->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo)
                 .boundedTo(combo->sizeHint());
  }
  if (widget.width() + kSlack < needed.width() || widget.height() + kSlack < needed.height())
    faults << QStringLiteral("%1 is squeezed to %2 of the %3 it needs")
                  .arg(nameOf(widget), sizeText(widget.size()), sizeText(needed));
}

// The height a scrolled content really fills: down to its lowest visible part and its margin.
int usedHeight(const QWidget& content) {
  int bottom = 0;
  for (const auto* child : content.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isVisibleTo(&content))
      bottom = std::max(bottom, child->geometry().bottom() + 1);
  if (const auto* layout = content.layout())
    bottom += layout->contentsMargins().bottom();
  return bottom;
}

void checkScrolling(const QAbstractScrollArea& area, const QWidget& root, QStringList& faults) {
  const QString name = nameOf(area);
  if (area.horizontalScrollBar()->isVisibleTo(&root))
    faults << QStringLiteral("%1 scrolls sideways by %2 px")
                  .arg(name)
                  .arg(area.horizontalScrollBar()->maximum());
  if (!area.verticalScrollBar()->isVisibleTo(&root))
    return;
  const int room = area.viewport()->height();
  int used = -1;
  if (const auto* scroll = qobject_cast<const QScrollArea*>(&area); scroll && scroll->widget()) {
    const QWidget& content = *scroll->widget();
    used = content.hasHeightForWidth()
               ? std::min(content.heightForWidth(area.viewport()->width()), usedHeight(content))
               : usedHeight(content);
  } else if (const auto* view = qobject_cast<const QAbstractItemView*>(&area);
             view && view->model()) {
    used = 0;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
      used += view->sizeHintForRow(row);
  }
  if (used >= 0 && used <= room)
    faults << QStringLiteral("%1 scrolls by %2 px though its content fits (%3 of %4 px)")
                  .arg(name)
                  .arg(area.verticalScrollBar()->maximum())
                  .arg(used)
                  .arg(room);
}

}  // namespace

QStringList layoutFaults(const QWidget& root, std::optional<QRect> screen) {
  QStringList faults;
  if (screen) {
    const bool decorated = root.isWindow() && !root.windowFlags().testFlag(Qt::Popup) &&
                           !root.windowFlags().testFlag(Qt::FramelessWindowHint);
    const QSize outer = root.size() + QSize(0, decorated ? kDecorationHeight : 0);
    if (outer.width() > screen->width() || outer.height() > screen->height())
      faults << QStringLiteral("%1 is %2 with its title bar, larger than the screen's free %3")
                    .arg(nameOf(root), sizeText(outer), sizeText(screen->size()));
  }
  if (const auto* area = qobject_cast<const QAbstractScrollArea*>(&root))
    checkScrolling(*area, root, faults);
  for (const auto* widget : root.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&root) || widget->isWindow())
      continue;
    checkText(*widget, faults);
    // What a person reads or uses: texts and controls.
    const bool readable =
        qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
        qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLineEdit*>(widget);
    if (const auto* holder = readable ? cutOffBy(*widget, root) : nullptr) {
      const QRect placed(widget->mapTo(holder, QPoint()), widget->size());
      faults << QStringLiteral("%1 at %2,%3 %4 is cut off by %5 of %6")
                    .arg(nameOf(*widget))
                    .arg(placed.x())
                    .arg(placed.y())
                    .arg(sizeText(placed.size()), nameOf(*holder), sizeText(holder->size()));
    }
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget))
      checkScrolling(*area, root, faults);
  }
  return faults;
}

}  // namespace qel::host::testing
