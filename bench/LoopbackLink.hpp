// A control link on a real network queue thread, with a plain loopback socket for the tablet's
// end: what the link benchmarks write their frames into. The link is made, not started; the
// benchmark sets its handler and starts it.
#pragma once

#include <future>
#include <memory>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "doubles/platform/SimLinkTypes.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "link/PeerConnection.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "runtime/Logger.hpp"
#include "runtime/SerialQueue.hpp"

namespace qel::bench {

struct LoopbackLink {
  LoopbackLink()
      : network("qelhost.network", clock),
        acceptor(network.io(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        peer(peerIO) {
    std::promise<std::shared_ptr<host::link::PeerConnection>> accepted;
    acceptor.async_accept([&](const asio::error_code&, asio::ip::tcp::socket socket) {
      accepted.set_value(
          host::link::PeerConnection::make(std::move(socket), network, linkTypes, logs));
    });
    peer.connect(acceptor.local_endpoint());
    peer.set_option(asio::ip::tcp::no_delay(true));
    link = accepted.get_future().get();
  }
  ~LoopbackLink() { close(); }
  LoopbackLink(const LoopbackLink&) = delete;
  LoopbackLink& operator=(const LoopbackLink&) = delete;

  // Ends the link on its own queue and stops the queue; nothing arrives after it.
  void close() {
    if (link)
      network.sync([this] { link.reset(); });
    network.stop();
  }

  host::linux_system::SystemClock clock;
  host::runtime::SerialQueue network;
  host::doubles::SimLinkTypes linkTypes;
  host::doubles::RecordingLogSink logs;
  asio::ip::tcp::acceptor acceptor;
  asio::io_context peerIO;
  asio::ip::tcp::socket peer;
  std::shared_ptr<host::link::PeerConnection> link;
};

}  // namespace qel::bench
