/*
 * Opens plain TCP listeners and hands each accepted socket to a callback on the network queue.
 * listenTcp builds a shared State holding the acceptor and that callback, binds it through
 * bindAndListen, and wraps it in a TcpListener whose constructor starts the accept loop on the
 * queue. Every queued accept holds the State, so the State lives as long as any accept is pending.
 * The destructor closes the acceptor on the queue, after which pending accepts deliver nothing.
 */
#include "link/TcpListener.hpp"

#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>

#include "runtime/ChildSafeDescriptors.hpp"

namespace qel::host::link {
namespace {

// Wraps the system error's code and text under the POSIX domain name, so callers see messages such
// as "Cannot assign requested address".
base::PlatformError failure(const std::error_code& error) {
  return {"NSPOSIXErrorDomain", error.value(), error.message()};
}

class TcpListener final : public ConnectionListener {
 public:
  struct State {
    explicit State(asio::io_context& io) : acceptor(io) {}
    asio::ip::tcp::acceptor acceptor;
    ListenerFactory::OnConnection onConnection;
  };

  TcpListener(runtime::SerialQueue& network, std::shared_ptr<State> state)
      : m_network(network),
        m_state(std::move(state)),
        m_port(m_state->acceptor.local_endpoint().port()) {
    // The accept loop starts only once the network queue runs, since the acceptor is used only
    // from there.
    m_network.post([state = m_state] { acceptNext(state); });
  }
  // The acceptor belongs to the network queue: it is closed there.
  ~TcpListener() override {
    m_network.post([state = m_state] {
      std::error_code ignored;
      state->acceptor.close(ignored);
    });
  }
  std::uint16_t port() const override { return m_port; }

 private:
  static void acceptNext(const std::shared_ptr<State>& state) {
    state->acceptor.async_accept(
        [state](const std::error_code& error, asio::ip::tcp::socket socket) {
          // After the destructor's close, a completion of any kind delivers nothing and does not
          // re-arm the loop.
          if (!state->acceptor.is_open())
            return;
          if (!error) {
            asio::error_code ignored;
            // A failure to mark the socket is ignored; the socket is still delivered.
            runtime::keepFromChildren(socket, ignored);
            state->onConnection(std::move(socket));
          }
          // Any error other than an abort still re-arms the loop, so one failed accept does not
          // stop listening.
          if (error != asio::error::operation_aborted)
            acceptNext(state);
        });
  }

  runtime::SerialQueue& m_network;
  std::shared_ptr<State> m_state;
  std::uint16_t m_port;
};

std::error_code bindAndListen(asio::ip::tcp::acceptor& acceptor,
                              const asio::ip::tcp::endpoint& endpoint, bool dualStack) {
  std::error_code error;
  acceptor.open(endpoint.protocol(), error);
  // Marking writes into the same error, so its failure also closes the acceptor and returns.
  runtime::keepFromChildren(acceptor, error);
  if (error) {
    std::error_code ignored;
    acceptor.close(ignored);
    return error;
  }
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
  // With v6_only off, the IPv6 socket also takes IPv4 connections on the same port.
  if (!error && dualStack)
    acceptor.set_option(asio::ip::v6_only(false), error);
  if (!error)
    acceptor.bind(endpoint, error);
  if (!error)
    acceptor.listen(asio::socket_base::max_listen_connections, error);
  // Closing after a failed step lets the caller open the same acceptor again for the IPv4 attempt.
  if (error) {
    std::error_code ignored;
    acceptor.close(ignored);
  }
  return error;
}

}  // namespace

base::Result<std::unique_ptr<ConnectionListener>> listenTcp(
    runtime::SerialQueue& network, std::uint16_t port, ListenerFactory::OnConnection onConnection,
    std::optional<asio::ip::address> address) {
  auto state = std::make_shared<TcpListener::State>(network.io());
  state->onConnection = std::move(onConnection);
  if (address) {
    if (auto error = bindAndListen(state->acceptor, {*address, port}, false))
      return std::unexpected(failure(error));
    return std::make_unique<TcpListener>(network, std::move(state));
  }
  auto error = bindAndListen(state->acceptor, {asio::ip::tcp::v6(), port}, true);
  // A system without IPv6 still takes IPv4; a port already taken is taken for both.
  if (error && error != asio::error::address_in_use)
    error = bindAndListen(state->acceptor, {asio::ip::tcp::v4(), port}, false);
  if (error)
    return std::unexpected(failure(error));
  return std::make_unique<TcpListener>(network, std::move(state));
}

base::Result<std::unique_ptr<ConnectionListener>> TcpListeners::makeAdvertised(
    runtime::SerialQueue& network, OnConnection onConnection, OnState onState) {
  auto listener = listenTcp(network, 0, std::move(onConnection), m_address);
  // Ready is posted only once binding succeeded, and runs on the network queue.
  if (listener)
    network.post([onState = std::move(onState)] { onState(ListenerState::ready, std::nullopt); });
  return listener;
}

base::Result<std::unique_ptr<ConnectionListener>> TcpListeners::makeCable(
    runtime::SerialQueue& network, std::uint16_t port, OnConnection onConnection) {
  return listenTcp(network, port, std::move(onConnection), m_address);
}

}  // namespace qel::host::link
