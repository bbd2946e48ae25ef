// The listeners and the handshake as the server wires them, on manual queues of one fake clock,
// with tablets connecting over real loopback sockets: the acceptor's two listeners on ports the
// system chooses, the session's hooks and events recording what they were asked to do, the
// profile library in memory with the tablets it lists, and a real input injector on a recording
// sink for what a tablet leaves held.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "TabletSim.hpp"
#include "doubles/platform/RecordingEventSink.hpp"
#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/platform/SimLinkTypes.hpp"
#include "doubles/platform/SimServiceAdvertiser.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "doubles/world/ServerFakes.hpp"
#include "input/InputInjector.hpp"
#include "input/LayoutService.hpp"
#include "link/ConnectionAcceptor.hpp"
#include "link/OutputRoute.hpp"
#include "link/TcpListener.hpp"
#include "platform/linux/x11/XkbLayouts.hpp"
#include "platform/standin/LocalCloudStore.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "protocol/LoggedDecoding.hpp"
#include "server/ClientSession.hpp"
#include "server/TabletOutbox.hpp"
#include "server/TabletSessionEvents.hpp"
#include "tests/support/RealTimeout.hpp"

namespace qel::host::testing {

using namespace std::chrono_literals;
using tablet::TabletSim;

// The session's events as their names, in the order raised, into the list given. Releasing input
// also resets the injector behind what it queued, as the server does.
class RecordingSessionEvents final : public server::TabletSessionEvents {
 public:
  RecordingSessionEvents(std::vector<std::string>& names, input::InputInjector& injector)
      : m_names(names), m_injector(injector) {}

  void sessionBegan() override { m_names.push_back("sessionBegan"); }
  void sessionEnded() override { m_names.push_back("sessionEnded"); }
  void resetInput() override {
    m_names.push_back("resetInput");
    m_injector.ordered().enqueue(0, [injector = &m_injector] { injector->reset(); });
  }
  void newViewer() override { m_names.push_back("newViewer"); }
  void clientScreenChanged() override { m_names.push_back("clientScreenChanged"); }

 private:
  std::vector<std::string>& m_names;
  input::InputInjector& m_injector;
};

class SessionFixture : public ::testing::Test {
 protected:
  // The host listens and the tablets connect on `host` (loopback unless a test has a network of
  // its own).
  explicit SessionFixture(asio::ip::address host = asio::ip::make_address("127.0.0.1"))
      : hostAddress(host) {
    loop.addPoller([this] {
      tabletIO.restart();
      return tabletIO.poll();
    });
    linux_x11::XkbLayouts xkb;
    if (const auto info = xkb.find("xkb:us"))
      layouts.addLayout(*info, xkb.translate("xkb:us"));
    layouts.setCurrent("xkb:us");
    layouts.setCurrentAsciiCapable("xkb:us");
    layout.start();
  }

  void SetUp() override {
    link::ConnectionAcceptor::Config config;
    config.cablePort = 0;
    acceptor = link::ConnectionAcceptor::make(*acceptorMain, network, *acceptorLinkTypes, listeners,
                                              advertiser, logs, config);
    session = std::make_unique<server::ClientSession>(main, *acceptor, outbox, sessionEvents,
                                                      profiles, cloud, random, logs, "Test Host");
    auto& h = acceptor->handlers;
    // The active link and its handshake, published as the server publishes them.
    h.slotsChanged = [this] {
      route.update([this](link::OutputRoute& value) {
        value.peer = acceptor->peer();
        value.handshakeDone = acceptor->handshakeDone();
      });
    };
    // The dispatch: a hello of the active link is handled on the main thread with the active
    // link; everything else would go to the input fast path.
    h.activeMessage = [this](protocol::MessageType type, base::Bytes payload) {
      if (type != protocol::MessageType::hello) {
        fastPath.push_back(type);
        return;
      }
      main.post([this, payload = std::move(payload)] {
        auto hello = protocol::decodePayload<protocol::Hello>(protocol::wireLogger(logs), payload);
        if (hello && acceptor->peer())
          session->handleHello(acceptor->peer(), *hello);
      });
    };
    h.candidateHello = [this](const std::shared_ptr<link::PeerConnection>& link,
                              const protocol::Hello& hello) { session->handleHello(link, hello); };
    h.activeClosed = [this] { session->disconnectClient(); };
    h.toldCode = [this](const std::shared_ptr<link::PeerConnection>& link) {
      return session->toldCode(link);
    };
    h.advertisingChanged = [this](bool advertising) { isAdvertising = advertising; };
    h.listenerFailed = [this](const std::string& text) { lastError = text; };
    h.transportChanged = [this](link::LinkTransport transport) { linkTransport = transport; };

    auto& k = session->hooks;
    k.serverState = [this] {
      protocol::ServerState state;
      state.notice = "state " + std::to_string(++statesBuilt);
      return state;
    };
    k.requirePairingCode = [this] { return requirePairingCode; };
    k.expectVideo = [this](const std::string& deviceID, const asio::ip::address& from) {
      events.push_back("expectVideo " + deviceID + " " + from.to_string());
      return udpPort;
    };
    k.endVideo = [this] { events.push_back("endVideo"); };
    k.clearPendingNotices = [this] { events.push_back("clearPendingNotices"); };
    k.sendLayoutInfo = [this] {
      events.push_back("sendLayoutInfo");
      const std::string text = R"js({"id":"xkb:us","labels":{},"name":"English (US)"})js";
      acceptor->peer()->send(
          protocol::MessageType::layoutInfo,
          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    k.clearLinkTransport = [this] { linkTransport.reset(); };
  }

  void startListening() {
    ASSERT_TRUE(acceptor->startAdvertising("Test Host"));
    ASSERT_TRUE(acceptor->startUSBListener());
    loop.runUntilIdle();
  }

  std::size_t acceptedCount() const {
    std::size_t count = 0;
    for (const auto& record : logs.records())
      count += record.message.starts_with("accept: ") ? 1u : 0u;
    return count;
  }

  // Connects a tablet to the advertised port (or the cable port), from `from` when given (another
  // loopback address stands for another machine), and waits until the host has slotted and
  // started its link.
  std::unique_ptr<TabletSim> connect(std::string name, std::string deviceID,
                                     std::vector<std::string> capabilities = {},
                                     bool viaCable = false, std::optional<std::string> from = {}) {
    TabletSim::Options options;
    options.deviceName = std::move(name);
    options.deviceID = std::move(deviceID);
    options.capabilities = std::move(capabilities);
    if (from)
      options.localAddress = asio::ip::make_address(*from);
    const auto before = acceptedCount();
    const std::uint16_t port = viaCable ? acceptor->usbPort() : acceptor->advertisedPort();
    auto made = TabletSim::connect(tabletIO, asio::ip::tcp::endpoint(hostAddress, port), options,
                                   [this] { loop.runUntilIdle(); });
    EXPECT_TRUE(made) << (made ? "" : made.error());
    if (!made)
      return nullptr;
    EXPECT_TRUE(loop.runUntil([&] { return acceptedCount() > before; }, kRealTimeout));
    loop.runUntilIdle();
    return std::move(*made);
  }

  static std::size_t countOf(const TabletSim& tablet, protocol::MessageType type) {
    const auto received = tablet.received();
    return static_cast<std::size_t>(std::count_if(
        received.begin(), received.end(), [type](const auto& r) { return r.type == type; }));
  }

  // Sends a hello and waits for its answer; the answer is returned.
  protocol::HelloAck helloAndAnswer(TabletSim& tablet, std::int64_t version = 1,
                                    std::optional<std::string> token = {},
                                    bool forceTakeover = false) {
    const auto before = countOf(tablet, protocol::MessageType::helloAck);
    tablet.hello(version, std::move(token), forceTakeover);
    EXPECT_TRUE(tablet.waitUntil(
        [&] { return countOf(tablet, protocol::MessageType::helloAck) > before; }, kRealTimeout));
    loop.runUntilIdle();
    return lastAck(tablet);
  }

  static protocol::HelloAck lastAck(const TabletSim& tablet) {
    const auto received = tablet.received();
    for (auto message = received.rbegin(); message != received.rend(); ++message) {
      if (message->type == protocol::MessageType::helloAck)
        return protocol::decodeRecord<protocol::HelloAck>(message->payload)
            .value_or(protocol::HelloAck{});
    }
    return protocol::HelloAck{};
  }

  std::vector<std::string> sessionLog() const {
    std::vector<std::string> out;
    for (const auto& record : logs.records()) {
      if (record.subsystem == "com.vosk.qelhost" && record.category == "session")
        out.push_back(record.message);
    }
    return out;
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& network = loop.makeQueue("qelhost.network");
  runtime::SerialQueue& inject = loop.makeQueue("qelhost.inject");
  asio::io_context tabletIO;
  doubles::RecordingLogSink logs;
  doubles::SimLinkTypes linkTypes;
  // What the acceptor's links ask about their interfaces: the scripted ones unless a test sets
  // others before SetUp.
  platform::LinkTypes* acceptorLinkTypes = &linkTypes;
  // Where the acceptor runs its main-thread work: `main` unless a test sets another before SetUp.
  runtime::Executor* acceptorMain = &main;
  asio::ip::address hostAddress;
  link::TcpListeners listeners{hostAddress};
  doubles::SimServiceAdvertiser advertiser;
  standin::LocalCloudStore kvs{main};
  standin::MemoryDefaults defaults;
  settings::CloudStore cloud{kvs, defaults, runtime::Logger(logs, "com.vosk.qelhost", "settings")};
  server::SecureRandomSource random;
  doubles::FakeProfileLibrary profiles;
  doubles::SimKeyboardLayouts layouts;
  input::LayoutService layout{layouts, logs};
  doubles::RecordingEventSink sink{loop.clock()};
  input::InputInjector injector{layout, inject, sink};

  std::vector<std::string> events;
  RecordingSessionEvents sessionEvents{events, injector};
  std::shared_ptr<link::ConnectionAcceptor> acceptor;
  link::SharedOutputRoute route;
  server::TabletOutbox outbox{route};
  std::unique_ptr<server::ClientSession> session;

  bool requirePairingCode = false;
  std::uint16_t udpPort = 50123;
  int statesBuilt = 0;
  std::optional<bool> isAdvertising;
  std::optional<std::string> lastError;
  std::optional<link::LinkTransport> linkTransport;
  std::vector<protocol::MessageType> fastPath;
};

}  // namespace qel::host::testing
