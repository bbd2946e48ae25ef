/*
 * Runs the test tablet's control link over one TCP socket. connect opens the socket and posts the
 * first read. readMore splits incoming bytes into frames with the host's FrameReceiver and files
 * each one under m_mutex. queueWrite and writeNext send queued byte runs one at a time, in the
 * order they were queued. The test thread reads the recorded messages and blocks in waitUntil,
 * either by pumping the io loop or by sleeping on m_changed, which is woken through a change
 * counter. Each asio handler here holds a weak pointer to m_alive, which the destructor resets, so
 * a handler that runs after the tablet is gone returns at once.
 */
#include "TabletSim.hpp"

#include <algorithm>
#include <iterator>

#include <qel/constants.hpp>

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "PeerConnect.hpp"

namespace qel::tablet {

namespace {
// Size of the one read buffer. A frame longer than this spans several reads, and m_receiver keeps
// the unfinished part between them.
constexpr std::size_t kReadChunk = 64 * 1024;
}

// The callback binds the fresh socket to localAddress with port 0, so the system picks a free port
// on that address before connecting.
std::expected<std::unique_ptr<TabletSim>, std::string> TabletSim::connect(
    asio::io_context& io, const asio::ip::tcp::endpoint& host, Options options, Pump pump) {
  asio::ip::tcp::socket socket(io);
  const auto error =
      connectToPeer(socket, host, [&](asio::ip::tcp::socket& fresh, asio::error_code& failed) {
        if (options.localAddress)
          fresh.bind({*options.localAddress, 0}, failed);
      });
  if (error)
    return std::unexpected("cannot connect to " + host.address().to_string() + ":" +
                           std::to_string(host.port()) + ": " + error.message());
  // Turns off Nagle batching so that small frames such as pencil packets leave at once. If the
  // option cannot be set, the error is ignored.
  asio::error_code noDelay;
  socket.set_option(asio::ip::tcp::no_delay(true), noDelay);
  // The constructor is private, so std::make_unique cannot call it.
  std::unique_ptr<TabletSim> tablet(
      new TabletSim(io, std::move(socket), std::move(options), std::move(pump)));
  // The first read is posted so that it starts on whichever thread runs io. raw is used only after
  // the weak pointer shows the tablet still exists.
  asio::post(io, [alive = std::weak_ptr<bool>(tablet->m_alive), raw = tablet.get()] {
    if (alive.lock())
      raw->readMore();
  });
  return tablet;
}

TabletSim::TabletSim(asio::io_context& io, asio::ip::tcp::socket socket, Options options, Pump pump)
    : m_io(io),
      m_socket(std::move(socket)),
      m_options(std::move(options)),
      m_pump(std::move(pump)),
      m_readBuffer(std::make_unique<std::uint8_t[]>(kReadChunk)) {}

// Resetting m_alive first makes every pending handler's lock() fail. Closing the socket then
// cancels outstanding operations, and their handlers return at once when they run.
TabletSim::~TabletSim() {
  m_alive.reset();
  asio::error_code ignored;
  m_socket.close(ignored);
}

// Only one read is outstanding at a time. The next one is started at the end of the handler, and
// only when this read neither failed nor hit a bad length.
void TabletSim::readMore() {
  m_socket.async_read_some(
      asio::buffer(m_readBuffer.get(), kReadChunk),
      [alive = std::weak_ptr<bool>(m_alive), this](const asio::error_code& error,
                                                   std::size_t count) {
        if (!alive.lock())
          return;
        // End of stream also arrives here as an error. m_endedMidFrame records whether the
        // receiver still held part of a frame. m_changes is bumped so that waiters wake and see
        // the close.
        if (error) {
          std::lock_guard lock(m_mutex);
          m_closed = true;
          m_endedMidFrame = !m_receiver.atFrameBoundary();
          ++m_changes;
          m_changed.notify_all();
          return;
        }
        // One timestamp per read, so every frame completed by this chunk gets the time its last
        // byte arrived.
        const auto arrived = std::chrono::steady_clock::now();
        std::span<const std::uint8_t> bytes(m_readBuffer.get(), count);
        // consume reports how many bytes it took. For example, a chunk holding two whole frames
        // and half of a third delivers two frames and leaves the half pending in m_receiver.
        while (!bytes.empty()) {
          const auto step = m_receiver.consume(bytes);
          bytes = bytes.subspan(step.consumed);
          if (step.status == host::protocol::FrameReceiver::Status::Delivered) {
            host::protocol::Frame frame = m_receiver.takeFrame();
            // Once m_linkVideo is set, videoFrame messages go to the receiver and are never
            // recorded, even if they fail to decode. The pointer is read under the lock, but
            // linkFrame runs outside it.
            if (frame.type == MessageType::videoFrame) {
              VideoReceiver* linkVideo = nullptr;
              {
                std::lock_guard lock(m_mutex);
                if (m_linkVideo)
                  linkVideo = m_udpVideo.get();
              }
              if (linkVideo) {
                if (auto packet = host::protocol::VideoFramePacket::decode(frame.payload))
                  linkVideo->linkFrame(std::move(*packet), arrived);
                continue;
              }
            }
            std::lock_guard lock(m_mutex);
            // A videoConfig updates a running receiver and is still recorded, so that
            // makeVideoReceiver can find the latest one later.
            if (frame.type == MessageType::videoConfig && m_udpVideo) {
              if (auto config =
                      host::protocol::decodeRecord<host::protocol::VideoConfig>(frame.payload))
                m_udpVideo->setConfig(std::move(*config));
            }
            m_received.push_back(Received{frame.type, std::move(frame.payload), arrived});
            ++m_changes;
            m_changed.notify_all();
          } else if (step.status == host::protocol::FrameReceiver::Status::BadLength) {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            ++m_changes;
            m_changed.notify_all();
            asio::error_code ignored;
            m_socket.close(ignored);
            return;
          }
        }
        readMore();
      });
}

// m_unsent is raised on the caller's thread before posting, so a waitForSent called right after a
// send already sees the write as pending. m_writes and m_writing are touched only on the io
// thread.
void TabletSim::queueWrite(Bytes bytes, bool closeAfter) {
  {
    std::lock_guard lock(m_mutex);
    ++m_unsent;
  }
  asio::post(m_io, [alive = std::weak_ptr<bool>(m_alive), this, bytes = std::move(bytes),
                    closeAfter]() mutable {
    if (!alive.lock())
      return;
    m_writes.emplace_back(std::move(bytes), closeAfter);
    // Only starts the writer when none is running. This keeps a single async_write in flight, so
    // writes keep their order and their bytes never interleave.
    if (!m_writing)
      writeNext();
  });
}

void TabletSim::writeNext() {
  if (m_writes.empty()) {
    m_writing = false;
    return;
  }
  m_writing = true;
  // The buffer points into the front element. Pushing to the back of a deque does not move
  // existing elements, so later queueWrite calls leave it valid.
  asio::async_write(
      m_socket, asio::buffer(m_writes.front().first),
      [alive = std::weak_ptr<bool>(m_alive), this](const asio::error_code&, std::size_t) {
        if (!alive.lock())
          return;
        // After a closing write, later writes on the closed socket still complete, are popped and
        // lower m_unsent, so waitForSent can finish.
        const bool closeAfter = m_writes.front().second;
        m_writes.pop_front();
        {
          std::lock_guard lock(m_mutex);
          --m_unsent;
          ++m_changes;
          m_changed.notify_all();
        }
        if (closeAfter) {
          asio::error_code ignored;
          m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
          m_socket.close(ignored);
        }
        writeNext();
      });
}

// Frames the payload with the host's encoder and queues the whole frame as one write.
void TabletSim::send(host::protocol::MessageType type, std::span<const std::uint8_t> payload) {
  queueWrite(*host::protocol::encodeFrame(type, payload), false);
}

void TabletSim::sendRaw(std::span<const std::uint8_t> bytes) {
  queueWrite(Bytes(bytes.begin(), bytes.end()), false);
}

// When the encoder yields nothing, nothing is queued and m_unsent is unchanged.
void TabletSim::sendRecord(host::protocol::MessageType type, const std::optional<Bytes>& payload) {
  if (payload)
    send(type, *payload);
}

void TabletSim::hello(std::int64_t protocolVersion, std::optional<std::string> pairingToken,
                      bool forceTakeover) {
  host::protocol::Hello message;
  message.protocolVersion = protocolVersion;
  message.deviceName = m_options.deviceName;
  message.deviceID = m_options.deviceID;
  message.pairingToken = std::move(pairingToken);
  // Without screenPoints, the Hello size fields keep their defaults.
  if (m_options.screenPoints) {
    message.screenPointsWide = m_options.screenPoints->width;
    message.screenPointsHigh = m_options.screenPoints->height;
  }
  message.forceTakeover = forceTakeover;
  message.clientCapabilities = m_options.capabilities;
  sendRecord(MessageType::hello, host::protocol::encodeRecord(message));
}

void TabletSim::selectDisplay(const host::protocol::SelectDisplayMessage& message) {
  sendRecord(MessageType::selectDisplay, host::protocol::encodeRecord(message));
}
void TabletSim::selectSource(const host::protocol::SelectSourceMessage& message) {
  sendRecord(MessageType::selectSource, host::protocol::encodeRecord(message));
}
void TabletSim::clientSettings(const host::protocol::ClientSettings& settings) {
  sendRecord(MessageType::clientSettings, host::protocol::encodeRecord(settings));
}
void TabletSim::screenInfo(host::base::SizeD points) {
  sendRecord(
      MessageType::screenInfo,
      host::protocol::encodeRecord(host::protocol::ScreenInfoMessage{points.width, points.height}));
}
void TabletSim::fitToScreen(bool enabled) {
  sendRecord(MessageType::fitToScreen,
             host::protocol::encodeRecord(host::protocol::FitToScreenMessage{enabled}));
}
void TabletSim::activateApp(const std::string& bundleID) {
  sendRecord(MessageType::activateApp,
             host::protocol::encodeRecord(host::protocol::ActivateAppMessage{bundleID}));
}
void TabletSim::requestSources() {
  send(MessageType::requestSources, {});
}
void TabletSim::requestKeyframe() {
  send(MessageType::requestKeyframe, {});
}
void TabletSim::requestTCPVideo() {
  send(MessageType::requestTCPVideo, {});
}
void TabletSim::requestWake() {
  send(MessageType::requestWake, {});
}
void TabletSim::ping(std::span<const std::uint8_t> payload) {
  send(MessageType::ping, payload);
}
void TabletSim::goodbye() {
  send(MessageType::goodbye, {});
}

void TabletSim::pencil(std::span<const qel::pencil::PencilSample> samples) {
  // The cancel phase is the only thing that depends on the host's penV2; without it the encoder
  // refuses a cancel, which a caller then sees as nothing sent.
  bool penV2 = false;
  // The host's capabilities come from the first helloAck received. Before one arrives, penV2 stays
  // false.
  if (auto ack = helloAck()) {
    const auto& names = ack->state.capabilities;
    penV2 =
        std::find(names.begin(), names.end(), qel::constants::capability_pen_v2()) != names.end();
  }
  if (auto packet = qel::pencil::encode_pencil_packet(samples, penV2))
    send(MessageType::pencil, *packet);
}

// Returns a copy made under the lock, so the caller can inspect it while the io thread keeps
// appending.
std::vector<TabletSim::Received> TabletSim::received() const {
  std::lock_guard lock(m_mutex);
  return m_received;
}

// Returns the earliest helloAck that decodes. Messages that fail to decode are skipped.
std::optional<host::protocol::HelloAck> TabletSim::helloAck() const {
  std::lock_guard lock(m_mutex);
  for (const auto& message : m_received) {
    if (message.type == MessageType::helloAck) {
      if (auto ack = host::protocol::decodeRecord<host::protocol::HelloAck>(message.payload))
        return std::move(*ack);
    }
  }
  return std::nullopt;
}

// Scans backwards, so the newest serverState that decodes wins.
std::optional<host::protocol::ServerState> TabletSim::lastServerState() const {
  std::lock_guard lock(m_mutex);
  for (auto it = m_received.rbegin(); it != m_received.rend(); ++it) {
    if (it->type == MessageType::serverState) {
      if (auto state = host::protocol::decodeRecord<host::protocol::ServerState>(it->payload))
        return std::move(*state);
    }
  }
  return std::nullopt;
}

bool TabletSim::closed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

bool TabletSim::endedMidFrame() const {
  std::lock_guard lock(m_mutex);
  return m_endedMidFrame;
}

bool TabletSim::waitUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds realTimeout) {
  const auto giveUp = std::chrono::steady_clock::now() + realTimeout;
  // Pump mode: runs the shared loop, then checks done, then checks the deadline. A condition met
  // on the last pump still counts as true.
  if (m_pump) {
    for (;;) {
      m_pump();
      if (done())
        return true;
      if (std::chrono::steady_clock::now() >= giveUp)
        return false;
      std::this_thread::yield();
    }
  }
  // A change counter closes the gap between checking `done` (which takes the lock itself) and
  // starting to wait: a change in between makes the wait return at once.
  std::unique_lock lock(m_mutex);
  for (;;) {
    const std::uint64_t seen = m_changes;
    lock.unlock();
    const bool ready = done();
    lock.lock();
    if (ready)
      return true;
    // On a timeout with no change, done gets one last check, because a change can land just as the
    // wait ends.
    if (!m_changed.wait_until(lock, giveUp, [&] { return m_changes != seen; })) {
      lock.unlock();
      return done();
    }
  }
}

// Searches all of m_received, so earlier arrivals count. match runs while m_mutex is held, so it
// must not call methods that lock it, such as received() or helloAck(), because std::mutex cannot
// be locked twice.
bool TabletSim::waitFor(host::protocol::MessageType type,
                        const std::function<bool(const Received&)>& match,
                        std::chrono::milliseconds realTimeout) {
  return waitUntil(
      [&] {
        std::lock_guard lock(m_mutex);
        for (const auto& message : m_received) {
          if (message.type == type && (!match || match(message)))
            return true;
        }
        return false;
      },
      realTimeout);
}

bool TabletSim::waitForSent(std::chrono::milliseconds realTimeout) {
  return waitUntil(
      [&] {
        std::lock_guard lock(m_mutex);
        return m_unsent == 0;
      },
      realTimeout);
}

// Linger on with a zero timeout makes close send RST and discard unsent data. The close is posted
// because the socket is only used on the io thread.
void TabletSim::closeAbruptly() {
  asio::post(m_io, [alive = std::weak_ptr<bool>(m_alive), this] {
    if (!alive.lock())
      return;
    asio::error_code ignored;
    m_socket.set_option(asio::socket_base::linger(true, 0), ignored);
    m_socket.close(ignored);
  });
}

// For example, bytes = 3 sends only the first three bytes of the encoded frame. A count past the
// frame's size sends the whole frame. The socket closes after that write.
void TabletSim::closeMidFrame(host::protocol::MessageType type,
                              std::span<const std::uint8_t> payload, std::size_t bytes) {
  Bytes frame = *host::protocol::encodeFrame(type, payload);
  frame.resize(std::min(bytes, frame.size()));
  queueWrite(std::move(frame), true);
}

// The empty write with closeAfter runs after everything queued before it, and then shuts the
// socket down.
void TabletSim::close() {
  queueWrite({}, true);
}

std::expected<void, std::string> TabletSim::startUdpVideo(std::uint16_t port) {
  if (auto made = makeVideoReceiver(port); !made)
    return made;
  // The hello datagram is sent only once the receiver exists.
  m_udpVideo->hello();
  return {};
}

std::expected<void, std::string> TabletSim::startTcpVideo() {
  // Port 0: video comes over the control link, so no UDP peer port is needed.
  if (auto made = makeVideoReceiver(0); !made)
    return made;
  // On the io thread, between two reads: no frame is handed on twice or out of order.
  asio::post(m_io, [alive = std::weak_ptr<bool>(m_alive), this] {
    if (!alive.lock())
      return;
    std::vector<Received> earlier;
    {
      std::lock_guard lock(m_mutex);
      m_linkVideo = true;
      // stable_partition keeps the other messages in their order at the front and moves the
      // videoFrames, still in arrival order, to the back. They are then replayed with their
      // original arrival times.
      auto frames = std::stable_partition(m_received.begin(), m_received.end(), [](const auto& m) {
        return m.type != MessageType::videoFrame;
      });
      earlier.assign(std::make_move_iterator(frames), std::make_move_iterator(m_received.end()));
      m_received.erase(frames, m_received.end());
    }
    for (auto& message : earlier)
      if (auto packet = host::protocol::VideoFramePacket::decode(message.payload))
        m_udpVideo->linkFrame(std::move(*packet), message.arrived);
  });
  return {};
}

// If local_endpoint fails, remote_endpoint is skipped and the first error is kept. The UDP socket
// binds the control link's local address on a free port.
std::expected<void, std::string> TabletSim::makeVideoReceiver(std::uint16_t port) {
  asio::error_code error;
  const auto local = m_socket.local_endpoint(error);
  const auto remote = error ? asio::ip::tcp::endpoint{} : m_socket.remote_endpoint(error);
  if (error)
    return std::unexpected("the control link has no endpoints: " + error.message());
  auto made = VideoReceiver::open(
      m_io, asio::ip::udp::endpoint(local.address(), 0),
      asio::ip::udp::endpoint(remote.address(), port), m_options.deviceID,
      [this](const host::protocol::NackRequest& request) {
        send(MessageType::nack, encodeNack(request));
      },
      m_options.video);
  if (!made)
    return std::unexpected(made.error());
  {
    // The check runs after opening. A second start returns an error, and its newly opened receiver
    // is destroyed when made goes out of scope.
    std::lock_guard lock(m_mutex);
    if (m_udpVideo)
      return std::unexpected(std::string("video is already started"));
    m_udpVideo = std::move(*made);
    // Only the newest videoConfig is tried. If it fails to decode, the loop still stops there.
    for (auto it = m_received.rbegin(); it != m_received.rend(); ++it) {
      if (it->type != MessageType::videoConfig)
        continue;
      if (auto config = host::protocol::decodeRecord<host::protocol::VideoConfig>(it->payload))
        m_udpVideo->setConfig(std::move(*config));
      break;
    }
  }
  return {};
}

// The receiver is set once and owned by the tablet, so the pointer stays valid until the tablet is
// destroyed.
VideoReceiver* TabletSim::udpVideo() const {
  std::lock_guard lock(m_mutex);
  return m_udpVideo.get();
}

}  // namespace qel::tablet
