// The source picker's list: the current section's matches in one column, each window under its
// application's header, the selected row marked; while loading a busy indicator, and without
// matches "Nothing matches". A click on a row selects and streams it.
//
// Main thread.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "sources/PickerModel.hpp"

namespace qel::host::sources {

class PickerList final : public QWidget {
 public:
  // `onClick` runs after a click has selected a row.
  PickerList(std::shared_ptr<PickerModel> model, std::function<void()> onClick, QWidget* parent);

  // Lays the entries out afresh from the model; the height follows them.
  void rebuild();
  // The rectangle of row `index` of the filtered list; empty when there is none.
  QRect rowRect(std::int64_t index) const;
  // The texts of the group headers, top to bottom.
  std::vector<std::string> headers() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Entry {
    std::optional<QRectF> header;  // above the row, when it starts a group
    QRectF row;
  };

  void paintHeader(QPainter& painter, const PickerModel::Item& item, const QRectF& box) const;
  void paintRow(QPainter& painter, const PickerModel::Item& item, const QRectF& box,
                bool selected) const;
  QRectF visual(const QRectF& logical) const;

  std::shared_ptr<PickerModel> m_model;
  std::function<void()> m_onClick;
  std::vector<PickerModel::Item> m_items;
  std::vector<Entry> m_entries;
  int m_contentHeight = 0;
};

}  // namespace qel::host::sources
