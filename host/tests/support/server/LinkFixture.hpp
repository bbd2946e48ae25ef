// A link over a real loopback socket: the host end a PeerConnection on a manual network queue,
// the other end a TabletSim, both driven by one TestLoop. Ports are chosen by the system.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "TabletSim.hpp"
#include "doubles/platform/SimLinkTypes.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "link/PeerConnection.hpp"
#include "runtime/Logger.hpp"
#include "runtime/SerialQueue.hpp"
#include "tests/support/RealTimeout.hpp"

namespace qel::host::testing {

using namespace std::chrono_literals;

class LinkFixture : public ::testing::Test {
 protected:
  LinkFixture()
      : network(loop.makeQueue("qelhost.network")),
        acceptor(network.io(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    // The same TestLoop also drives the tablet's io_context; `restart` is needed because `poll`
    // leaves the context stopped once it runs out of work.
    loop.addPoller([this] {
      tabletIO.restart();
      // `poll` returns how many handlers it ran.
      return tabletIO.poll();
    });
  }

  // Connects a tablet and makes the host's link, callbacks recording into `events`, not yet
  // started.
  void connect(platform::InterfaceKind kind = platform::InterfaceKind::Other) {
    // Scripts the interface kind the link will be told for the loopback address.
    linkTypes.setKind(asio::ip::make_address("127.0.0.1"), kind);
    bool accepted = false;
    // The accept handler runs while the loop turns below, and sets `accepted` once `link` exists.
    acceptor.async_accept(
        [this, &accepted](const asio::error_code& error, asio::ip::tcp::socket socket) {
          ASSERT_FALSE(error) << error.message();
          link = link::PeerConnection::make(std::move(socket), network, linkTypes, logs);
          accepted = true;
        });
    auto made = tablet::TabletSim::connect(tabletIO, acceptor.local_endpoint(), {},
                                           [this] { loop.runUntilIdle(); });
    ASSERT_TRUE(made) << made.error();
    tabletSim = std::move(*made);
    // `link` is null until the accept handler has run, so the callbacks below can only be set
    // after this wait.
    ASSERT_TRUE(loop.runUntil([&] { return accepted; }, kRealTimeout));
    // Callbacks are set before `start()`, so the link's first state and messages are recorded.
    link->onMessage = [this](protocol::MessageType type, base::Bytes payload) {
      messages.push_back({type, std::move(payload)});
      // `events` interleaves messages, states and path changes in one list, so tests can check
      // their relative order.
      events.push_back("message " + std::string(protocol::messageTypeName(type)));
      if (answer)
        answer(type, messages.back().payload);
    };
    link->onStateChange = [this](const link::LinkState& state) {
      states.push_back(state.kind);
      events.push_back("state " + std::to_string(static_cast<int>(state.kind)));
    };
    link->onPathChanged = [this](const link::LinkPath& path) {
      paths.push_back(path);
      events.push_back("path");
    };
  }

  void startAndWaitReady() {
    link->start();
    ASSERT_TRUE(loop.runUntil([&] { return !states.empty(); }, kRealTimeout));
    // The first state reported after start must be ready; any other first state fails the test.
    ASSERT_EQ(states.front(), link::LinkState::Kind::ready);
  }

  bool waitCancelled() {
    // Looks only at the latest state, so earlier states before cancellation are allowed.
    return loop.runUntil(
        [&] { return !states.empty() && states.back() == link::LinkState::Kind::cancelled; },
        kRealTimeout);
  }

  bool waitMessages(std::size_t count) {
    // `count` is the total since connecting, not new messages, so pass the running total you
    // expect.
    return loop.runUntil([&] { return messages.size() >= count; }, kRealTimeout);
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& network;
  asio::io_context tabletIO;
  asio::ip::tcp::acceptor acceptor;
  doubles::SimLinkTypes linkTypes;
  doubles::RecordingLogSink logs;
  std::unique_ptr<tablet::TabletSim> tabletSim;
  std::shared_ptr<link::PeerConnection> link;

  struct Message {
    protocol::MessageType type;
    base::Bytes payload;
  };
  std::vector<Message> messages;
  std::vector<link::LinkState::Kind> states;
  std::vector<link::LinkPath> paths;
  std::vector<std::string> events;
  // When set, called for each message after it is recorded, with the stored payload.
  std::function<void(protocol::MessageType, const base::Bytes&)> answer;
};

}  // namespace qel::host::testing
