// The notice panel's content: a warning sign (orange) or an information sign (blue) beside the
// message, at most two lines of it, on a rounded panel of translucent material.
#pragma once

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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF messageBox() const;

  const NoticeModel& m_model;
  host::widgets::ModelAdapter m_adapter{m_model, *this};
};

}  // namespace qel::host::ui
