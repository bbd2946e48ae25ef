// The notice panel's window: frameless, above other windows, on every workspace, never taking
// the focus and letting clicks through to what is underneath. It follows its NoticeHUD's model:
// shown where and while the model says.
//
// Main thread.
#pragma once

#include <QWidget>

#include "ui/NoticeHUD.hpp"
#include "ui/widgets/NoticeView.hpp"
#include "widgets/ModelAdapter.hpp"

namespace qel::host::ui {

class NoticePanel final : public QWidget {
 public:
  // `model` outlives the panel.
  explicit NoticePanel(const NoticeModel& model);

  NoticeView& view() { return *m_view; }

 private:
  void follow(platform::ModelField field);

  const NoticeModel& m_model;
  NoticeView* m_view;
  host::widgets::ModelAdapter m_adapter;
};

}  // namespace qel::host::ui
