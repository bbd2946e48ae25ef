/*
 * Provides the drag-to-select overlay for an area of one display, and the red pill button that
 * confirms it. RegionSelectView paints from the RegionScreen's model state: with no selection,
 * crosshair guides at the hover point and a centred prompt; with one, the outlined selection, its
 * handles and size label, and an action bar holding the button and a key hint. Presses, moves and
 * releases become dragChanged, hover and dragEnded calls, and the button or a double-click calls
 * confirm. followModel shows and places the button; it runs at construction, on model changes
 * reported through the adapter, on resize and on font or direction changes.
 */
#include "sources/widgets/RegionSelectView.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "widgets/Fonts.hpp"
#include "widgets/Painting.hpp"

namespace qel::host::sources {
namespace {

using namespace host::widgets;

// Opacity of the black wash outside the selection.
constexpr double kDimming = 0.45;
constexpr double kHandleDiameter = 10;
constexpr double kLabelGap = 22;
constexpr double kBarBottomGap = 60;
constexpr double kBarSpacing = 14;
const QMarginsF kLabelPadding(8, 4, 8, 4);
const QMarginsF kBarPadding(18, 10, 18, 10);
const QMarginsF kPromptPadding(24, 14, 24, 14);
const QMarginsF kButtonPadding(14, 8, 14, 8);

QRectF toQt(const base::RectD& r) {
  return {r.x, r.y, r.width, r.height};
}

base::PointD fromQt(QPointF p) {
  return {p.x(), p.y()};
}

// Used both by actionBar to size the bar and by paintActionBar to draw it, so both measure the
// same string.
QString hintText() {
  return QCoreApplication::translate("RegionSelectView",
                                     "⏎ start · drag to adjust · arrows nudge · esc cancel");
}

}  // namespace

StreamAreaButton::StreamAreaButton(QWidget* parent) : QAbstractButton(parent) {
  setText(QCoreApplication::translate("RegionSelectView", "Stream This Area"));
  setCursor(Qt::PointingHandCursor);
  // The button never takes keyboard focus, neither by click nor by tab.
  setFocusPolicy(Qt::NoFocus);
}

// Padding, a play symbol 0.8 of the line height, a 6 gap, the text, padding: a 17-high line and
// 100-wide text give 14 + 13.6 + 6 + 100 + 14 = 147.6 by 8 + 17 + 8 = 33, rounded to 148 × 33.
QSize StreamAreaButton::sizeHint() const {
  const QFont font = styledFont(*this, TextStyle::callout, QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const double symbol = metrics.height() * 0.8;
  return QSizeF(kButtonPadding.left() + symbol + 6 + metrics.horizontalAdvance(text()) +
                    kButtonPadding.right(),
                kButtonPadding.top() + metrics.height() + kButtonPadding.bottom())
      .toSize();
}

void StreamAreaButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(accentRed(isDown() ? 0.8 : 1.0));
  // A radius of half the height makes both ends fully round.
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const QFont font = styledFont(*this, TextStyle::callout, QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const double symbol = metrics.height() * 0.8;
  const double content = symbol + 6 + metrics.horizontalAdvance(text());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Symbol and text are centred as one block; in right-to-left the symbol moves to the block's
  // right end and the text to its left.
  double x = box.center().x() - content / 2;
  const QRectF symbolBox(rtl ? x + content - symbol : x, box.center().y() - symbol / 2, symbol,
                         symbol);
  paintSymbol(painter, Symbol::play, symbolBox, Qt::white);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QRectF textBox(rtl ? x : x + symbol + 6, box.top(), metrics.horizontalAdvance(text()),
                       box.height());
  painter.drawText(textBox, Qt::AlignCenter, text());
}

// followModel runs once at the end so the button starts placed and shown correctly without waiting
// for a model change.
RegionSelectView::RegionSelectView(std::shared_ptr<RegionScreen> screen, QWidget* parent)
    : QWidget(parent),
      m_screen(std::move(screen)),
      m_button(new StreamAreaButton(this)),
      m_adapter(m_screen->model(), *this, [this](runtime::ModelField) { followModel(); }) {
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  QObject::connect(m_button, &QAbstractButton::clicked, this, [this] { m_screen->confirm(); });
  followModel();
}

QString RegionSelectView::sizeText() const {
  // Empty with no selection; sizes truncate toward zero, so 199.7 × 99.2 reads 199 × 99.
  const auto& selection = m_screen->selection();
  if (!selection)
    return {};
  //: The size of the selected area in points, width × height
  return QCoreApplication::translate("RegionSelectView", "%1 × %2")
      .arg(static_cast<qlonglong>(std::trunc(selection->width)))
      .arg(static_cast<qlonglong>(std::trunc(selection->height)));
}

void RegionSelectView::followModel() {
  // The button always exists but is shown only while there is a selection.
  m_button->setVisible(m_screen->selection().has_value());
  const QRectF bar = actionBar();
  const QSize button = m_button->sizeHint();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The button sits at the bar's left padding, or its right in right-to-left, opposite the hint
  // drawn by paintActionBar.
  const double x =
      rtl ? bar.right() - kBarPadding.right() - button.width() : bar.left() + kBarPadding.left();
  // Vertically centred in the bar; toRect rounds to whole pixels.
  m_button->setGeometry(
      QRectF(x, bar.center().y() - button.height() / 2.0, button.width(), button.height())
          .toRect());
}

void RegionSelectView::resizeEvent(QResizeEvent*) {
  // The bar is placed from the widget's size, so the button must move with it.
  followModel();
}

void RegionSelectView::changeEvent(QEvent* event) {
  // The bar's size follows the text size, the button's side the writing direction.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
    followModel();
  QWidget::changeEvent(event);
}

// Width is padding, button, 14 gap, hint and padding; height comes from the button alone. Centred
// horizontally with its bottom 60 above the widget's: a 1000 × 800 view, a 148 × 33 button and a
// 300-wide hint give a 498 × 53 bar at (251, 687).
QRectF RegionSelectView::actionBar() const {
  const QSize button = m_button->sizeHint();
  const QFont hint = styledFont(*this, TextStyle::caption);
  const double hintWidth = QFontMetricsF(hint).horizontalAdvance(hintText());
  const double width =
      kBarPadding.left() + button.width() + kBarSpacing + hintWidth + kBarPadding.right();
  const double height = kBarPadding.top() + button.height() + kBarPadding.bottom();
  return {(this->width() - width) / 2, this->height() - kBarBottomGap - height, width, height};
}

void RegionSelectView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& state = m_screen->model().state();
  QPainterPath dimming;
  dimming.setFillRule(Qt::OddEvenFill);
  dimming.addRect(rect());
  // With odd-even fill the selection rectangle becomes a hole in the wash.
  if (state.selection)
    dimming.addRect(toQt(*state.selection));
  painter.fillPath(dimming, QColor::fromRgbF(0, 0, 0, static_cast<float>(kDimming)));
  // The bar is painted only with a selection and the prompt only without; the button's visibility
  // is kept separately by followModel.
  if (state.selection) {
    paintSelection(painter, toQt(*state.selection));
    paintActionBar(painter);
  } else {
    paintPrompt(painter);
  }
}

void RegionSelectView::paintSelection(QPainter& painter, const QRectF& selection) {
  painter.setPen(QPen(Qt::white, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(selection);
  painter.setPen(QPen(accentRed(), 1.5));
  painter.setBrush(Qt::white);
  // Handle positions come from handlePoint applied to the screen's selection, one circle per entry
  // of kAllRegionHandles.
  for (const auto handle : kAllRegionHandles) {
    const auto point = handlePoint(handle, *m_screen->selection());
    painter.drawEllipse(QPointF(point.x, point.y), kHandleDiameter / 2, kHandleDiameter / 2);
  }
  // The size label is anchored 22 below the selection's bottom edge, on its horizontal centre.
  paintCapsuleLabel(painter, sizeText(),
                    styledFont(*this, TextStyle::callout, QFont::DemiBold, true),
                    QPointF(selection.center().x(), selection.bottom() + kLabelGap), Qt::white,
                    QColor::fromRgbF(0, 0, 0, 0.75f), kLabelPadding);
}

void RegionSelectView::paintPrompt(QPainter& painter) {
  // Dashed guides span the whole width and height, crossing at the hover point when the model has
  // one.
  if (const auto& hover = m_screen->model().state().hoverPoint) {
    QPen guide(QColor::fromRgbF(1, 1, 1, 0.5f), 1);
    guide.setDashPattern({4, 4});
    painter.setPen(guide);
    painter.drawLine(QPointF(hover->x, 0), QPointF(hover->x, height()));
    painter.drawLine(QPointF(0, hover->y), QPointF(width(), hover->y));
  }
  const QString title =
      QCoreApplication::translate("RegionSelectView", "Drag to select the area to stream");
  const QString cancel = QCoreApplication::translate("RegionSelectView", "esc to cancel");
  const QFont titleFont = styledFont(*this, TextStyle::title3, QFont::DemiBold);
  const QFont cancelFont = styledFont(*this, TextStyle::callout);
  const QFontMetricsF titleMetrics(titleFont), cancelMetrics(cancelFont);
  constexpr double spacing = 6;
  const double contentWidth =
      std::max(titleMetrics.horizontalAdvance(title), cancelMetrics.horizontalAdvance(cancel));
  const double contentHeight = titleMetrics.height() + spacing + cancelMetrics.height();
  QRectF panel(0, 0, contentWidth + kPromptPadding.left() + kPromptPadding.right(),
               contentHeight + kPromptPadding.top() + kPromptPadding.bottom());
  // The panel is centred horizontally, with its centre at 42% of the height.
  panel.moveCenter(QPointF(width() / 2.0, height() * 0.42));
  painter.setPen(Qt::NoPen);
  painter.setBrush(materialColour(palette()));
  painter.drawRoundedRect(panel, 14, 14);
  const QRectF content = panel.marginsRemoved(kPromptPadding);
  painter.setFont(titleFont);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRectF(content.left(), content.top(), content.width(), titleMetrics.height()),
                   Qt::AlignCenter, title);
  painter.setFont(cancelFont);
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.drawText(QRectF(content.left(), content.top() + titleMetrics.height() + spacing,
                          content.width(), cancelMetrics.height()),
                   Qt::AlignCenter, cancel);
}

void RegionSelectView::paintActionBar(QPainter& painter) {
  const QRectF bar = actionBar();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.65f));
  painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
  const QFont hint = styledFont(*this, TextStyle::caption);
  const double hintWidth = QFontMetricsF(hint).horizontalAdvance(hintText());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The hint sits at the bar's right end in left-to-right and its left end in right-to-left,
  // opposite the button.
  const double x =
      rtl ? bar.left() + kBarPadding.left() : bar.right() - kBarPadding.right() - hintWidth;
  painter.setFont(hint);
  painter.setPen(QColor::fromRgbF(1, 1, 1, 0.8f));
  painter.drawText(QRectF(x, bar.top(), hintWidth, bar.height()), Qt::AlignCenter, hintText());
}

void RegionSelectView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  // The press point is kept for the whole drag; the first report is a zero-size selection at that
  // point.
  m_dragStart = fromQt(event->position());
  m_screen->dragChanged(*m_dragStart, *m_dragStart);
}

void RegionSelectView::mouseMoveEvent(QMouseEvent* event) {
  const auto location = fromQt(event->position());
  // Counts as a drag only while the left button is still held; otherwise the move is reported as
  // hover even if a drag start is still stored.
  if (m_dragStart && (event->buttons() & Qt::LeftButton))
    m_screen->dragChanged(*m_dragStart, location);
  else
    m_screen->hover(location);
}

void RegionSelectView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_dragStart)
    return;
  // std::exchange clears the start before the calls, so later moves and releases no longer belong
  // to this drag; the final position is sent before dragEnded.
  const auto start = *std::exchange(m_dragStart, std::nullopt);
  m_screen->dragChanged(start, fromQt(event->position()));
  m_screen->dragEnded();
}

void RegionSelectView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt delivers this in place of the second press, so the release that follows finds no drag start
  // and is ignored.
  if (event->button() == Qt::LeftButton)
    m_screen->confirm();
}

void RegionSelectView::leaveEvent(QEvent*) {
  // Clearing the hover point removes the crosshair guides once the pointer leaves.
  m_screen->hover(std::nullopt);
}

}  // namespace qel::host::sources
