#include "sources/SourcePickerController.hpp"

#include <utility>

namespace qel::host::sources {

SourcePickerController::SourcePickerController(runtime::Executor& main, runtime::Executor& worker,
                                               std::shared_ptr<const PickerModel::Sources> sources,
                                               PickerPanels& panels)
    : m_main(main),
      m_worker(worker),
      m_sources(std::move(sources)),
      m_panels(panels),
      m_self(std::make_shared<SourcePickerController*>(this)) {}

SourcePickerController::~SourcePickerController() {
  *m_self = nullptr;
  if (m_panel)
    m_panel->hide();
}

void SourcePickerController::present(Completion completion) {
  // The picker open now closes first: its completion hears none before the new one exists.
  if (m_panel)
    finish(std::nullopt);
  m_completion = std::move(completion);
  m_model = PickerModel::make();
  // A report reaches only its own opening: a late one of a panel already closed must not close
  // the picker that replaced it.
  const auto opening = ++m_openings;
  m_panel =
      m_panels.open(m_model, [self = std::weak_ptr(m_self), opening](std::optional<Result> result) {
        if (auto alive = self.lock(); alive && *alive && (*alive)->m_openings == opening)
          (*alive)->finish(std::move(result));
      });
  m_model->load(m_sources, m_main, m_worker);
}

bool SourcePickerController::takeShortcut(const settings::RecordedShortcut& shortcut) {
  if (!m_panel)
    return false;
  if (shortcut == kPickerAreaShortcut) {
    finish(PickRegion{});
    return true;
  }
  for (std::size_t i = 0; i < kPickerSectionShortcuts.size(); ++i)
    if (shortcut == kPickerSectionShortcuts[i]) {
      m_model->setTab(PickerModel::kTabs[i]);
      return true;
    }
  return false;
}

void SourcePickerController::finish(std::optional<Result> result) {
  if (m_panel)
    m_panel->hide();
  m_panel.reset();
  m_model.reset();
  // Cleared before it is called: a completion that opens a new picker, or a second report of
  // the old panel, cannot reach it again.
  auto completion = std::exchange(m_completion, nullptr);
  if (completion)
    completion(std::move(result));
}

}  // namespace qel::host::sources
