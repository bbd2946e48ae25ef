// The server's content rectangle: where pen points land for the streamed source, the window
// tracking while a window streams, and auto-fit.
#include "server/ServerController.hpp"

namespace qel::host {

// These belong to the server and end with it, on the main thread, so their hooks may use it.
void ServerController::makeContentRectParts() {
  // The keeper reads the client's screen size through this hook, which gives none while no session
  // exists.
  m_contentRectKeeper = std::make_unique<ContentRectKeeper>(
      *m_env.platform.displayCatalog, *m_env.platform.windowCatalog, m_contentRects, *m_injector,
      [this]() -> std::optional<platform::SizeD> {
        return m_session ? m_session->clientScreenPoints() : std::nullopt;
      });
  // AutoFit reports changes to its enabled state back to the tablet through sendFitToScreen.
  m_autoFit = std::make_unique<AutoFit>(
      m_env.main, *m_env.platform.windowControl, *m_env.platform.displayCatalog,
      *m_env.platform.windowCatalog, [this](bool enabled) { sendFitToScreen(enabled); });
  // Built after the keeper and AutoFit because it takes *m_autoFit and its hooks call the keeper;
  // it reaches server state only through these hooks.
  m_sourceTracker = std::make_unique<SourceTracker>(
      m_env.main, *m_env.platform.windowCatalog, m_contentRects, *m_autoFit,
      SourceTracker::Hooks{
          .isStreaming = [this] { return m_pub.state().isStreaming; },
          .activeSource = [this] { return m_pub.state().activeSource; },
          .updateContentRect = [this] { updateContentRect(); },
          .contentRect = [this] { return m_contentRectKeeper->contentRect(); },
          .restartStream = [this] { startStreaming(m_pub.state().activeSource); },
      });
}

void ServerController::updateContentRect() {
  m_contentRectKeeper->update(m_pub.state().activeSource);
}

void ServerController::startSourceTracking(const video::CaptureSource& source) {
  // Tracking starts from the keeper's current rectangle, whatever the last update left there.
  m_sourceTracker->start(source, m_contentRectKeeper->contentRect());
}

void ServerController::stopSourceTracking() {
  m_sourceTracker->stop();
}

void ServerController::updatePanScale() {
  m_contentRectKeeper->updatePanScale();
}

void ServerController::fitNow() {
  // Without a session the aspect is none, and AutoFit receives that as is.
  m_autoFit->fitNow(m_pub.state().activeSource,
                    m_session ? m_session->clientAspect() : std::nullopt);
}

void ServerController::fitWindowForChoice(const video::CaptureSource::WindowTarget& target) {
  const auto aspect = m_session ? m_session->clientAspect() : std::nullopt;
  // Nothing is fitted while auto-fit is off, or when no session supplies an aspect.
  if (!m_autoFit->enabled() || !aspect)
    return;
  m_autoFit->suppressOffFor(AutoFit::kAfterWindowChoice);
  m_autoFit->fitWindowToAspect(target, *aspect);
}

void ServerController::sendFitToScreen(bool enabled) {
  // The record goes through the outbox, so its delivery follows whatever link the outbox uses.
  m_outbox.sendRecord(MessageType::fitToScreen, FitToScreenMessage{enabled});
}

}  // namespace qel::host
