// The Fit button's window as a test sees it: whether it shows, where, and what it draws and runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "sources/FitButtonController.hpp"

namespace qel::host::sources {

struct RecordingFitButtonPanels final : FitButtonPanels {
  struct Panel final : FitButtonPanel {
    explicit Panel(RecordingFitButtonPanels& panels) : owner(panels) {}
    void place(base::RectD frame) override {
      owner.frame = frame;
      owner.shown = true;
    }
    void hide() override { owner.shown = false; }
    RecordingFitButtonPanels& owner;
  };
  std::unique_ptr<FitButtonPanel> make(const FitButtonModel& drawn,
                                       std::function<void()> pressed) override {
    ++made;
    action = std::move(pressed);
    model = &drawn;
    return std::make_unique<Panel>(*this);
  }
  int made = 0;
  bool shown = false;
  std::optional<base::RectD> frame;  // where it was placed last
  std::function<void()> action;
  const FitButtonModel* model = nullptr;
};

}  // namespace qel::host::sources
