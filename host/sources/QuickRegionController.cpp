/*
 * Runs the quick-stamp area tool: a fixed-size rectangle follows the pointer on every display; a
 * click or Return picks the area under it, Escape cancels. begin opens an OverlaySession with one
 * screen and overlay per display and takes the program's keys and wheel. Callbacks reach the
 * controller only through a weak pointer to m_self, so events after destruction are dropped. Keys
 * and wheel resize the stamp on every screen; moves preview at most once per kPreviewInterval.
 */
#include "sources/QuickRegionController.hpp"

#include <algorithm>

#include "platform/Geometry.hpp"
#include "platform/KeyCodes.hpp"

namespace qel::host::sources {

QuickRegionController::QuickRegionController(platform::DisplayCatalog& displays,
                                             OverlayDesktop& desktop, const runtime::Clock& clock)
    : m_displays(displays),
      m_desktop(desktop),
      m_clock(clock),
      m_self(std::make_shared<QuickRegionController*>(this)) {}

// Resetting m_self first expires every weak pointer the callbacks hold before the session closes
// its windows.
QuickRegionController::~QuickRegionController() {
  m_self.reset();
}

void QuickRegionController::begin(base::SizeD size, OnResize onResize, OnPreview onPreview,
                                  Completion completion) {
  // A second begin while open is ignored, and its completion is dropped uncalled.
  if (isOpen())
    return;
  m_session.open(std::move(completion));
  m_onResize = std::move(onResize);
  m_onPreview = std::move(onPreview);
  m_size = size;
  std::weak_ptr<QuickRegionController*> weak = m_self;
  for (const auto& display : m_session.displays(m_displays)) {
    auto screen = std::make_shared<QuickRegionScreen>(
        display.id, m_size,
        QuickRegionScreen::Callbacks{.onMove =
                                         [weak](QuickRegionScreen& moved) {
                                           if (auto self = weak.lock())
                                             (*self)->handleMove(moved);
                                         },
                                     .onClick =
                                         [weak](QuickRegionScreen& clicked) {
                                           if (auto self = weak.lock())
                                             (*self)->handleClick(clicked);
                                         }});
    auto window = m_desktop.showQuickRegionOverlay(screen, display);
    m_session.add(std::move(screen), display, std::move(window));
  }
  // Taken once all overlays are up, as takeInput hands the keyboard to the first overlay shown.
  m_session.holdInput(m_desktop.takeInput({.key =
                                               [weak](const platform::MacKeyEvent& key) {
                                                 auto self = weak.lock();
                                                 // With the controller gone, keys are not consumed.
                                                 return self && (*self)->handleKey(key);
                                               },
                                           .scroll =
                                               [weak](double deltaY) {
                                                 if (auto self = weak.lock())
                                                   (*self)->handleScroll(deltaY);
                                               }}));
}

const QuickRegionController::Screen* QuickRegionController::find(
    const QuickRegionScreen& screen) const {
  for (const auto& s : m_session.entries())
    if (s.screen.get() == &screen)
      return &s;
  return nullptr;
}

std::optional<base::RectD> QuickRegionController::region(const QuickRegionScreen& screen) const {
  const auto* found = find(screen);
  const auto& cursor = screen.cursor();
  if (!found || !cursor)
    return std::nullopt;
  // Centred on the cursor: a 200 by 100 stamp at (50, 40) spans (-50, -10, 200, 100), clipped to
  // the display as (0, 0, 150, 90) before being made integral.
  const base::RectD stamp{cursor->x - m_size.width / 2, cursor->y - m_size.height / 2, m_size.width,
                          m_size.height};
  const auto area = platform::integralRect(
      platform::intersection(stamp, {0, 0, found->displaySize.width, found->displaySize.height}));
  // A stamp mostly past a display edge can shrink below kMinimumArea on either side, giving no
  // area.
  if (area.width < kMinimumArea || area.height < kMinimumArea)
    return std::nullopt;
  return area;
}

QuickRegionScreen* QuickRegionController::activeScreen() const {
  // Prefers the screen under the pointer, else the first, in display order, with a cursor
  // position.
  for (const auto& s : m_session.entries())
    if (s.screen->hovering() && s.screen->cursor())
      return s.screen.get();
  for (const auto& s : m_session.entries())
    if (s.screen->cursor())
      return s.screen.get();
  return nullptr;
}

void QuickRegionController::handleMove(QuickRegionScreen& screen) {
  const auto area = region(screen);
  if (!area)
    return;
  const auto now = m_clock.now();
  // A move within kPreviewInterval of the last preview is dropped; a move without a valid area
  // neither previews nor restarts the interval.
  if (m_lastPreviewAt && now - *m_lastPreviewAt <= kPreviewInterval)
    return;
  m_lastPreviewAt = now;
  if (m_onPreview)
    m_onPreview(settings::ScreenArea{screen.displayID(), *area});
}

void QuickRegionController::handleClick(QuickRegionScreen& screen) {
  if (const auto area = region(screen))
    m_session.finish(settings::ScreenArea{screen.displayID(), *area});
}

bool QuickRegionController::handleKey(const platform::MacKeyEvent& key) {
  namespace keys = platform::keycodes;
  switch (key.keyCode) {
    case keys::kEqualKey:
    case keys::kKeypadPlusKey:
      resize(kKeyStep);
      return true;
    case keys::kMinusKey:
    case keys::kKeypadMinusKey:
      resize({-kKeyStep.width, -kKeyStep.height});
      return true;
    case keys::kReturnKey:
    case keys::kKeypadEnterKey:
      // Return without an active screen or a large enough area is still consumed and leaves the
      // tool open.
      if (auto* active = activeScreen())
        if (const auto area = region(*active))
          m_session.finish(settings::ScreenArea{active->displayID(), *area});
      return true;
    case keys::kEscapeKey:
      m_session.finish(std::nullopt);
      return true;
    default:
      return false;
  }
}

void QuickRegionController::handleScroll(double deltaY) {
  // Positive deltaY grows the stamp; zero, like negative, shrinks it.
  if (deltaY > 0)
    resize(kScrollStep);
  else
    resize({-kScrollStep.width, -kScrollStep.height});
}

void QuickRegionController::resize(base::SizeD step) {
  // Each side is clamped to its own range, so a step past a limit stops at it rather than being
  // refused.
  m_size = {std::max(kMinWidth, std::min(kMaxWidth, m_size.width + step.width)),
            std::max(kMinHeight, std::min(kMaxHeight, m_size.height + step.height))};
  for (const auto& s : m_session.entries())
    s.screen->setRectSize(m_size);
  if (m_onResize)
    m_onResize(m_size);
  // Previews at once, outside the move throttle, and leaves m_lastPreviewAt as it is.
  if (auto* active = activeScreen())
    if (const auto area = region(*active); area && m_onPreview)
      m_onPreview(settings::ScreenArea{active->displayID(), *area});
}

}  // namespace qel::host::sources
