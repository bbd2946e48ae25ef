/*
 * Each send takes one reading of the shared output route and goes out only when that reading has a
 * peer whose handshake is done; `Accepted` keeps the reading, so its sends reach that link.
 */
#include "server/TabletOutbox.hpp"

namespace qel::host::server {

namespace {

// Views the text's bytes without copying; the span lives only as long as `text`.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

void TabletOutbox::Accepted::send(protocol::MessageType type,
                                  std::span<const std::uint8_t> payload) const {
  m_route->peer->send(type, payload);
}

void TabletOutbox::Accepted::sendText(protocol::MessageType type, std::string_view text) const {
  send(type, bytesOf(text));
}

std::optional<TabletOutbox::Accepted> TabletOutbox::accepted() const {
  // One load, so the check and the send see the same route even if the main thread publishes
  // another.
  auto route = m_route.load();
  if (!route->peer || !route->handshakeDone)
    return std::nullopt;
  return Accepted(std::move(route));
}

bool TabletOutbox::send(protocol::MessageType type, std::span<const std::uint8_t> payload) const {
  const auto tablet = accepted();
  if (tablet)
    tablet->send(type, payload);
  return tablet.has_value();
}

bool TabletOutbox::sendText(protocol::MessageType type, std::string_view text) const {
  return send(type, bytesOf(text));
}

}  // namespace qel::host::server
