// The notice panel's content: a warning sign (orange) or an information sign (blue) beside the
// message, at most two lines of it, on a rounded panel of translucent material.
#pragma once

#include <QPainterPath>
#include <QWidget>

#include "ui/NoticeHUD.hpp"
#include "widgets/ModelAdapter.hpp"

namespace qel::host::ui {

class NoticeView final : public QWidget {
 public:
  // `model` outlives the view.
  explicit NoticeView(const NoticeModel& model, QWidget* parent = nullptr);

  // The message as drawn: at most two lines, the second cut short with an ellipsis when the
  // message is longer.
  QStringList visibleLines() const;
  // The rounded panel's outline; without a compositor the window is masked to it and the panel
  // drawn opaque.
  QPainterPath shape() const;
  void setOpaque(bool opaque);
  bool opaque() const { return m_opaque; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF messageBox() const;

  const NoticeModel& m_model;
  bool m_opaque = false;
  host::widgets::ModelAdapter m_adapter{m_model, *this};
};

}  // namespace qel::host::ui
