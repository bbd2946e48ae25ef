/*
 * Paints the quick-stamp overlay from the QuickRegionScreen's model state and reports the pointer
 * back to that screen. paintEvent reads the stamp size and cursor from the state; presses, moves,
 * releases and leaving become dragChanged, pointerMoved, dragEnded and pointerLeft calls.
 * m_dragging holds whether this view saw the press that began the current drag. A queued call
 * after show reports a pointer that is already resting over the overlay.
 */
#include "sources/widgets/QuickRegionView.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "widgets/Fonts.hpp"
#include "widgets/Painting.hpp"

namespace qel::host::sources {
namespace {

using namespace host::widgets;

// Opacity of the black wash over everything outside the stamp.
constexpr double kDimming = 0.42;
constexpr double kLabelGap = 18;
constexpr double kHintBottomGap = 52;
const QMarginsF kLabelPadding(8, 4, 8, 4);
const QMarginsF kHintPadding(18, 10, 18, 10);

base::PointD fromQt(QPointF p) {
  return {p.x(), p.y()};
}

}  // namespace

QuickRegionView::QuickRegionView(std::shared_ptr<QuickRegionScreen> screen, QWidget* parent)
    : QWidget(parent), m_screen(std::move(screen)), m_adapter(m_screen->model(), *this) {
  // Mouse tracking delivers moves with no button held, which is what lets the stamp follow the
  // pointer before any click.
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
}

QString QuickRegionView::sizeText() const {
  // Truncates toward zero: 320.9 × 180.4 reads 320 × 180.
  const auto size = m_screen->model().state().rectSize;
  //: The size of the quick-stamp area in points, width × height
  return QCoreApplication::translate("QuickRegionView", "%1 × %2")
      .arg(static_cast<qlonglong>(std::trunc(size.width)))
      .arg(static_cast<qlonglong>(std::trunc(size.height)));
}

void QuickRegionView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& state = m_screen->model().state();
  QPainterPath dimming;
  // Odd-even fill leaves the stamp, a rectangle inside the full rectangle, out of the wash;
  // without a cursor the whole overlay is dimmed.
  dimming.setFillRule(Qt::OddEvenFill);
  dimming.addRect(rect());
  // The whole stamp is drawn, also where it runs off the display.
  QRectF stamp;
  if (state.cursor) {
    stamp = QRectF(state.cursor->x - state.rectSize.width / 2,
                   state.cursor->y - state.rectSize.height / 2, state.rectSize.width,
                   state.rectSize.height);
    dimming.addRect(stamp);
  }
  painter.fillPath(dimming, QColor::fromRgbF(0, 0, 0, static_cast<float>(kDimming)));
  if (state.cursor) {
    painter.setPen(QPen(accentRed(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(stamp);
    // The size label is anchored 18 above the stamp's top edge, horizontally on the pointer.
    paintCapsuleLabel(painter, sizeText(),
                      styledFont(*this, TextStyle::callout, QFont::DemiBold, true),
                      QPointF(state.cursor->x, stamp.top() - kLabelGap), Qt::white,
                      QColor::fromRgbF(0, 0, 0, 0.75f), kLabelPadding);
  }
  const QString hint = QCoreApplication::translate(
      "QuickRegionView", "Click to stream this area · scroll or +/− to resize · esc to cancel");
  const QFont font = styledFont(*this, TextStyle::callout, QFont::Medium);
  const QSizeF size = capsuleLabelSize(hint, font, kHintPadding);
  // The capsule's size is measured first so that its bottom edge lands 52 above the overlay's
  // bottom.
  paintCapsuleLabel(painter, hint, font,
                    QPointF(width() / 2.0, height() - kHintBottomGap - size.height() / 2),
                    Qt::white, QColor::fromRgbF(0, 0, 0, 0.65f), kHintPadding);
}

void QuickRegionView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  // A press starts a drag and reports the press point at once.
  m_dragging = true;
  m_screen->dragChanged(fromQt(event->position()));
}

void QuickRegionView::mouseMoveEvent(QMouseEvent* event) {
  // Moves continue the drag only after a press seen here; otherwise they only move the stamp.
  if (m_dragging)
    m_screen->dragChanged(fromQt(event->position()));
  else
    m_screen->pointerMoved(fromQt(event->position()));
}

void QuickRegionView::mouseReleaseEvent(QMouseEvent* event) {
  // Ends the drag only for the left button and only if this view saw the press.
  if (event->button() != Qt::LeftButton || !m_dragging)
    return;
  m_dragging = false;
  m_screen->dragEnded(fromQt(event->position()));
}

void QuickRegionView::leaveEvent(QEvent*) {
  m_screen->pointerLeft();
}

void QuickRegionView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once the window stands where it shows: its place on the desktop is known only then.
  QMetaObject::invokeMethod(
      this, [this] { takePointerWhereItIs(); }, Qt::QueuedConnection);
}

void QuickRegionView::takePointerWhereItIs() {
  // Skipped if the overlay was hidden before the call ran, or if a real event already gave the
  // screen a cursor.
  if (!isVisible() || m_screen->cursor())
    return;
  const QPoint local = mapFromGlobal(QCursor::pos());
  // Reported only when the global pointer lies inside this widget's rectangle.
  if (rect().contains(local))
    m_screen->pointerMoved(fromQt(QPointF(local)));
}

}  // namespace qel::host::sources
