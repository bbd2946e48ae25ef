/*
 * Places items left to right in rows, starting a new row when the next item does not fit. flowRows
 * does the packing from a measuring function, and flowSize totals the rows. FlowLayout measures
 * its items through their size hints and height-for-width and uses the same rows for
 * heightForWidth, sizeHint and setGeometry, so the size it reports matches where it places the
 * items. The layout owns its items.
 */
#include "profiles/widgets/FlowLayout.hpp"

#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace qel::host::profiles {
namespace {

std::optional<double> usable(std::optional<double> width) {
  // Nothing, NaN, infinity, zero and negative widths all count as no width.
  if (width && std::isfinite(*width) && *width > 0)
    return width;
  return std::nullopt;
}

}  // namespace

std::vector<FlowRow> flowRows(std::optional<double> width, int count, const FlowMeasure& measure,
                              double spacing) {
  double widest = 0;
  for (int i = 0; i < count; ++i)
    widest = std::max(widest, measure(i, std::nullopt).width());
  // Without a usable width, rows wrap at the widest item's natural width.
  const double available = usable(width).value_or(widest);

  std::vector<FlowRow> rows;
  FlowRow row;
  for (int i = 0; i < count; ++i) {
    QSizeF size = measure(i, std::nullopt);
    // An item wider than the room is measured again within it, and its width is capped at the
    // room.
    if (size.width() > available) {
      const QSizeF within = measure(i, available);
      size = QSizeF(std::min(within.width(), available), within.height());
    }
    if (row.items.empty()) {
      row.width = size.width();
    } else if (const double candidate = spacing + row.width + size.width();
               candidate <= available) {
      row.width = candidate;
    } else {
      rows.push_back(std::move(row));
      row = FlowRow{.items = {}, .width = size.width(), .height = 0};
    }
    row.height = std::max(row.height, size.height());
    row.items.push_back({i, size});
  }
  if (!row.items.empty())
    rows.push_back(std::move(row));
  return rows;
}

QSizeF flowSize(std::optional<double> width, const std::vector<FlowRow>& rows, double lineSpacing) {
  double widest = 0, height = 0;
  for (const auto& row : rows) {
    widest = std::max(widest, row.width);
    height += row.height;
  }
  // Line spacing goes only between rows: three rows get two gaps.
  if (!rows.empty())
    height += lineSpacing * static_cast<double>(rows.size() - 1);
  // With a usable width, the given width is reported rather than the widest row.
  return {usable(width).value_or(widest), height};
}

FlowLayout::FlowLayout(double spacing, double lineSpacing, QWidget* parent)
    : QLayout(parent), m_spacing(spacing), m_lineSpacing(lineSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  for (auto* item : m_items)
    delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  m_items.push_back(item);
  invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  if (index < 0 || index >= count())
    return nullptr;
  return m_items[static_cast<std::size_t>(index)];
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count())
    return nullptr;
  auto* item = m_items[static_cast<std::size_t>(index)];
  // takeAt hands the item to the caller, so the destructor no longer deletes it.
  m_items.erase(m_items.begin() + index);
  invalidate();
  return item;
}

QSizeF FlowLayout::measure(int index, std::optional<double> width) const {
  const auto* item = m_items[static_cast<std::size_t>(index)];
  const QSize ideal = item->sizeHint();
  if (!width)
    return QSizeF(ideal);
  // The width is floored to an int for Qt's integer API, and the floored width is what the item is
  // given.
  const int within = static_cast<int>(std::floor(*width));
  const int height = item->hasHeightForWidth() ? item->heightForWidth(within) : ideal.height();
  return {static_cast<double>(within), static_cast<double>(height)};
}

std::vector<FlowRow> FlowLayout::rows(std::optional<double> width) const {
  return flowRows(
      width, count(),
      [this](int index, std::optional<double> within) { return measure(index, within); },
      m_spacing);
}

int FlowLayout::heightForWidth(int width) const {
  const auto margins = contentsMargins();
  const double inner = width - margins.left() - margins.right();
  const auto size = flowSize(inner, rows(inner), m_lineSpacing);
  return static_cast<int>(std::ceil(size.height())) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const {
  const auto margins = contentsMargins();
  // With no width, rows wrap at the widest item, so the hint is about as wide as that item, not
  // one long row.
  const auto size = flowSize(std::nullopt, rows(std::nullopt), m_lineSpacing);
  return QSize(static_cast<int>(std::ceil(size.width())),
               static_cast<int>(std::ceil(size.height())))
      .grownBy(margins);
}

QSize FlowLayout::minimumSize() const {
  // An item wider than the room is measured again within it, so the layout can be as narrow as
  // its narrowest useful width: the widest item's minimum.
  int widest = 0;
  for (const auto* item : m_items)
    widest = std::max(widest, item->minimumSize().width());
  const auto margins = contentsMargins();
  return QSize(widest + margins.left() + margins.right(),
               heightForWidth(widest + margins.left() + margins.right()));
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  // visualRect mirrors each placed rectangle within the inner area when the parent runs right to
  // left.
  const auto direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
  double y = inner.top();
  for (const auto& row : rows(inner.width())) {
    double x = inner.left();
    for (const auto& item : row.items) {
      // Positions are accumulated as doubles and rounded only when placed, so rounding errors do
      // not add up along a row.
      const QRect placed(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                         static_cast<int>(std::lround(item.size.width())),
                         static_cast<int>(std::lround(item.size.height())));
      m_items[static_cast<std::size_t>(item.index)]->setGeometry(
          QStyle::visualRect(direction, inner, placed));
      x += item.size.width() + m_spacing;
    }
    y += row.height + m_lineSpacing;
  }
}

}  // namespace qel::host::profiles
