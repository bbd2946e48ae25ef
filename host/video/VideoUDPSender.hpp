// Carries the encoded video to the active tablet over UDP. It listens on a port the system
// picks; the tablet learns the port in the hello acknowledgement and sends a hello datagram to
// it, and the sender of an accepted hello becomes the video flow. A hello from another port moves
// the flow only once the flow's own port is gone. Each frame is cut into
// datagrams of at most 1119 bytes; a frame of more than 8 datagrams is spread over time (70 µs
// per datagram) so that the burst of a keyframe does not overrun the tablet's socket. The
// datagrams of the last 8 frames are kept, so that fragments the tablet reports lost can be sent
// again byte for byte.
//
// Threads: everything runs on the network queue the sender is made with. expect, send and
// retransmit may be called from any thread; they post their work there and it runs in the order
// of the calls. port() and hasFlow() may be read from any thread and may show the value from
// just before a pending job. The last reference goes on the network queue or after the queue has
// stopped: the socket is closed with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/ip/udp.hpp>

#include "base/Types.hpp"
#include "runtime/SerialQueue.hpp"
#include "video/FrameTimeline.hpp"

namespace qel::host::video {

class VideoUDPSender : public std::enable_shared_from_this<VideoUDPSender> {
 public:
  // The gap between two datagrams of a paced frame (one of more than kUnpacedDatagrams).
  static constexpr base::Duration kPacingStep = std::chrono::microseconds(70);

  // The tablet whose hello may open the flow: its device id, and the address its control link
  // comes from. Hellos from any other address are ignored, so that nobody else on the network
  // can take the video by sending the device's id.
  struct ExpectedTablet {
    std::string deviceID;
    asio::ip::address address;
  };

  // Binds a UDP socket to `local` (port 0: the system picks one; an IPv6 address also takes
  // IPv4) on the io_context of `network`, and starts listening there: port() reads 0 until the
  // network queue has run that. The error says why the socket could not be bound.
  static base::Result<std::shared_ptr<VideoUDPSender>> make(runtime::SerialQueue& network,
                                                            const asio::ip::udp::endpoint& local);
  ~VideoUDPSender();
  VideoUDPSender(const VideoUDPSender&) = delete;
  VideoUDPSender& operator=(const VideoUDPSender&) = delete;

  // Set by the owner before the first hello can arrive; runs on the network queue when a flow
  // is established where there was none.
  std::function<void()> onFlowReady;
  // Set by the owner before the first frame; runs on the network queue once the last datagram of
  // a frame sent with a timeline has been handed to the network, with the timeline's sending
  // filled in.
  std::function<void(const FrameTimeline&)> onFrameSent = [](const FrameTimeline&) {};

  // Any thread. The bound port; 0 until listening.
  std::uint16_t port() const noexcept { return m_port.load(std::memory_order_acquire); }
  // Any thread. Whether frames currently have somewhere to go.
  bool hasFlow() const noexcept { return m_hasFlow.load(std::memory_order_acquire); }

  // Accepts hellos only from `tablet` from now on (from any device and address when none),
  // ends the current flow and starts a new session: frame ids from 0, and nothing of the
  // previous session (kept frames, datagrams still paced) goes out any more.
  void expect(std::optional<ExpectedTablet> tablet);
  // Fragments and transmits one encoded frame. Always true: a frame offered without a flow is
  // dropped on the queue, consumes no frame id and is not kept. A frame too large for 65535
  // fragments is dropped the same way.
  bool send(base::Bytes frame, double pts, bool isKeyframe,
            std::optional<FrameTimeline> timeline = std::nullopt);
  // Sends the listed fragments of a kept frame again, at once and in the given order, on the
  // current flow. Indexes out of range, and frames no longer kept, are ignored.
  void retransmit(std::uint32_t frameID, std::vector<std::uint16_t> indexes);

 private:
  // The tablet end of a flow, and the session (counted by expect) it belongs to. Datagrams
  // paced for a flow that a new hello replaced still go to it, so its frame finishes; once
  // expect has started another session, nothing of the previous one is sent.
  struct Flow {
    asio::ip::udp::endpoint remote;
    std::uint64_t session = 0;
    bool gone = false;  // its port refused what was sent to it
  };
  using Datagrams = std::shared_ptr<const std::vector<base::Bytes>>;
  struct Kept {
    std::uint32_t id = 0;
    Datagrams datagrams;
  };

  VideoUDPSender(runtime::SerialQueue& network, asio::ip::udp::socket socket);

  // Queue only.
  void listen();
  void receiveNext();
  void handleDatagram(std::size_t bytes);
  void doExpect(std::optional<ExpectedTablet> tablet);
  void doSend(const base::Bytes& frame, double pts, bool isKeyframe,
              std::optional<FrameTimeline> timeline);
  void doRetransmit(std::uint32_t frameID, const std::vector<std::uint16_t>& indexes);
  void transmit(const std::shared_ptr<Flow>& flow, const Datagrams& datagrams,
                std::optional<FrameTimeline> timeline);
  void noteSent(std::optional<FrameTimeline> timeline);
  void sendDatagram(const Flow& flow, const base::Bytes& datagram);
  void readRefusals();
  void setFlow(std::shared_ptr<Flow> flow);

  runtime::SerialQueue& m_queue;
  std::atomic<std::uint16_t> m_port{0};
  std::atomic<bool> m_hasFlow{false};

  // Queue only.
  asio::ip::udp::socket m_socket;
  std::vector<std::uint8_t> m_receiveBuffer;
  asio::ip::udp::endpoint m_from;
  std::shared_ptr<Flow> m_flow;
  std::optional<ExpectedTablet> m_expected;
  std::uint64_t m_session = 0;
  std::uint32_t m_frameID = 0;
  std::deque<Kept> m_history;
};

}  // namespace qel::host::video
