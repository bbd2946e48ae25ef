// The one source picker of the program: opens a panel with a fresh model each time, and ends
// every opening in exactly one call of its completion, however it ends (a choice, Escape, a newer
// picker) and however many reports the panel sends.
//
// Main thread. One per program.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "ports/SourcePickerPort.hpp"
#include "runtime/Executor.hpp"
#include "sources/PickerModel.hpp"
#include "sources/PickerPanels.hpp"

namespace qel::host::sources {

// The picker's own shortcuts as global shortcuts are recorded: its area selector (Ctrl+Alt+Super+R)
// and its sections (Ctrl+1, Ctrl+2, Ctrl+3, in the order of the section bar).
inline constexpr settings::RecordedShortcut kPickerAreaShortcut{15, 0x1900};
inline constexpr std::array<settings::RecordedShortcut, 3> kPickerSectionShortcuts{
    {{18, 0x100}, {19, 0x100}, {20, 0x100}}};

class SourcePickerController final : public ports::SourcePickerPort {
 public:
  // The lists are read and the thumbnails taken on `worker`. All outlive the controller.
  SourcePickerController(runtime::Executor& main, runtime::Executor& worker,
                         std::shared_ptr<const PickerModel::Sources> sources, PickerPanels& panels);
  ~SourcePickerController() override;
  SourcePickerController(const SourcePickerController&) = delete;
  SourcePickerController& operator=(const SourcePickerController&) = delete;

  void present(Completion completion) override;
  bool takeShortcut(const settings::RecordedShortcut& shortcut) override;
  // Hides the open panel and hands `result` to its completion; nothing when none is open.
  void finish(std::optional<Result> result);

  bool isOpen() const { return m_panel != nullptr; }
  // The open picker's model; none while closed.
  std::shared_ptr<PickerModel> model() const { return m_model; }

 private:
  runtime::Executor& m_main;
  runtime::Executor& m_worker;
  std::shared_ptr<const PickerModel::Sources> m_sources;
  PickerPanels& m_panels;
  std::unique_ptr<PickerPanel> m_panel;
  std::shared_ptr<PickerModel> m_model;
  Completion m_completion;
  std::uint64_t m_openings = 0;
  // What the panels' reports hold on to: once the controller is gone they do nothing.
  std::shared_ptr<SourcePickerController*> m_self;
};

}  // namespace qel::host::sources
