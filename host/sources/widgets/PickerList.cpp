/*
 * Lays the picker's filtered items out as one column of rows, with a header before each row that
 * starts a new application group, then paints and hit-tests that layout. rebuild copies the
 * model's items and computes one Entry per item in logical left-to-right coordinates. paintEvent,
 * headers and mousePressEvent index m_items and m_entries side by side, and they and rowRect pass
 * each rectangle through visual, which mirrors it for right-to-left layouts. Because the widget's
 * minimum height follows the content, rebuild must run whenever the model's items or the widget's
 * width change; resizeEvent covers width.
 */
#include "sources/widgets/PickerList.hpp"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <cmath>

#include "sources/widgets/PickerControls.hpp"
#include "sources/widgets/PickerSymbols.hpp"
#include "widgets/Fonts.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::sources {
namespace {

constexpr double kPadding = 8, kSpacing = 2;
// A header is 8 above, an 18-high icon and text line, and 2 below, so 28; a row is a 40-high
// thumbnail with 6 above and below, so 52.
constexpr double kHeaderHeight = 8 + 18 + 2, kRowHeight = 6 + 40 + 6;
constexpr double kThumbWidth = 64, kThumbHeight = 40;
constexpr double kEmptyPadding = 40;

// Returns a null image unless the buffer holds at least width × height × 4 bytes (64 × 40 needs
// 10240). The QImage only wraps the caller's bytes, so copy() makes it own its pixels before the
// source can go away.
QImage toQImage(const base::Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() <
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    return {};
  return QImage(image.rgba.data(), image.width, image.height, image.width * 4,
                QImage::Format_RGBA8888)
      .copy();
}

// The fallback symbol for a row without an image: display payloads get the display symbol,
// ShareableApp payloads the app symbol, and any other alternative the window symbol.
PickerSymbol placeholder(const PickerModel::Item::Payload& payload) {
  if (std::holds_alternative<PickerModel::DisplayPayload>(payload))
    return PickerSymbol::display;
  if (std::holds_alternative<platform::ShareableApp>(payload))
    return PickerSymbol::app;
  return PickerSymbol::window;
}

}  // namespace

PickerList::PickerList(std::shared_ptr<PickerModel> model, std::function<void()> onClick,
                       QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_onClick(std::move(onClick)) {
  // Lays out at once so sizeHint has a height before the first resize; the model must be non-null,
  // as rebuild dereferences it.
  rebuild();
}

void PickerList::rebuild() {
  // While loading, no items are kept, so painting and clicks see an empty list even if the model
  // already has filtered results.
  m_items = m_model->state().loading ? std::vector<PickerModel::Item>{} : m_model->filtered();
  m_entries.clear();
  double y = kPadding;
  const double width = std::max(0, this->width()) - 2 * kPadding;
  // The loading ring or the empty message takes the first slot: with a 16-high font, 2 × 40 + 16 +
  // 2 = 98 before any rows.
  if (m_model->state().loading || m_items.empty())
    y += 2 * kEmptyPadding + QFontMetricsF(font()).height() + kSpacing;
  for (std::size_t k = 0; k < m_items.size(); ++k) {
    const auto& item = m_items[k];
    Entry entry;
    // A header is made only when the item has a group and the previous item's group differs, so
    // consecutive items of one application share one header and ungrouped items get none.
    if (item.appGroup && (k == 0 || m_items[k - 1].appGroup != item.appGroup)) {
      entry.header = QRectF(kPadding, y, width, kHeaderHeight);
      y += kHeaderHeight + kSpacing;
    }
    entry.row = QRectF(kPadding, y, width, kRowHeight);
    y += kRowHeight + kSpacing;
    m_entries.push_back(entry);
  }
  // Total height is the last y plus the bottom padding, rounded up: one header and one row give 8
  // + 30 + 54 + 8 = 100.
  m_contentHeight = static_cast<int>(std::ceil(y + kPadding));
  // The new minimum height and updateGeometry make the parent layout take up the new content
  // height.
  setMinimumHeight(m_contentHeight);
  updateGeometry();
  update();
}

QSize PickerList::sizeHint() const {
  return {400, m_contentHeight};
}

QRect PickerList::rowRect(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(m_entries.size()))
    return {};
  // Integer pixels of the mirrored rectangle, or a null rectangle for an index outside the
  // entries, which covers the whole loading state.
  return visual(m_entries[static_cast<std::size_t>(index)].row).toAlignedRect();
}

std::vector<std::string> PickerList::headers() const {
  std::vector<std::string> out;
  // Walks entries and items together, so the result is exactly the painted headers; the group is
  // read only where rebuild made a header, which it does only for items with a group.
  for (std::size_t k = 0; k < m_entries.size(); ++k)
    if (m_entries[k].header)
      out.push_back(*m_items[k].appGroup);
  return out;
}

// Mirrors about the widget's vertical centre: a rectangle whose right edge is at 100 in a 400-wide
// widget moves to left 300. Layout stays left-to-right; only drawing and hit-testing come through
// here.
QRectF PickerList::visual(const QRectF& logical) const {
  if (layoutDirection() != Qt::RightToLeft)
    return logical;
  QRectF mirrored = logical;
  mirrored.moveLeft(width() - logical.right());
  return mirrored;
}

void PickerList::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The slot rebuild reserved for the empty or loading state, without its trailing spacing.
  const QRectF top(kPadding, kPadding, width() - 2 * kPadding,
                   2 * kEmptyPadding + QFontMetricsF(font()).height());
  if (m_model->state().loading) {
    // An indeterminate indicator: an open ring.
    QRectF ring(0, 0, 20, 20);
    ring.moveCenter(top.center());
    painter.setPen(QPen(secondaryColour(palette()), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree: starting at 12 o'clock and sweeping 270°
    // counter-clockwise leaves a quarter-circle gap.
    painter.drawArc(ring, 90 * 16, 270 * 16);
    return;
  }
  if (m_items.empty()) {
    painter.setFont(widgets::styledFont(*this, widgets::TextStyle::body));
    painter.setPen(secondaryColour(palette()));
    painter.drawText(top, Qt::AlignCenter,
                     QCoreApplication::translate("SourcePickerView", "Nothing matches"));
    return;
  }
  // The selection indexes the filtered list, which is the order of m_entries, so comparing it with
  // k marks the selected row.
  const auto selected = m_model->state().selectionIndex;
  for (std::size_t k = 0; k < m_entries.size(); ++k) {
    if (m_entries[k].header)
      paintHeader(painter, m_items[k], *m_entries[k].header);
    paintRow(painter, m_items[k], m_entries[k].row, static_cast<std::int64_t>(k) == selected);
  }
}

void PickerList::paintHeader(QPainter& painter, const PickerModel::Item& item,
                             const QRectF& box) const {
  // Positions are computed in logical coordinates and mirrored only when drawn, so in
  // right-to-left the text still starts 7 past the icon.
  const QRectF icon(box.left() + 12, box.top() + 8, 18, 18);
  if (item.appIcon) {
    QPainterPath clip;
    clip.addRoundedRect(visual(icon), 4, 4);
    // save and restore keep the rounded 4-radius clip from reaching the header text.
    painter.save();
    painter.setClipPath(clip);
    painter.drawImage(visual(icon), toQImage(*item.appIcon));
    painter.restore();
  } else {
    paintPickerSymbol(painter, PickerSymbol::app, visual(icon.adjusted(2, 2, -2, -2)),
                      secondaryColour(palette()));
  }
  // The text runs from 7 past the icon to 12 short of the box's right edge and is elided to that
  // width.
  const QRectF text(icon.right() + 7, box.top() + 8, box.right() - 12 - icon.right() - 7, 18);
  painter.setFont(widgets::styledFont(*this, widgets::TextStyle::caption, QFont::DemiBold));
  painter.setPen(secondaryColour(palette()));
  const Qt::Alignment align =
      (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  painter.drawText(visual(text), static_cast<int>(align),
                   QFontMetricsF(painter.font())
                       .elidedText(widgets::text(*item.appGroup), Qt::ElideRight, text.width()));
}

void PickerList::paintRow(QPainter& painter, const PickerModel::Item& item, const QRectF& box,
                          bool selected) const {
  if (selected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(accentColour(palette(), 0.25));
    painter.drawRoundedRect(visual(box), 10, 10);
  }
  const QRectF inner = box.adjusted(10, 6, -10, -6);
  const QRectF thumb(inner.left(), inner.top(), kThumbWidth, kThumbHeight);
  QPainterPath clip;
  clip.addRoundedRect(visual(thumb), 6, 6);
  painter.save();
  painter.setClipPath(clip);
  painter.fillRect(visual(thumb), QColor(0, 0, 0, 77));
  if (item.image) {
    const QImage picture = toQImage(*item.image);
    // Filled with the aspect kept; what overflows is cut off.
    const QSizeF scaled =
        QSizeF(picture.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), scaled);
    target.moveCenter(visual(thumb).center());
    painter.drawImage(target, picture);
  } else {
    // The inset leaves a 28 × 24 box, so the symbol is drawn as a 24 square, centred.
    paintPickerSymbol(painter, placeholder(item.payload), visual(thumb.adjusted(18, 8, -18, -8)),
                      secondaryColour(palette()));
  }
  painter.restore();

  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int align = static_cast<int>((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
                                     Qt::TextSingleLine);
  const double textLeft = thumb.right() + 12;
  // When selected, 26 is kept free at the right: 14 for the return-key mark and a 12 gap.
  const double textRight = inner.right() - (selected ? 12 + 14 : 0);
  const QFont titleFont = widgets::styledFont(*this, widgets::TextStyle::callout, QFont::Medium);
  const QFont subtitleFont = widgets::styledFont(*this, widgets::TextStyle::caption);
  const QFontMetricsF titleMetrics(titleFont), subtitleMetrics(subtitleFont);
  const double textHeight = titleMetrics.height() + 1 + subtitleMetrics.height();
  // Title and subtitle, 1 apart, are centred as one block on the row's vertical middle.
  const double top = inner.center().y() - textHeight / 2;
  const QRectF titleBox(textLeft, top, textRight - textLeft, titleMetrics.height());
  const QRectF subtitleBox(textLeft, titleBox.bottom() + 1, titleBox.width(),
                           subtitleMetrics.height());
  painter.setFont(titleFont);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(
      visual(titleBox), align,
      titleMetrics.elidedText(widgets::text(item.title), Qt::ElideRight, titleBox.width()));
  painter.setFont(subtitleFont);
  painter.setPen(secondaryColour(palette()));
  painter.drawText(visual(subtitleBox), align,
                   subtitleMetrics.elidedText(widgets::text(item.subtitle), Qt::ElideRight,
                                              subtitleBox.width()));
  if (selected) {
    const QRectF mark(inner.right() - 14, inner.center().y() - 7, 14, 14);
    paintPickerSymbol(painter, PickerSymbol::returnKey, visual(mark), secondaryColour(palette()));
  }
}

void PickerList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Every rectangle's width depends on the widget's width, so a resize lays everything out again.
  rebuild();
}

void PickerList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  // Hit-tests the same mirrored rectangles that are painted, so headers and the gaps between rows
  // select nothing; the selection is set before onClick runs.
  for (std::size_t k = 0; k < m_entries.size(); ++k) {
    if (!visual(m_entries[k].row).contains(event->position()))
      continue;
    m_model->setSelectionIndex(static_cast<std::int64_t>(k));
    if (m_onClick)
      m_onClick();
    return;
  }
}

}  // namespace qel::host::sources
