/*
 * Turns choices made on this computer into active-source changes on StreamControl. The area
 * selector, the source picker and the quick-stamp area each answer through callbacks wrapped by
 * m_life.weakly, so an answer that arrives after the server is gone reaches nothing. A chosen area
 * is saved to user defaults as the last region before it is streamed. During a quick-stamp
 * session, m_quickPreviewDisplay and m_quickPreviewSize hold the last previewed area, so moves at
 * the same size only shift the running capture. The source that streamed before the session is
 * copied into the finish callback so a cancel can restore it.
 */
#include "server/SourceChoice.hpp"

#include "settings/LocalSettings.hpp"
#include "video/CaptureEngine.hpp"

namespace qel::host::server {

SourceChoice::SourceChoice(const ServerEnvironment& env, Ports ports, const PublishedModel& model,
                           video::CaptureEngine& capture, StreamControl& stream,
                           LocalPreferences& preferences, ServerLife life)
    : m_env(env),
      m_ports(ports),
      m_model(model),
      m_capture(capture),
      m_stream(stream),
      m_preferences(preferences),
      m_life(std::move(life)) {}

void SourceChoice::showRegionSelector() {
  // The selector opens on the region stored in user defaults. An empty answer, meaning cancelled,
  // is ignored by applySelectedRegion and leaves the source as it was.
  m_ports.regionSelector.show(
      settings::loadLastRegion(*m_env.platform.userDefaults),
      m_life.weakly(*this, [](SourceChoice& self, std::optional<settings::ScreenArea> area) {
        self.applySelectedRegion(area);
      }));
}

void SourceChoice::showSourcePicker() {
  m_ports.sourcePicker.present(m_life.weakly(
      *this, [](SourceChoice& self, std::optional<ports::SourcePickerPort::Result> result) {
        self.handlePickerResult(result);
      }));
}

void SourceChoice::handlePickerResult(
    const std::optional<ports::SourcePickerPort::Result>& result) {
  if (!result)
    return;
  // Any alternative of the result other than a CaptureSource is the request for an area, so the
  // area selector opens in place of a stream.
  const auto* source = std::get_if<video::CaptureSource>(&*result);
  if (!source)
    return showRegionSelector();
  // Windows and applications take StreamControl's own paths: a window is fitted before it streams,
  // and an application is looked up for its main window. Every other source kind is set directly.
  if (const auto* window = source->as<video::CaptureSource::Window>())
    return m_stream.pickWindow(window->target);
  if (const auto* app = source->as<video::CaptureSource::App>())
    return m_stream.streamApp(app->target.pid, app->target.bundleID, app->target.name);
  m_stream.setActiveSource(*source);
}

void SourceChoice::applySelectedRegion(const std::optional<settings::ScreenArea>& area) {
  if (!area)
    return;
  settings::saveLastRegion(*m_env.platform.userDefaults, *area);
  m_stream.setActiveSource(video::CaptureSource::region(area->displayID, area->rect));
}

void SourceChoice::startQuickRegion() {
  // Read before the quick area opens and captured by value in the finish lambda below, so a cancel
  // returns to exactly this source even if previews changed it meanwhile.
  const auto previous = m_model.state().activeSource;
  // Clearing both makes the first preview of a new session set the source, rather than only moving
  // a capture from an earlier session.
  m_quickPreviewDisplay.reset();
  m_quickPreviewSize = {};
  const auto& state = m_model.state();
  // Size changes made in the quick area go straight to m_preferences, which is also held weakly.
  m_ports.quickRegion.begin(
      {state.quickRegionWidth, state.quickRegionHeight},
      m_life.weakly(m_preferences, [](LocalPreferences& preferences,
                                      base::SizeD size) { preferences.setQuickRegionSize(size); }),
      m_life.weakly(*this, [](SourceChoice& self,
                              const settings::ScreenArea& area) { self.previewQuickRegion(area); }),
      m_life.weakly(*this,
                    [previous](SourceChoice& self, std::optional<settings::ScreenArea> area) {
                      self.finishQuickRegion(area, previous);
                    }));
}

void SourceChoice::previewQuickRegion(const settings::ScreenArea& area) {
  const base::SizeD size{area.rect.width, area.rect.height};
  // All three must match for a plain move. Example: a 400×300 area on display 1 dragged from x=10
  // to x=50 while streaming only calls moveArea. Resizing it to 410×300, moving it to another
  // display, or previewing while not streaming goes through setActiveSource instead.
  if (m_quickPreviewDisplay == area.displayID && m_quickPreviewSize == size &&
      m_model.state().isStreaming) {
    // A move at the same size: the capture follows without a restart.
    m_capture.moveArea(area.rect);
    return;
  }
  // Recorded before setActiveSource, so the next move at this size on this display is recognised
  // as a plain move.
  m_quickPreviewDisplay = area.displayID;
  m_quickPreviewSize = size;
  m_stream.setActiveSource(video::CaptureSource::region(area.displayID, area.rect));
}

void SourceChoice::finishQuickRegion(const std::optional<settings::ScreenArea>& area,
                                     video::CaptureSource previous) {
  // Only the display is reset. While it is empty the equality in previewQuickRegion cannot hold,
  // so the stale size left in m_quickPreviewSize has no effect.
  m_quickPreviewDisplay.reset();
  if (area) {
    settings::saveLastRegion(*m_env.platform.userDefaults, *area);
    m_stream.setActiveSource(video::CaptureSource::region(area->displayID, area->rect));
  } else {
    m_stream.setActiveSource(std::move(previous));
  }
}

// The main display is looked up at call time, so a change of main display since construction is
// followed.
void SourceChoice::streamFullDisplay() {
  m_stream.setActiveSource(
      video::CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
}

}  // namespace qel::host::server
