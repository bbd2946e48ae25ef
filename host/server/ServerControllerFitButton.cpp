// The Fit button's view of a session: what is streamed, the tablet's shape, and auto-fit, read
// afresh each time it looks; a press turns auto-fit over.
#include "server/ServerController.hpp"

namespace qel::host::server {

void ServerController::startFitButton() {
  using Target = ports::FitButtonPort::Target;
  auto& button = m_ports.fitButton;
  // Each hook holds the server weakly and locks it on every call, so a hook that outlives the
  // server answers with no aspect, no target and auto-fit on, and a press does nothing.
  const std::weak_ptr<ServerController> weak = weak_from_this();
  button.aspectProvider = [weak]() -> std::optional<double> {
    const auto self = weak.lock();
    return self ? self->m_connection->handshake().clientAspect() : std::nullopt;
  };
  // A target exists only once the tablet's hello is accepted. An app source gives its pid with no
  // window and an empty title, a window source gives its owner's pid, window id and title, and any
  // other source gives none.
  button.targetProvider = [weak]() -> std::optional<Target> {
    const auto self = weak.lock();
    if (!self || !self->m_connection->helloAccepted())
      return std::nullopt;
    const auto& source = self->m_pub.state().activeSource;
    if (const auto* app = source.as<video::CaptureSource::App>())
      return Target{.pid = app->target.pid, .windowID = std::nullopt, .title = ""};
    if (const auto* window = source.as<video::CaptureSource::Window>())
      return Target{.pid = window->target.ownerPID,
                    .windowID = window->target.windowID,
                    .title = window->target.title};
    return std::nullopt;
  };
  button.stateProvider = [weak] {
    const auto self = weak.lock();
    return self ? self->m_input->autoFit().enabled() : true;
  };
  // The toggle reads the source and the tablet's aspect at the moment of the press.
  button.onToggle = [weak] {
    if (const auto self = weak.lock())
      self->m_input->autoFit().toggle(self->m_pub.state().activeSource,
                                      self->m_connection->handshake().clientAspect());
  };
  // Shown or hidden as the published setting says before the button starts.
  button.setEnabled(m_pub.state().showFitButton);
  button.start();
}

}  // namespace qel::host::server
