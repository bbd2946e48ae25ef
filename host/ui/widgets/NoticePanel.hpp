// The notice panel's window: frameless, above other windows, on every workspace, never taking
// the focus and letting clicks through to what is underneath. It follows its NoticeHUD's model:
// shown where and while the model says.
//
// Main thread.
#pragma once

#include <QWidget>
#include <functional>

#include "ui/NoticeHUD.hpp"
#include "ui/widgets/NoticeView.hpp"
#include "widgets/ModelAdapter.hpp"

namespace qel::host::ui {

class NoticePanel final : public QWidget {
 public:
  // `model` outlives the panel; `desktopComposites` is asked each time it shows (none: yes).
  explicit NoticePanel(const NoticeModel& model, std::function<bool()> desktopComposites = {});

  NoticeView& view() { return *m_view; }

 private:
  void follow(runtime::ModelField field);

  const NoticeModel& m_model;
  std::function<bool()> m_desktopComposites;
  NoticeView* m_view;
  host::widgets::ModelAdapter m_adapter;
};

}  // namespace qel::host::ui
