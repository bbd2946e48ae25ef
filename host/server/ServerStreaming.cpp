// The server's control of what is streamed and of the stream's life: the active source, starting
// and stopping streams, the fall-back to the main display, and the tablet's source choice.
#include "server/ServerController.hpp"

namespace qel::host {

void ServerController::setActiveSource(video::CaptureSource source) {
  publish<&PublishedState::activeSource>(Published::activeSource, std::move(source));
  sendServerState();
}

void ServerController::startStreaming(video::CaptureSource, std::function<void()> done) {
  if (done)
    done();
}

void ServerController::stopStreaming(std::function<void()> done) {
  if (done)
    done();
}

void ServerController::fallBackToMainDisplay() {
  publish<&PublishedState::activeSource>(
      Published::activeSource, video::CaptureSource::display(m_env.displays.mainDisplayId()));
  m_contentRects.clearSource();
}

void ServerController::selectSource(const SelectSourceMessage&) {}

void ServerController::sendSourceCatalog() {}

void ServerController::streamApp(std::int32_t, std::optional<std::string>, std::string) {}

void ServerController::streamPickedWindow(video::CaptureSource::WindowTarget) {}

void ServerController::holdDisplaySleep() {}

void ServerController::releaseDisplaySleep() {}

void ServerController::startStreamingForSession() {}

}  // namespace qel::host
