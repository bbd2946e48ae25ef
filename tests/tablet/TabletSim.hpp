// A tablet for tests: it connects to the host's control port, speaks the control protocol with
// the host's own framing and records, and lets a test send any message or raw bytes and wait for
// what comes back without sleeping. Never part of the product.
//
// It runs on an io_context the test gives it: either one a TestLoop polls (pass the loop's
// runUntilIdle as `pump`, and waits drive the loop), or one that a thread of the test runs (no
// pump; waits block on a condition). Sending is safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <qel/pencil.hpp>

#include "VideoReceiver.hpp"
#include "base/Types.hpp"
#include "protocol/ControlRecords.hpp"
#include "protocol/Framing.hpp"
#include "protocol/MessageType.hpp"
#include "protocol/SessionRecords.hpp"

namespace qel::tablet {

using host::base::Bytes;
using host::protocol::MessageType;

class TabletSim {
 public:
  struct Options {
    std::string deviceName = "Sim Tablet";
    std::string deviceID = "SIM-TABLET-1";
    std::vector<std::string> capabilities;
    std::optional<host::base::SizeD> screenPoints;
    bool useUdpVideo = true;
    // The address it connects from (any loopback address is this machine); the system's choice
    // when none.
    std::optional<asio::ip::address> localAddress;
    // For the video receiver that startUdpVideo or startTcpVideo makes.
    VideoReceiver::Options video;
  };
  struct Received {
    MessageType type{};
    Bytes payload;
    std::chrono::steady_clock::time_point arrived{};  // when its last byte was read
  };
  // Runs whatever is ready on the loop that drives both ends (TestLoop::runUntilIdle).
  using Pump = std::function<void()>;

  // Connects (blocking) and starts reading. The error text says why it could not connect.
  static std::expected<std::unique_ptr<TabletSim>, std::string> connect(
      asio::io_context& io, const asio::ip::tcp::endpoint& host, Options options, Pump pump = {});
  ~TabletSim();
  TabletSim(const TabletSim&) = delete;
  TabletSim& operator=(const TabletSim&) = delete;

  // Control messages, framed as a tablet frames them.
  void hello(std::int64_t protocolVersion = host::protocol::kProtocolVersion,
             std::optional<std::string> pairingToken = {}, bool forceTakeover = false);
  void send(MessageType type, std::span<const std::uint8_t> payload);
  // Bytes exactly as given: bad lengths, unknown types, frames in pieces. Each call is one
  // write.
  void sendRaw(std::span<const std::uint8_t> bytes);
  void selectDisplay(const host::protocol::SelectDisplayMessage& message);
  void selectSource(const host::protocol::SelectSourceMessage& message);
  void clientSettings(const host::protocol::ClientSettings& settings);
  void screenInfo(host::base::SizeD points);
  void fitToScreen(bool enabled);
  void activateApp(const std::string& bundleID);
  void requestSources();
  void requestKeyframe();
  void requestTCPVideo();
  void requestWake();
  void ping(std::span<const std::uint8_t> payload);
  void goodbye();
  // One pencil packet (at most 255 samples), encoded as the core encodes it.
  void pencil(std::span<const qel::pencil::PencilSample> samples);

  // What came back, in order, every message kept raw.
  std::vector<Received> received() const;
  std::optional<host::protocol::HelloAck> helloAck() const;
  std::optional<host::protocol::ServerState> lastServerState() const;
  // True once the host ended the connection (end of stream or an error).
  bool closed() const;
  // Bytes of a frame the host started but did not finish before closing; 0 between frames.
  bool endedMidFrame() const;

  // Waits until a message of `type` that `match` accepts (any, when empty) has arrived, also one
  // that arrived before the call; false after `realTimeout`.
  bool waitFor(MessageType type, const std::function<bool(const Received&)>& match,
               std::chrono::milliseconds realTimeout);
  // Waits until `done` holds over what has arrived; false after `realTimeout`.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout);
  // Waits until everything queued for sending has been written to the socket.
  bool waitForSent(std::chrono::milliseconds realTimeout);

  // Video over UDP: opens the tablet's video socket on the control link's local address, sends
  // the hello datagram to the host's `port` (the hello acknowledgement's videoUDPPort) and
  // reassembles and decodes what arrives; nacks go out on the control link, and videoConfig
  // messages configure the decoder. The error says why the socket could not be opened.
  std::expected<void, std::string> startUdpVideo(std::uint16_t port);
  // Video over the control link: videoFrame messages go to a video receiver (which decodes them
  // as it decodes UDP video) instead of being kept in received(), those that came before
  // included. Asking the host for it (requestTCPVideo) is the caller's business. Either this or
  // startUdpVideo, once. Either way the receiver starts from the last videoConfig that came
  // before it: the host sends one only when the parameter sets change, possibly before the
  // tablet has opened its video.
  std::expected<void, std::string> startTcpVideo();
  // The receiver once startUdpVideo or startTcpVideo has made it (stats, frames, pictures, drop
  // rules); null before.
  VideoReceiver* udpVideo() const;

  // Resets the connection at once (RST): nothing queued is sent.
  void closeAbruptly();
  // Sends the first `bytes` bytes of a frame of `type` announcing `payload`, then closes.
  void closeMidFrame(MessageType type, std::span<const std::uint8_t> payload, std::size_t bytes);
  // Closes after what is queued has been sent.
  void close();

 private:
  TabletSim(asio::io_context& io, asio::ip::tcp::socket socket, Options options, Pump pump);

  void readMore();
  void queueWrite(Bytes bytes, bool closeAfter);
  void writeNext();
  void sendRecord(MessageType type, const std::optional<Bytes>& payload);
  std::expected<void, std::string> makeVideoReceiver(std::uint16_t port);

  asio::io_context& m_io;
  asio::ip::tcp::socket m_socket;
  Options m_options;
  Pump m_pump;

  // io thread only
  host::protocol::FrameReceiver m_receiver;
  std::unique_ptr<std::uint8_t[]> m_readBuffer;
  std::deque<std::pair<Bytes, bool>> m_writes;  // bytes, close after them
  bool m_writing = false;

  mutable std::mutex m_mutex;  // guards what the test reads
  std::condition_variable m_changed;
  std::uint64_t m_changes = 0;  // counts every change a waiter may be waiting for
  std::vector<Received> m_received;
  bool m_closed = false;
  bool m_endedMidFrame = false;
  std::size_t m_unsent = 0;                   // writes queued or in flight
  std::unique_ptr<VideoReceiver> m_udpVideo;  // set once, under m_mutex
  bool m_linkVideo = false;                   // under m_mutex: videoFrame messages go to it
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qel::tablet
