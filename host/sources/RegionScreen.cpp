/*
 * Holds one display's selection in an observable model and applies a drag to it: the first report
 * of a drag picks its mode, each report recomputes the selection, and the end drops one too small
 * to keep.
 */
#include "sources/RegionScreen.hpp"

namespace qel::host::sources {

RegionScreen::RegionScreen(std::uint32_t displayID, std::optional<base::RectD> selection,
                           Callbacks callbacks)
    : m_model(RegionState{displayID, selection, std::nullopt}), m_callbacks(std::move(callbacks)) {}

void RegionScreen::setSelection(std::optional<base::RectD> selection) {
  m_model.set<&RegionState::selection>(selection);
}

void RegionScreen::dragChanged(base::PointD start, base::PointD location) {
  // The mode is chosen once from the selection as it was at the press, and the controller is told
  // so other screens clear theirs.
  if (!m_dragMode) {
    m_dragMode = hitTestHandle(selection(), start);
    if (m_callbacks.onOtherScreensClear)
      m_callbacks.onOtherScreensClear(*this);
  }
  // A press without motion on empty space makes a zero-size selection at the start, which
  // dragEnded then drops.
  setSelection(applyDrag(*m_dragMode, selection(), location));
}

void RegionScreen::dragEnded() {
  m_dragMode.reset();
  // E.g. 7 x 200 is dropped; 8 x 8 is kept.
  if (const auto& s = selection(); s && (s->width < kMinimumKept || s->height < kMinimumKept))
    setSelection(std::nullopt);
}

void RegionScreen::hover(std::optional<base::PointD> point) {
  m_model.set<&RegionState::hoverPoint>(point);
}

void RegionScreen::confirm() {
  if (m_callbacks.onConfirm)
    m_callbacks.onConfirm();
}

}  // namespace qel::host::sources
