// One control link between the host and a tablet: a TCP connection carrying length-prefixed
// messages both ways. It turns the byte stream into whole messages for its owner, writes the
// owner's messages as frames, carries video frames when video travels over the link, and reports
// the connection's state and path. It knows nothing of handshakes or message contents.
//
// Threads: every callback runs on the network queue the link was made with; send and
// sendVideoFrame may be called from any thread, and frames go out whole in the order of the
// calls. The owner holds the link strongly; everything the link leaves pending on the queue or
// the socket holds it weakly and does nothing once it is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <asio/ip/tcp.hpp>

#include "base/Types.hpp"
#include "platform/LinkTypes.hpp"
#include "protocol/Framing.hpp"
#include "protocol/MessageType.hpp"
#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::link {

// The kind of link of the active tablet; the listeners derive it from `isUSBBridge` and the path.
enum class LinkTransport : std::uint8_t { wired, wifi, other };

// The connection's states, as the owner sees them. The link reports ready once started, then
// failed (with the error) when the connection fails, and cancelled once it has ended for any
// reason: after failed, after a bad frame or the end of the stream, or after the owner's cancel.
struct LinkState {
  enum class Kind : std::uint8_t { setup, waiting, preparing, ready, failed, cancelled };
  Kind kind = Kind::setup;
  std::optional<base::PlatformError> error;  // with failed
  bool operator==(const LinkState&) const = default;
};

// Where the connection runs: its endpoints and the kind of interface that carries it.
struct LinkPath {
  asio::ip::tcp::endpoint local;
  asio::ip::tcp::endpoint remote;
  platform::InterfaceKind interfaceKind = platform::InterfaceKind::Other;
  bool operator==(const LinkPath&) const = default;
};

class PeerConnection : public std::enable_shared_from_this<PeerConnection> {
 public:
  // Frames other than keyframes wait while more than this many bytes of earlier video payloads
  // have not been written (the video path's backlog rule).
  static constexpr std::int64_t kVideoBacklogLimit = 2'000'000;
  // A link whose peer does not read: once more than this many bytes wait behind the frame being
  // written, the link is closed. The video backlog rule keeps frames other than keyframes under
  // kVideoBacklogLimit; the rest is room for keyframes and control messages.
  static constexpr std::int64_t kMaxUnsentBytes = kVideoBacklogLimit + 8 * 1024 * 1024;
  // Work handed elsewhere on the link's behalf (postErrand): while this many errands wait, or
  // the payloads they carry reach kMaxErrandBytes, the link reads nothing more.
  static constexpr std::int64_t kMaxErrands = 32;
  static constexpr std::int64_t kMaxErrandBytes = 8 * 1024 * 1024;

  // Takes an accepted, connected socket whose io_context is run by `queue` (the network
  // queue), and applies the link parameters to it. Starts nothing. `log` receives the lines of
  // frames refused before sending; it outlives the link.
  static std::shared_ptr<PeerConnection> make(asio::ip::tcp::socket socket,
                                              runtime::Executor& queue,
                                              platform::LinkTypes& linkTypes,
                                              runtime::LogSink& log);
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  // Set by the owner before start(); called on the queue.
  // One call per complete frame of a known type; the payload is the receiver's to keep. The
  // next frame is read only after it returns.
  std::function<void(protocol::MessageType, base::Bytes)> onMessage = [](protocol::MessageType,
                                                                         base::Bytes) {};
  std::function<void(const LinkState&)> onStateChange;
  // Every path update, and the current path just before ready is reported.
  std::function<void(const LinkPath&)> onPathChanged;
  std::function<void(bool)> onViabilityChanged;
  std::function<void(bool)> onBetterPathAvailable;
  // Decides, from a frame's type and length before any byte of its body is kept, whether the
  // frame is kept (and handed to onMessage), read past unkept, or ends the link. Absent: every
  // frame up to the framing's limit is kept.
  std::function<protocol::FrameReceiver::Admission(protocol::MessageType, std::uint32_t length)>
      admitFrame;
  // Set by the acceptor of USB-forwarded connections right after construction.
  bool isUSBBridge = false;

  // Once. Reports the path and ready, then reads frames until the connection ends.
  void start();

  // Any thread. Writes one frame. A payload too long for the peer's reader (a frame over
  // kMaxFrameLength) is not sent: the peer would end the link on it. It is logged on the wire
  // log instead. After the connection has ended, nothing is written.
  void send(protocol::MessageType type, std::span<const std::uint8_t> payload);

  // The encoder queue (one sending thread). Writes one videoFrame message unless the backlog
  // refuses it: a frame other than a keyframe is refused (false, nothing written) while more
  // than `limit` bytes of earlier video payloads wait for their send to complete; a backlog equal
  // to the limit still passes, and keyframes always go.
  bool sendVideoFrame(bool isKeyframe, std::span<const std::uint8_t> data, double pts,
                      std::int64_t limit);

  // Bytes of video payloads handed to the connection whose send has not completed. Drains back
  // to 0 once every send has completed, whether the bytes went out or the connection ended.
  std::int64_t videoBacklogBytes() const noexcept {
    return m_videoBacklogBytes.load(std::memory_order_acquire);
  }

  // Any thread: the owner's cancel of the connection. Reported as cancelled (once) on the queue;
  // no further message is delivered.
  void cancel();
  // Any thread. False once the link was cancelled or has ended.
  bool isOpen() const noexcept { return !m_closing.load(std::memory_order_acquire); }

  // Any thread. Posts `job` to `executor` on this link's behalf, `bytes` being the size of what it
  // carries. The job runs only if the link is still open by then (the link may be gone: it is
  // held only while the job runs). While kMaxErrands of the link's errands wait, or they carry
  // kMaxErrandBytes, the link reads nothing more: a peer that asks faster than it is served
  // slows its own link, and nothing it asked for outlives the link.
  void postErrand(runtime::Executor& executor, std::size_t bytes, runtime::Task job);

  // Any thread. When the peer last sent anything (any bytes, not only whole frames), or when the
  // link was made if it never did; and whether it ever did.
  base::MonoTime lastHeard() const noexcept;
  bool hasSpoken() const noexcept { return m_spoken.load(std::memory_order_acquire); }

  // Any thread. Bytes the link holds on its peer's behalf: what it kept of a frame not handed
  // over yet, and what its errands carry until they are done.
  std::int64_t heldBytes() const noexcept {
    return m_receiving.load(std::memory_order_acquire) + m_errandBytes.load();
  }

  // Linux reports no better-path changes and no path updates of an open connection, and
  // viability only as the link types facility follows the link's interface: these report one as
  // the system would (on the queue), for the listeners' rules and their tests.
  void reportViability(bool viable);
  void reportBetterPath(bool available);
  void reportPath(const LinkPath& path);

 private:
  struct PendingWrite {
    base::Bytes frame;
    std::int64_t videoBytes = 0;  // drained from the backlog when the write completes
  };

  PeerConnection(asio::ip::tcp::socket socket, runtime::Executor& queue,
                 platform::LinkTypes& linkTypes, runtime::LogSink& log);

  // Queue only.
  void readMore();
  void received(std::size_t count);
  // Hands over the frames of the bytes read and not yet handed over, then reads on; stops while
  // the errands are full.
  void deliver();
  void resume();
  void watchWhilePaused();
  bool errandsFull() const noexcept;
  void errandDone(std::size_t bytes);
  void enqueue(PendingWrite write);
  void writeNext();
  void fail(const asio::error_code& error);
  void end();
  void report(LinkState::Kind kind, std::optional<base::PlatformError> error = {});
  std::optional<LinkPath> currentPath();
  void postToQueue(std::function<void(PeerConnection&)> job);
  void refuseOversize(protocol::MessageType type, std::size_t payloadBytes);

  asio::ip::tcp::socket m_socket;
  runtime::Executor& m_queue;
  platform::LinkTypes& m_linkTypes;
  runtime::Logger m_wire;
  std::atomic<std::int64_t> m_videoBacklogBytes{0};
  std::atomic<bool> m_closing{false};
  std::atomic<bool> m_spoken{false};
  std::atomic<base::MonoTime::rep> m_lastHeard;
  std::atomic<std::int64_t> m_errands{0};
  std::atomic<std::int64_t> m_errandBytes{0};
  std::atomic<std::int64_t> m_receiving{0};  // of m_receiver
  std::atomic<bool> m_readPaused{false};

  // Queue only.
  bool m_started = false;
  bool m_ended = false;
  protocol::FrameReceiver m_receiver;
  std::unique_ptr<std::uint8_t[]> m_readBuffer;
  std::span<const std::uint8_t> m_unread;  // of m_readBuffer: read, not yet handed over
  bool m_watchingWhilePaused = false;
  // Whether the interface the link runs over is still there (not for loopback or cable links).
  base::Subscription m_pathWatch;
  std::deque<PendingWrite> m_writes;
  std::int64_t m_unsentBytes = 0;  // of m_writes
  bool m_writing = false;
};

// The encoded frame of a videoFrame message, header included, in one buffer.
base::Bytes encodeVideoFrameMessage(double pts, bool isKeyframe,
                                    std::span<const std::uint8_t> data);

}  // namespace qel::host::link
