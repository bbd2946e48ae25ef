/*
 * Runs the area selector: show opens a session with one overlay per display, each screen's
 * callbacks and the key handler reach back through a weak pointer, and the session is finished
 * with an area on confirm or with none on Escape. At most one screen holds a selection after any
 * drag, since a drag clears the others; nudges and confirmation act on the first screen that has
 * one.
 */
#include "sources/RegionSelectorController.hpp"

#include <qel/modifiers.hpp>

#include "platform/Geometry.hpp"
#include "platform/KeyCodes.hpp"

namespace qel::host::sources {

RegionSelectorController::RegionSelectorController(platform::DisplayCatalog& displays,
                                                   OverlayDesktop& desktop)
    : m_displays(displays),
      m_desktop(desktop),
      m_self(std::make_shared<RegionSelectorController*>(this)) {}

RegionSelectorController::~RegionSelectorController() {
  // Every weak copy now fails to lock, so callbacks arriving after destruction do nothing.
  m_self.reset();
}

void RegionSelectorController::show(std::optional<settings::ScreenArea> remembered,
                                    Completion completion) {
  // Ignores the call while open; the new completion is dropped uncalled.
  if (isOpen())
    return;
  // The session is opened before screens are added to it.
  m_session.open(std::move(completion));
  std::weak_ptr<RegionSelectorController*> weak = m_self;
  for (const auto& display : m_session.displays(m_displays)) {
    std::optional<base::RectD> selection;
    // The remembered area is shown only on the display it was chosen on.
    if (remembered && remembered->displayID == display.id)
      selection = remembered->rect;
    auto screen =
        std::make_shared<RegionScreen>(display.id, selection,
                                       RegionScreen::Callbacks{.onOtherScreensClear =
                                                                   [weak](RegionScreen& keep) {
                                                                     if (auto self = weak.lock())
                                                                       (*self)->clearOthers(keep);
                                                                   },
                                                               .onConfirm =
                                                                   [weak] {
                                                                     if (auto self = weak.lock())
                                                                       (*self)->confirm();
                                                                   }});
    auto window = m_desktop.showRegionOverlay(screen, display);
    m_session.add(std::move(screen), display, std::move(window));
  }
  // Keys come through handleKey; the wheel is not taken.
  m_session.holdInput(m_desktop.takeInput({.key =
                                               [weak](const platform::MacKeyEvent& key) {
                                                 auto self = weak.lock();
                                                 // Once the controller is gone, keys are not
                                                 // consumed.
                                                 return self && (*self)->handleKey(key);
                                               },
                                           .scroll = {}}));
}

bool RegionSelectorController::handleKey(const platform::MacKeyEvent& key) {
  namespace keys = platform::keycodes;
  // E.g. Shift with Left moves the selection 10 points left; without Shift, 1.
  const double step = (key.modifiers & modifiers::kShift) ? kShiftNudge : kNudge;
  switch (key.keyCode) {
    case keys::kReturnKey:
    case keys::kKeypadEnterKey:
      confirm();
      return true;
    case keys::kEscapeKey:
      // Finishing with none is a cancel: the completion gets no area.
      m_session.finish(std::nullopt);
      return true;
    case keys::kLeftArrowKey:
      nudge(-step, 0);
      return true;
    case keys::kRightArrowKey:
      nudge(step, 0);
      return true;
    case keys::kDownArrowKey:
      nudge(0, step);
      return true;
    case keys::kUpArrowKey:
      // Up is negative y, since the overlay's origin is its top-left corner.
      nudge(0, -step);
      return true;
    default:
      return false;
  }
}

// Only the first screen with a selection moves; nothing clamps it, so it may leave the display,
// and confirm clips it.
void RegionSelectorController::nudge(double dx, double dy) {
  for (const auto& s : m_session.entries()) {
    if (const auto& selection = s.screen->selection()) {
      s.screen->setSelection(
          base::RectD{selection->x + dx, selection->y + dy, selection->width, selection->height});
      return;
    }
  }
}

void RegionSelectorController::confirm() {
  // The first screen with a large enough visible part finishes the session; with none, nothing
  // happens and the selector stays open.
  for (const auto& s : m_session.entries()) {
    const auto& selection = s.screen->selection();
    if (!selection)
      continue;
    // Only what lies on the display can be streamed.
    const auto visible =
        platform::intersection(*selection, {0, 0, s.displaySize.width, s.displaySize.height});
    // E.g. {-20, 0, 50, 100} on a 1920 x 1080 display is visible as {0, 0, 30, 100}: 30 is under
    // 32, so it is not streamed.
    if (visible.width >= kMinimumArea && visible.height >= kMinimumArea) {
      m_session.finish(
          settings::ScreenArea{s.screen->displayID(), platform::integralRect(visible)});
      return;
    }
  }
}

void RegionSelectorController::clearOthers(const RegionScreen& keep) {
  // Screens are compared by address, so only the one passed keeps its selection.
  for (const auto& s : m_session.entries())
    if (s.screen.get() != &keep)
      s.screen->setSelection(std::nullopt);
}

}  // namespace qel::host::sources
