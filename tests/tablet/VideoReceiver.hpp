// The tablet's end of the UDP video for tests: it opens the flow with a hello datagram,
// reassembles the fragments of each frame, asks for missing fragments with nacks and decodes the
// frames in order with libavcodec once a VideoConfig is known. A test can drop chosen fragments
// to force nacks. Never part of the product.
//
// It runs on an io_context the test gives it (polled by a TestLoop, or run by a thread of the
// test). The calls below may come from any thread; what it has received is read under a lock.
// Frames may also come over the control link instead (linkFrame); they are handed on and
// decoded the same way.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "VideoDecoder.hpp"
#include "base/Types.hpp"
#include "protocol/LinkPayloads.hpp"
#include "protocol/SessionRecords.hpp"

namespace qel::tablet {

class VideoReceiver {
 public:
  struct Stats {
    int datagrams = 0;  // fragments read, dropped ones included
    int frames = 0;     // frames reassembled and handed on, in id order
    int keyframes = 0;
    int configs = 0;
    int gaps = 0;                 // frames given up as lost
    int nacksSent = 0;            // nack messages
    int retransmitsReceived = 0;  // fragments that arrived after a nack asked for them
    int decoded = 0;
    int undecodable = 0;  // errors, and frames skipped until a keyframe after a gap
  };
  struct Frame {
    std::uint32_t id = 0;
    double pts = 0;
    bool isKeyframe = false;
    bool afterGap = false;  // frames before it were given up
    host::base::Bytes data;
    // When the frame's last piece was read (steady_clock is CLOCK_MONOTONIC on Linux, the
    // host's own clock for pts).
    std::chrono::steady_clock::time_point arrived{};
  };
  using SendNack = std::function<void(const host::protocol::NackRequest&)>;
  // Answers whether to lose a fragment; asked once per fragment, on its first arrival only, so a
  // retransmission of a dropped fragment gets through.
  using DropRule = std::function<bool(std::uint32_t frameID, std::uint16_t index)>;
  struct Options {
    // Where decoding runs; none: on the receiving io_context. A context of its own keeps a slow
    // decoder from delaying the reading of datagrams (and so their arrival times). It must stop
    // running before the receiver goes.
    asio::io_context* decoding = nullptr;
    // Each frame handed on, in order, on the receiving io_context.
    std::function<void(const Frame&)> onFrame;
    // Each decoded picture, on the decoding context.
    std::function<void(const DecodedFrame&)> onPicture;
  };

  // Binds to `local` (port 0: any) on `io`; the host's video port is `host`. Nacks go out
  // through `sendNack` (the control link), called on the io_context.
  static std::expected<std::unique_ptr<VideoReceiver>, std::string> open(
      asio::io_context& io, const asio::ip::udp::endpoint& local,
      const asio::ip::udp::endpoint& host, std::string deviceID, SendNack sendNack,
      Options options);
  static std::expected<std::unique_ptr<VideoReceiver>, std::string> open(
      asio::io_context& io, const asio::ip::udp::endpoint& local,
      const asio::ip::udp::endpoint& host, std::string deviceID, SendNack sendNack);
  ~VideoReceiver();
  VideoReceiver(const VideoReceiver&) = delete;
  VideoReceiver& operator=(const VideoReceiver&) = delete;

  // Sends the hello datagram and starts a new flow: frame ids from 0, nothing partial kept.
  void hello();
  // Sends any datagram to the host's video port.
  void sendDatagram(host::base::Bytes datagram);
  // The decoder's configuration; frames wait for the first one.
  void setConfig(host::protocol::VideoConfig config);
  void dropFragments(DropRule rule);
  // A frame that came over the control link, read completely at `arrived`; on the receiving
  // io_context. Such frames are numbered from 0 in the order they come.
  void linkFrame(host::protocol::VideoFramePacket packet,
                 std::chrono::steady_clock::time_point arrived);

  Stats stats() const;
  std::vector<Frame> frames() const;
  std::vector<DecodedFrame> decodedFrames() const;
  std::optional<DecodedFrame> lastDecodedFrame() const;
  // The last decoding error, empty when none.
  std::string decodeError() const;

 private:
  struct Partial {
    std::uint16_t count = 0;  // 0 while no fragment of the frame has arrived
    bool isKeyframe = false;
    double pts = 0;
    std::vector<host::base::Bytes> pieces;
    std::vector<bool> have;
    std::vector<bool> nacked;
    std::size_t received = 0;
    std::chrono::steady_clock::time_point arrived{};  // of the latest piece
    std::size_t seenUpTo = 0;                         // one past the highest index that arrived
    bool firstNacked = false;  // index 0 asked for while the count was unknown
    bool complete() const { return count > 0 && received == count; }
  };

  VideoReceiver(asio::io_context& io, asio::ip::udp::socket socket, asio::ip::udp::endpoint host,
                std::string deviceID, SendNack sendNack, Options options);

  // io_context only.
  void receiveNext();
  void handleDatagram(std::span<const std::uint8_t> datagram,
                      std::chrono::steady_clock::time_point arrived);
  void askForMissing();
  void deliverReady();
  void deliver(std::uint32_t id, Partial& partial);
  void handOn(Frame frame);
  // Runs `job` on the decoding context: at once when that is the receiving one.
  void onDecoding(std::function<void()> job);
  // Decoding context only.
  void decodeWaiting();
  void resetFlow();
  bool isBefore(std::uint32_t a, std::uint32_t b) const {
    return static_cast<std::int32_t>(a - b) < 0;
  }

  asio::io_context& m_io;
  asio::ip::udp::socket m_socket;
  asio::ip::udp::endpoint m_host;
  std::string m_deviceID;
  SendNack m_sendNack;
  Options m_options;
  asio::io_context& m_decoding;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  // io_context only.
  std::vector<std::uint8_t> m_buffer;
  asio::ip::udp::endpoint m_from;
  std::uint32_t m_next = 0;  // the next frame to hand on
  std::optional<std::uint32_t> m_newest;
  std::map<std::uint32_t, Partial> m_partials;
  DropRule m_drop;
  bool m_gapBefore = false;        // the next frame handed on follows a gap
  std::uint32_t m_linkFrames = 0;  // frames that came over the control link

  // Decoding context only.
  VideoDecoder m_decoder;
  std::deque<Frame> m_waiting;  // reassembled, waiting for a config
  bool m_needKeyframe = true;   // the decoder has nothing to predict from

  mutable std::mutex m_mutex;  // guards what tests read
  Stats m_stats;
  std::vector<Frame> m_frames;
  std::vector<DecodedFrame> m_decoded;
  std::string m_decodeError;
};

// The nack payload: frame id, count, then the indexes (at most 255).
host::base::Bytes encodeNack(const host::protocol::NackRequest& request);

}  // namespace qel::tablet
