// A connection to a port of the host under test is never the client's own: where nothing listens,
// the system may connect a socket to itself, and a test would take it for the host.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>

#include "PeerConnect.hpp"

namespace qel::tablet {
namespace {

using asio::ip::tcp;

// A loopback port where nothing listens now.
tcp::endpoint freeLoopbackPort(asio::io_context& io) {
  tcp::acceptor probe(io, {asio::ip::address_v4::loopback(), 0});
  return probe.local_endpoint();
}

// What the system does by chance, now and then, when it picks the port to connect from: the
// very port connected to.
void bindToThePeersPort(tcp::socket& socket, const tcp::endpoint& peer, asio::error_code& error) {
  socket.set_option(asio::socket_base::reuse_address(true), error);
  if (!error)
    socket.bind(peer, error);
}

TEST(PeerConnectTest, AConnectionThatMeetsItselfIsNeverReturned) {
  asio::io_context io;
  const auto peer = freeLoopbackPort(io);
  {
    // The race as the system runs it: the plain connect succeeds, to itself.
    tcp::socket plain(io);
    asio::error_code error;
    plain.open(tcp::v4());
    bindToThePeersPort(plain, peer, error);
    ASSERT_FALSE(error) << error.message();
    plain.connect(peer, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(plain.local_endpoint(), plain.remote_endpoint());
  }
  tcp::socket socket(io);
  int attempts = 0;
  const auto error = connectToPeer(socket, peer, [&](tcp::socket& fresh, asio::error_code& failed) {
    ++attempts;
    bindToThePeersPort(fresh, peer, failed);
  });
  EXPECT_EQ(error, asio::error::connection_refused) << error.message();
  EXPECT_FALSE(socket.is_open());
  EXPECT_GT(attempts, 1) << "tried again";
}

TEST(PeerConnectTest, ConnectsToAListenerAndSaysWhenNothingListens) {
  asio::io_context io;
  tcp::acceptor listener(io, {asio::ip::address_v4::loopback(), 0});
  tcp::socket socket(io);
  ASSERT_FALSE(connectToPeer(socket, listener.local_endpoint()));
  const auto accepted = listener.accept();
  EXPECT_EQ(accepted.remote_endpoint(), socket.local_endpoint());

  const auto nobody = freeLoopbackPort(io);
  tcp::socket refused(io);
  EXPECT_EQ(connectToPeer(refused, nobody), asio::error::connection_refused);
  EXPECT_FALSE(refused.is_open());
}

}  // namespace
}  // namespace qel::tablet
