// The flow layout: rows broken for a table of widths, the size it asks for, and its items placed
// in a real widget, left to right and mirrored right to left.
#include <QLabel>
#include <QWidget>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "profiles/widgets/FlowLayout.hpp"
#include "tests/widgets/WidgetTest.hpp"

namespace qel::host::profiles {
namespace {

// Items of fixed ideal sizes; one wider than the room wraps like text: its area is kept.
FlowMeasure fixedItems(std::vector<QSizeF> sizes) {
  return [sizes](int index, std::optional<double> width) {
    const QSizeF ideal = sizes[static_cast<std::size_t>(index)];
    if (!width)
      return ideal;
    const double lines = std::ceil(ideal.width() / *width);
    return QSizeF(*width, ideal.height() * lines);
  };
}

// Widths of each row's items.
std::vector<std::vector<double>> widths(const std::vector<FlowRow>& rows) {
  std::vector<std::vector<double>> out;
  for (const auto& row : rows) {
    out.emplace_back();
    for (const auto& item : row.items)
      out.back().push_back(item.size.width());
  }
  return out;
}

TEST(FlowRows, BreakRowsForATableOfWidths) {
  struct Case {
    const char* what;
    std::optional<double> width;
    std::vector<double> items;
    std::vector<std::vector<double>> rows;
    QSizeF size;  // with line spacing 8 and items 20 high
  };
  const std::vector<Case> cases = {
      {"three in 108", 108, {50, 50, 50}, {{50, 50}, {50}}, {108, 48}},
      {"exactly full stays one row", 108, {50, 50}, {{50, 50}}, {108, 20}},
      {"one point short breaks", 107, {50, 50}, {{50}, {50}}, {107, 48}},
      {"no width: the widest item's",
       std::nullopt,
       {30, 30, 100, 30},
       {{30, 30}, {100}, {30}},
       {100, 76}},
      {"unusable width counts as none", -5, {30, 30, 100}, {{30, 30}, {100}}, {100, 48}},
      {"infinite width counts as none", INFINITY, {30, 30, 100}, {{30, 30}, {100}}, {100, 48}},
      {"too wide: clamped, alone", 80, {30, 200, 30}, {{30}, {80}, {30}}, {80, 0}},
      {"too wide first", 80, {200, 30}, {{80}, {30}}, {80, 0}},
      {"nothing", 120, {}, {}, {120, 0}},
      {"nothing without a width", std::nullopt, {}, {}, {0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<QSizeF> sizes;
    for (const double w : c.items)
      sizes.emplace_back(w, 20);
    const auto rows = flowRows(c.width, static_cast<int>(sizes.size()), fixedItems(sizes), 8);
    EXPECT_EQ(widths(rows), c.rows) << c.what;
    if (c.size.height() > 0) {
      EXPECT_EQ(flowSize(c.width, rows, 8), c.size) << c.what;
    }
  }
}

TEST(FlowRows, AClampedItemIsMeasuredWithinTheWidth) {
  const auto rows = flowRows(80, 3, fixedItems({{30, 20}, {200, 20}, {30, 20}}), 8);
  ASSERT_EQ(rows.size(), 3u);
  // Three lines of text at 80 points: the row is as high as that.
  EXPECT_EQ(rows[1].items[0].size, QSizeF(80, 60));
  EXPECT_EQ(rows[1].height, 60);
  EXPECT_EQ(flowSize(80, rows, 8), QSizeF(80, 20 + 60 + 20 + 16));
  EXPECT_EQ(rows[2].items[0].index, 2);
}

class FlowLayoutWidget : public testing::WidgetTest {
 protected:
  // A box of fixed size, as a chip is.
  QWidget* box(QWidget& parent, int width, int height) {
    auto* label = new QLabel(QStringLiteral("%1").arg(width), &parent);
    label->setFixedSize(width, height);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: #cde; border-radius: 6px"));
    return label;
  }
};

TEST_F(FlowLayoutWidget, PlacesItemsInRowsAndMirrorsThemRightToLeft) {
  QWidget host;
  auto* layout = new FlowLayout(8, 8, &host);
  std::vector<QWidget*> boxes;
  for (const int width : {50, 50, 50, 120})
    boxes.push_back(box(host, width, 20));
  for (auto* item : boxes)
    layout->addWidget(item);
  EXPECT_EQ(layout->sizeHint(), QSize(120, 76));  // rows at the widest item's width
  EXPECT_EQ(layout->heightForWidth(300), 20);     // 294 wide: one row
  EXPECT_EQ(layout->heightForWidth(200), 48);

  host.resize(180, layout->heightForWidth(180));
  processEvents();
  layout->setGeometry(host.rect());
  EXPECT_EQ(boxes[0]->geometry(), QRect(0, 0, 50, 20));
  EXPECT_EQ(boxes[1]->geometry(), QRect(58, 0, 50, 20));
  EXPECT_EQ(boxes[2]->geometry(), QRect(116, 0, 50, 20));
  EXPECT_EQ(boxes[3]->geometry(), QRect(0, 28, 120, 20));
  snapshot(host, "rows");

  host.setLayoutDirection(Qt::RightToLeft);
  layout->setGeometry(host.rect());
  EXPECT_EQ(boxes[0]->geometry(), QRect(130, 0, 50, 20));
  EXPECT_EQ(boxes[3]->geometry(), QRect(60, 28, 120, 20));
  snapshot(host, "rows", {.rightToLeft = true});
}

}  // namespace
}  // namespace qel::host::profiles
