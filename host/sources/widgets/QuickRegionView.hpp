// The quick-stamp area's overlay on one display: everything dimmed but the stamp centred on the
// pointer, the stamp outlined in red with its size above it, and a hint at the bottom. Its
// pointer drives the screen (QuickRegionScreen).
#pragma once

#include <QWidget>
#include <memory>

#include "sources/QuickRegionScreen.hpp"
#include "widgets/ModelAdapter.hpp"

namespace qel::host::sources {

class QuickRegionView final : public QWidget {
 public:
  explicit QuickRegionView(std::shared_ptr<QuickRegionScreen> screen, QWidget* parent = nullptr);

  QuickRegionScreen& screen() { return *m_screen; }
  // The size label as drawn.
  QString sizeText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The pointer where it already is: an overlay that opens under a pointer at rest gets no move
  // (nor, while another window holds the pointer, an enter) until the hand moves.
  void takePointerWhereItIs();

  std::shared_ptr<QuickRegionScreen> m_screen;
  bool m_dragging = false;
  host::widgets::ModelAdapter m_adapter;
};

}  // namespace qel::host::sources
