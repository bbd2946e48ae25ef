/*
 * Turns the overlay's pointer reports into this screen's observable state and tells the controller
 * through optional callbacks: hovering and dragging both report moves, and the end of a drag
 * reports a click.
 */
#include "sources/QuickRegionScreen.hpp"

namespace qel::host::sources {

QuickRegionScreen::QuickRegionScreen(std::uint32_t displayID, base::SizeD rectSize,
                                     Callbacks callbacks)
    : m_model(QuickRegionState{displayID, rectSize, std::nullopt, false}),
      m_callbacks(std::move(callbacks)) {}

void QuickRegionScreen::setRectSize(base::SizeD size) {
  m_model.set<&QuickRegionState::rectSize>(size);
}

void QuickRegionScreen::pointerMoved(base::PointD location) {
  m_model.set<&QuickRegionState::cursor>(location);
  m_model.set<&QuickRegionState::hovering>(true);
  // The callback runs after cursor and hovering are set, so the controller reads the new place.
  if (m_callbacks.onMove)
    m_callbacks.onMove(*this);
}

void QuickRegionScreen::pointerLeft() {
  m_model.set<&QuickRegionState::hovering>(false);
}

void QuickRegionScreen::dragChanged(base::PointD location) {
  pointerMoved(location);
}

// Hovering is left as it is and onMove is not called; only the click is reported, at the release
// point.
void QuickRegionScreen::dragEnded(base::PointD location) {
  m_model.set<&QuickRegionState::cursor>(location);
  if (m_callbacks.onClick)
    m_callbacks.onClick(*this);
}

}  // namespace qel::host::sources
