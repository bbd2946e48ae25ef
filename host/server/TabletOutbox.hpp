// The one way the host sends to the tablet: every record for the active link goes through here,
// and reaches it only once that link's hello has been accepted, so that no caller can tell a
// tablet that has not been let in anything about this computer. It reads the output route that
// the main thread publishes, so any queue may send. Encoded frames take the same route on the
// same rule without coming through here: the frame path reads it for each frame
// (frames/FramePath).
//
// Not through here, and visibly so: the handshake's own answer (ClientSession's helloAck, to a
// link whose hello is being decided), and the link's upkeep that any connected link gets (the
// pong to a ping, the goodbye before a link is closed). Video over UDP goes to the flow that only
// the accepted tablet's datagram opens.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "link/OutputRoute.hpp"
#include "protocol/MessageType.hpp"
#include "protocol/RecordCodec.hpp"

namespace qel::host::server {

class TabletOutbox {
 public:
  // One reading of the route, taken while the active link's hello was accepted: what it sends
  // goes to that link, even when the route changes meanwhile.
  class Accepted {
   public:
    void send(protocol::MessageType type, std::span<const std::uint8_t> payload) const;
    void sendText(protocol::MessageType type, std::string_view text) const;
    template <class Record>
    void sendRecord(protocol::MessageType type, const Record& record) const {
      if (auto bytes = encodeRecord(record))
        send(type, *bytes);
    }
    const link::OutputRoute& route() const { return *m_route; }

   private:
    friend class TabletOutbox;
    explicit Accepted(std::shared_ptr<const link::OutputRoute> route) : m_route(std::move(route)) {}
    std::shared_ptr<const link::OutputRoute> m_route;
  };

  // `route` outlives the outbox.
  explicit TabletOutbox(const link::SharedOutputRoute& route) : m_route(route) {}

  // Any thread. None while there is no active link or its hello is not accepted.
  std::optional<Accepted> accepted() const;
  bool helloAccepted() const { return accepted().has_value(); }

  // Any thread. False when nothing was sent: no tablet has been let in.
  bool send(protocol::MessageType type, std::span<const std::uint8_t> payload) const;
  bool sendText(protocol::MessageType type, std::string_view text) const;
  template <class Record>
  bool sendRecord(protocol::MessageType type, const Record& record) const {
    const auto tablet = accepted();
    if (tablet)
      tablet->sendRecord(type, record);
    return tablet.has_value();
  }

 private:
  const link::SharedOutputRoute& m_route;
};

}  // namespace qel::host::server
