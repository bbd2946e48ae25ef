#include "PeerConnect.hpp"

#include <asio/error.hpp>

namespace qel::tablet {

namespace {
// The system's choice of a port to connect from is random: a second meeting with itself is
// already rare, a third one means something forces it.
constexpr int kAttempts = 3;
}  // namespace

asio::error_code connectToPeer(asio::ip::tcp::socket& socket, const asio::ip::tcp::endpoint& peer,
                               const SocketPreparation& prepare) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    asio::error_code error;
    if (socket.is_open())
      socket.close(error);
    socket.open(peer.protocol(), error);
    if (!error && prepare)
      prepare(socket, error);
    if (!error)
      socket.connect(peer, error);
    if (error) {
      asio::error_code ignored;
      socket.close(ignored);
      return error;
    }
    asio::error_code unknown;
    const auto local = socket.local_endpoint(unknown);
    const auto remote = socket.remote_endpoint(unknown);
    if (unknown || local != remote)
      return {};
  }
  asio::error_code ignored;
  socket.close(ignored);
  return asio::error::connection_refused;
}

}  // namespace qel::tablet
