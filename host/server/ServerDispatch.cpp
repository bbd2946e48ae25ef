// The tablet's messages on the server: the active link's messages as they arrive on the network
// queue, and the control messages handled on the main thread.
#include "server/LoggedDecoding.hpp"
#include "server/ServerController.hpp"

namespace qel::host {

void ServerController::handleIncoming(MessageType type, platform::Bytes payload) {
  // The hello goes to the main thread. The input fast path and the dispatch of the other
  // control messages are not wired here.
  if (type != MessageType::hello)
    return;
  m_env.main.post(weakly([payload = std::move(payload)](ServerController& self) {
    auto hello = decodePayload<Hello>(wireLogger(self.m_env.logs), payload);
    if (hello && self.m_acceptor->peer())
      self.m_session->handleHello(self.m_acceptor->peer(), *hello);
  }));
}
void ServerController::handleMessage(MessageType, const platform::Bytes&) {}

}  // namespace qel::host
