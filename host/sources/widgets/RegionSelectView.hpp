// The area selector's overlay on one display: everything outside the selection dimmed, the
// selection outlined with its eight handles and its size, guide lines and a prompt while nothing
// is selected, and a bar with the "Stream This Area" button. Its pointer drives the screen's
// drags (RegionScreen).
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <memory>
#include <optional>

#include "sources/RegionScreen.hpp"
#include "widgets/ModelAdapter.hpp"

namespace qel::host::sources {

// "Stream This Area": white text and a play sign on a red capsule.
class StreamAreaButton final : public QAbstractButton {
 public:
  explicit StreamAreaButton(QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class RegionSelectView final : public QWidget {
 public:
  explicit RegionSelectView(std::shared_ptr<RegionScreen> screen, QWidget* parent = nullptr);

  RegionScreen& screen() { return *m_screen; }
  // The action bar's button; shown while there is a selection.
  StreamAreaButton& streamButton() { return *m_button; }
  // The texts drawn now, for tests: the size label, or the prompt's two lines.
  QString sizeText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void followModel();
  QRectF actionBar() const;
  void paintSelection(QPainter& painter, const QRectF& selection);
  void paintPrompt(QPainter& painter);
  void paintActionBar(QPainter& painter);

  std::shared_ptr<RegionScreen> m_screen;
  StreamAreaButton* m_button;
  std::optional<base::PointD> m_dragStart;
  host::widgets::ModelAdapter m_adapter;
};

}  // namespace qel::host::sources
