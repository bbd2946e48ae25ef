#include "sources/RegionSelectorController.hpp"

#include <qel/modifiers.hpp>

#include "platform/Geometry.hpp"
#include "platform/KeyCodes.hpp"

namespace qel::host::sources {
namespace {

// The most displays a machine is asked for.
constexpr std::size_t kMaxDisplays = 16;

}  // namespace

RegionSelectorController::RegionSelectorController(platform::DisplayCatalog& displays,
                                                   OverlayDesktop& desktop)
    : m_displays(displays),
      m_desktop(desktop),
      m_self(std::make_shared<RegionSelectorController*>(this)) {}

RegionSelectorController::~RegionSelectorController() {
  m_self.reset();
  m_input.reset();
  m_windows.clear();
}

void RegionSelectorController::show(std::optional<settings::ScreenArea> remembered,
                                    Completion completion) {
  if (isOpen())
    return;
  m_completion = std::move(completion);
  std::weak_ptr<RegionSelectorController*> weak = m_self;
  const auto displays = m_displays.activeDisplays(kMaxDisplays);
  for (const auto& display : displays.value_or(std::vector<platform::DisplayDesc>{})) {
    std::optional<platform::RectD> selection;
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
    m_windows.push_back(m_desktop.showRegionOverlay(screen, display));
    m_screens.push_back({std::move(screen), {display.bounds.width, display.bounds.height}});
  }
  m_input = m_desktop.takeInput({.key =
                                     [weak](const platform::MacKeyEvent& key) {
                                       auto self = weak.lock();
                                       return self && (*self)->handleKey(key);
                                     },
                                 .scroll = {}});
}

std::vector<RegionScreen*> RegionSelectorController::screens() const {
  std::vector<RegionScreen*> screens;
  for (const auto& s : m_screens)
    screens.push_back(s.screen.get());
  return screens;
}

bool RegionSelectorController::handleKey(const platform::MacKeyEvent& key) {
  namespace keys = platform::keycodes;
  const double step = (key.modifiers & modifiers::kShift) ? kShiftNudge : kNudge;
  switch (key.keyCode) {
    case keys::kReturnKey:
    case keys::kKeypadEnterKey:
      confirm();
      return true;
    case keys::kEscapeKey:
      finish(std::nullopt);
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
      nudge(0, -step);
      return true;
    default:
      return false;
  }
}

void RegionSelectorController::nudge(double dx, double dy) {
  for (const auto& s : m_screens) {
    if (const auto& selection = s.screen->selection()) {
      s.screen->setSelection(platform::RectD{selection->x + dx, selection->y + dy, selection->width,
                                             selection->height});
      return;
    }
  }
}

void RegionSelectorController::confirm() {
  for (const auto& s : m_screens) {
    const auto& selection = s.screen->selection();
    if (!selection)
      continue;
    // Only what lies on the display can be streamed.
    const auto visible =
        platform::intersection(*selection, {0, 0, s.displaySize.width, s.displaySize.height});
    if (visible.width >= kMinimumArea && visible.height >= kMinimumArea) {
      finish(settings::ScreenArea{s.screen->displayID(), platform::integralRect(visible)});
      return;
    }
  }
}

void RegionSelectorController::clearOthers(const RegionScreen& keep) {
  for (const auto& s : m_screens)
    if (s.screen.get() != &keep)
      s.screen->setSelection(std::nullopt);
}

void RegionSelectorController::finish(std::optional<settings::ScreenArea> answer) {
  m_input.reset();
  m_windows.clear();
  m_screens.clear();
  if (auto completion = std::exchange(m_completion, nullptr))
    completion(answer);
}

}  // namespace qel::host::sources
