/*
 * Keeps the notice panel's model and timing. show writes the message, the look, a frame on the
 * current main display and the shown flag, then arms a single dismissal timer that clears the
 * flag. Each new message cancels the pending timer first, so the panel hides kShownFor after the
 * latest message.
 */
#include "ui/NoticeHUD.hpp"

namespace qel::host::ui {
namespace {

// The most displays asked of the catalog. A main display that is not among them is not found, and
// the frame keeps its previous value.
constexpr std::size_t kMaxDisplays = 16;

}  // namespace

NoticeHUD::NoticeHUD(runtime::Executor& main, platform::DisplayCatalog& displays)
    : m_main(main), m_displays(displays) {}

NoticeHUD::~NoticeHUD() {
  // Cancelling keeps the timer from running its lambda, which captures this, after destruction.
  m_dismiss.cancel();
}

void NoticeHUD::show(std::string message, bool isError) {
  m_model.set<&NoticeState::message>(std::move(message));
  m_model.set<&NoticeState::isError>(isError);
  // Placed on the main display as it is now: a change of displays since the last message counts.
  const auto mainID = m_displays.mainDisplayId();
  if (const auto displays = m_displays.activeDisplays(kMaxDisplays))
    for (const auto& display : *displays)
      if (display.id == mainID) {
        const auto& free = display.visibleFrame;
        // Centred horizontally in the free area. With a free area at x 0 and 1920 wide, the
        // panel's x is 960 − 210 = 750 and its y is free.y + 16.
        m_model.set<&NoticeState::frame>(base::RectD{free.x + free.width / 2 - kPanelSize.width / 2,
                                                     free.y + kTopMargin, kPanelSize.width,
                                                     kPanelSize.height});
      }
  m_model.set<&NoticeState::shown>(true);
  m_dismiss.cancel();
  m_dismiss = m_main.postAfter(kShownFor, [this] { m_model.set<&NoticeState::shown>(false); });
}

}  // namespace qel::host::ui
