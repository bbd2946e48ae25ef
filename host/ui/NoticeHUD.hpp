// The notice panel: one short message at a time in a small panel near the top of the main
// display, which takes no focus and no clicks and goes away by itself 4 seconds after the latest
// message. This is the panel's state and timing; the panel itself (ui/widgets/NoticePanel) shows
// whatever the model says.
//
// Main thread. One per program.
#pragma once

#include <chrono>
#include <string>

#include "platform/DisplayCatalog.hpp"
#include "ports/ServerPorts.hpp"
#include "runtime/Executor.hpp"
#include "runtime/ObservableModel.hpp"

namespace qel::host::ui {

struct NoticeState {
  std::string message;
  // The error look (a warning sign) rather than the information look.
  bool isError = true;
  bool shown = false;
  // Where the panel is, in global points; it keeps its last place while no main display is known.
  base::RectD frame{0, 0, 420, 60};
};
using NoticeModel = runtime::ObservableModel<NoticeState>;

class NoticeHUD final : public ports::NoticePresenter {
 public:
  static constexpr base::SizeD kPanelSize{420, 60};
  // Between the top of the main display's free area and the panel.
  static constexpr double kTopMargin = 16;
  static constexpr base::Duration kShownFor = std::chrono::seconds(4);

  // Both outlive the panel.
  NoticeHUD(runtime::Executor& main, platform::DisplayCatalog& displays);
  ~NoticeHUD() override;

  // Shows `message` in the chosen look at once, in place of what is shown, for 4 seconds from
  // now.
  void show(std::string message, bool isError) override;

  const NoticeModel& model() const { return m_model; }

 private:
  runtime::Executor& m_main;
  platform::DisplayCatalog& m_displays;
  NoticeModel m_model;
  runtime::TimerHandle m_dismiss;
};

}  // namespace qel::host::ui
