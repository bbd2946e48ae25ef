// A layout that places its items left to right (right to left in a right-to-left window) in rows,
// starting a new row when the next item would not fit, like words in a paragraph: the chips of the
// applications a profile applies to. Items are top-aligned in their row; nothing is centred or
// justified. Every query breaks the rows afresh; meant for a handful of small items.
#pragma once

#include <QLayout>
#include <QSizeF>
#include <functional>
#include <optional>
#include <vector>

namespace qel::host::profiles {

struct FlowRow {
  struct Item {
    int index = 0;  // among the layout's items
    QSizeF size;    // what the item gets
    bool operator==(const Item&) const = default;
  };
  std::vector<Item> items;
  double width = 0;  // the items' widths with the spacing between them
  double height = 0;
  bool operator==(const FlowRow&) const = default;
};

// The size item `index` wants: its ideal size without a width, or its size within `width`.
using FlowMeasure = std::function<QSizeF(int index, std::optional<double> width)>;

// Breaks `count` items into rows within `width`; without a usable width (none, not finite, not
// positive), within the widest item's ideal width. The first item of a row always goes in; an
// item wider than the width is measured again within it and gets a row of its own.
std::vector<FlowRow> flowRows(std::optional<double> width, int count, const FlowMeasure& measure,
                              double spacing);

// The size the rows take: the given width when usable, else the widest row; the rows' heights
// with `lineSpacing` between them.
QSizeF flowSize(std::optional<double> width, const std::vector<FlowRow>& rows, double lineSpacing);

class FlowLayout final : public QLayout {
 public:
  FlowLayout(double spacing, double lineSpacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  double itemSpacing() const { return m_spacing; }
  double lineSpacing() const { return m_lineSpacing; }
  // The rows as they are for `width` (no margins), for tests and pictures.
  std::vector<FlowRow> rows(std::optional<double> width) const;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(m_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QSizeF measure(int index, std::optional<double> width) const;

  double m_spacing;
  double m_lineSpacing;
  std::vector<QLayoutItem*> m_items;  // owned
};

}  // namespace qel::host::profiles
