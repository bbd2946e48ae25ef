// The server's content rectangle: where pen points land for the streamed source, the window
// tracking while a window streams, and auto-fit.
#include "server/ServerController.hpp"

namespace qel::host {

void ServerController::updateContentRect() {}

void ServerController::startSourceTracking(const video::CaptureSource&) {}

void ServerController::stopSourceTracking() {}

void ServerController::updatePanScale() {}

void ServerController::fitNow() {}

}  // namespace qel::host
