#include "link/PeerConnection.hpp"

#include <sys/socket.h>

#include <cstring>
#include <utility>

#include <asio/error.hpp>
#include <asio/write.hpp>

#include "link/LinkParameters.hpp"
#include "protocol/LinkPayloads.hpp"
#include "protocol/LoggedDecoding.hpp"

namespace qel::host::link {

namespace {

// One read takes what the socket has, up to this much; a frame larger than this is collected
// from several reads.
constexpr std::size_t kReadChunk = 64 * 1024;

base::PlatformError platformError(const asio::error_code& error) {
  return base::PlatformError{error.category().name(), error.value(), error.message()};
}

}  // namespace

base::Bytes encodeVideoFrameMessage(double pts, bool isKeyframe,
                                    std::span<const std::uint8_t> data) {
  const std::size_t payloadBytes = protocol::VideoFramePacket::kHeaderBytes + data.size();
  const auto length = static_cast<std::uint32_t>(payloadBytes + 1);
  base::Bytes frame(protocol::kFrameHeaderBytes + payloadBytes);
  frame[0] = static_cast<std::uint8_t>(length >> 24);
  frame[1] = static_cast<std::uint8_t>(length >> 16);
  frame[2] = static_cast<std::uint8_t>(length >> 8);
  frame[3] = static_cast<std::uint8_t>(length);
  frame[4] = protocol::wireByte(protocol::MessageType::videoFrame);
  const auto bits = std::bit_cast<std::uint64_t>(pts);
  for (std::size_t i = 0; i < 8; ++i)
    frame[protocol::kFrameHeaderBytes + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  frame[protocol::kFrameHeaderBytes + 8] = isKeyframe ? 1 : 0;
  if (!data.empty())
    std::memcpy(
        frame.data() + protocol::kFrameHeaderBytes + protocol::VideoFramePacket::kHeaderBytes,
        data.data(), data.size());
  return frame;
}

std::shared_ptr<PeerConnection> PeerConnection::make(asio::ip::tcp::socket socket,
                                                     runtime::Executor& queue,
                                                     platform::LinkTypes& linkTypes,
                                                     runtime::LogSink& log) {
  return std::shared_ptr<PeerConnection>(
      new PeerConnection(std::move(socket), queue, linkTypes, log));
}

PeerConnection::PeerConnection(asio::ip::tcp::socket socket, runtime::Executor& queue,
                               platform::LinkTypes& linkTypes, runtime::LogSink& log)
    : m_socket(std::move(socket)),
      m_queue(queue),
      m_linkTypes(linkTypes),
      m_wire(protocol::wireLogger(log)),
      m_lastHeard(queue.clock().now().time_since_epoch().count()) {
  applyLinkParameters(m_socket, makeLinkParameters());
}

PeerConnection::~PeerConnection() {
  asio::error_code ignored;
  m_socket.close(ignored);
}

void PeerConnection::postToQueue(std::function<void(PeerConnection&)> job) {
  m_queue.post([weak = weak_from_this(), job = std::move(job)] {
    if (auto self = weak.lock())
      job(*self);
  });
}

void PeerConnection::start() {
  postToQueue([](PeerConnection& self) {
    if (self.m_started || self.m_ended)
      return;
    self.m_started = true;
    if (self.admitFrame)
      self.m_receiver.setAdmission(self.admitFrame);
    const auto path = self.currentPath();
    if (path && self.onPathChanged)
      self.onPathChanged(*path);
    // A link over the network becomes unviable when its address or interface goes away. One on
    // loopback, or over the cable (forwarded to loopback), never does.
    if (path && !self.isUSBBridge && path->interfaceKind != platform::InterfaceKind::Loopback &&
        !path->local.address().is_loopback())
      self.m_pathWatch = self.m_linkTypes.watchPath(path->local.address(),
                                                    [weak = self.weak_from_this()](bool usable) {
                                                      if (auto link = weak.lock())
                                                        link->reportViability(usable);
                                                    });
    self.report(LinkState::Kind::ready);
    if (!self.m_ended)
      self.readMore();
  });
}

std::optional<LinkPath> PeerConnection::currentPath() {
  asio::error_code error;
  LinkPath path;
  path.local = m_socket.local_endpoint(error);
  if (error)
    return std::nullopt;
  path.remote = m_socket.remote_endpoint(error);
  if (error)
    return std::nullopt;
  path.interfaceKind = m_linkTypes.kindOf(path.local.address());
  return path;
}

void PeerConnection::report(LinkState::Kind kind, std::optional<base::PlatformError> error) {
  if (onStateChange)
    onStateChange(LinkState{kind, std::move(error)});
}

void PeerConnection::readMore() {
  if (!m_readBuffer)
    m_readBuffer = std::make_unique<std::uint8_t[]>(kReadChunk);
  m_socket.async_read_some(
      asio::buffer(m_readBuffer.get(), kReadChunk),
      [weak = weak_from_this()](const asio::error_code& error, std::size_t count) {
        auto self = weak.lock();
        if (!self || self->m_ended)
          return;
        if (error == asio::error::eof) {
          self->end();
        } else if (error) {
          self->fail(error);
        } else {
          self->received(count);
        }
      });
}

void PeerConnection::received(std::size_t count) {
  m_lastHeard.store(m_queue.clock().now().time_since_epoch().count(), std::memory_order_release);
  m_spoken.store(true, std::memory_order_release);
  m_unread = std::span<const std::uint8_t>(m_readBuffer.get(), count);
  deliver();
}

void PeerConnection::deliver() {
  // Frames are handed over one at a time, each only after the previous handler returned; the
  // owner may cancel from inside a handler, and then nothing more is delivered.
  while (!m_unread.empty() && !m_ended && isOpen()) {
    if (errandsFull()) {
      // Paused until an errand finishes. Whoever finishes one sees the flag and posts resume();
      // one that finished before the flag was up is seen by the second look here.
      m_readPaused.store(true);
      if (errandsFull()) {
        watchWhilePaused();
        return;
      }
      m_readPaused.store(false);
    }
    const auto step = m_receiver.consume(m_unread);
    m_unread = m_unread.subspan(step.consumed);
    m_receiving.store(static_cast<std::int64_t>(m_receiver.heldBytes()), std::memory_order_release);
    switch (step.status) {
      case protocol::FrameReceiver::Status::NeedMore:
      case protocol::FrameReceiver::Status::Skipped:
        break;
      case protocol::FrameReceiver::Status::Delivered: {
        protocol::Frame frame = m_receiver.takeFrame();
        m_receiving.store(0, std::memory_order_release);
        onMessage(frame.type, std::move(frame.payload));
        break;
      }
      case protocol::FrameReceiver::Status::BadLength:
      case protocol::FrameReceiver::Status::Refused:
        end();
        return;
    }
  }
  if (!m_ended && isOpen())
    readMore();
}

// A link that reads nothing still learns of a reset: its peer gone, the errands it left go
// with it instead of running for nobody. (A peer that only stopped sending is not an error: what
// it sent before is read once the link reads again.)
void PeerConnection::watchWhilePaused() {
  if (m_watchingWhilePaused)
    return;
  m_watchingWhilePaused = true;
  m_socket.async_wait(
      asio::socket_base::wait_error, [weak = weak_from_this()](const asio::error_code& error) {
        auto self = weak.lock();
        if (!self)
          return;
        self->m_watchingWhilePaused = false;
        if (error || self->m_ended)
          return;
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(self->m_socket.native_handle(), SOL_SOCKET, SO_ERROR, &pending, &length) ==
                0 &&
            pending != 0)
          self->fail(asio::error_code(pending, asio::system_category()));
      });
}

void PeerConnection::resume() {
  if (!m_readPaused.load() || errandsFull() || m_ended)
    return;
  m_readPaused.store(false);
  deliver();
}

bool PeerConnection::errandsFull() const noexcept {
  return m_errands.load() >= kMaxErrands || m_errandBytes.load() >= kMaxErrandBytes;
}

void PeerConnection::postErrand(runtime::Executor& executor, std::size_t bytes, runtime::Task job) {
  m_errands.fetch_add(1);
  m_errandBytes.fetch_add(static_cast<std::int64_t>(bytes));
  executor.post([weak = weak_from_this(), bytes, job = std::move(job)]() mutable {
    auto self = weak.lock();
    if (!self)
      return;
    if (self->isOpen())
      job();
    self->errandDone(bytes);
  });
}

void PeerConnection::errandDone(std::size_t bytes) {
  m_errands.fetch_sub(1);
  m_errandBytes.fetch_sub(static_cast<std::int64_t>(bytes));
  if (m_readPaused.load())
    postToQueue([](PeerConnection& self) { self.resume(); });
}

base::MonoTime PeerConnection::lastHeard() const noexcept {
  return base::MonoTime(base::MonoTime::duration(m_lastHeard.load(std::memory_order_acquire)));
}

void PeerConnection::send(protocol::MessageType type, std::span<const std::uint8_t> payload) {
  if (payload.size() >= protocol::kMaxFrameLength) {
    refuseOversize(type, payload.size());
    return;
  }
  auto frame = encodeFrame(type, payload);
  postToQueue([frame = std::move(*frame)](PeerConnection& self) mutable {
    self.enqueue(PendingWrite{std::move(frame), 0});
  });
}

bool PeerConnection::sendVideoFrame(bool isKeyframe, std::span<const std::uint8_t> data, double pts,
                                    std::int64_t limit) {
  if (!isKeyframe && m_videoBacklogBytes.load(std::memory_order_acquire) > limit)
    return false;
  const std::size_t payloadBytes = protocol::VideoFramePacket::kHeaderBytes + data.size();
  if (payloadBytes >= protocol::kMaxFrameLength) {
    refuseOversize(protocol::MessageType::videoFrame, payloadBytes);
    return false;
  }
  const auto videoBytes = static_cast<std::int64_t>(payloadBytes);
  m_videoBacklogBytes.fetch_add(videoBytes, std::memory_order_acq_rel);
  PendingWrite write{encodeVideoFrameMessage(pts, isKeyframe, data), videoBytes};
  // The backlog drains when the write completes, also if the link is gone by then.
  m_queue.post([weak = weak_from_this(), write = std::move(write)]() mutable {
    if (auto self = weak.lock())
      self->enqueue(std::move(write));
  });
  return true;
}

void PeerConnection::refuseOversize(protocol::MessageType type, std::size_t payloadBytes) {
  m_wire.error("Not sending %{public}s: a payload of %llu bytes is over the frame limit",
               messageTypeName(type), static_cast<std::uint64_t>(payloadBytes));
}

void PeerConnection::enqueue(PendingWrite write) {
  if (m_ended) {
    m_videoBacklogBytes.fetch_sub(write.videoBytes, std::memory_order_acq_rel);
    return;
  }
  m_unsentBytes += static_cast<std::int64_t>(write.frame.size());
  m_writes.push_back(std::move(write));
  if (!m_writing) {
    writeNext();
    return;
  }
  // One frame, however large, may always be on its way; what piles up behind it is bounded.
  const auto waiting = m_unsentBytes - static_cast<std::int64_t>(m_writes.front().frame.size());
  if (waiting > kMaxUnsentBytes) {
    m_wire.error("Closing a link that does not read: %lld bytes wait to be written",
                 static_cast<long long>(waiting));
    end();
  }
}

void PeerConnection::writeNext() {
  if (m_writes.empty() || m_ended) {
    m_writing = false;
    return;
  }
  m_writing = true;
  asio::async_write(m_socket, asio::buffer(m_writes.front().frame),
                    [weak = weak_from_this()](const asio::error_code& error, std::size_t) {
                      auto self = weak.lock();
                      if (!self)
                        return;
                      if (!self->m_writes.empty()) {
                        self->m_videoBacklogBytes.fetch_sub(self->m_writes.front().videoBytes,
                                                            std::memory_order_acq_rel);
                        self->m_unsentBytes -=
                            static_cast<std::int64_t>(self->m_writes.front().frame.size());
                        self->m_writes.pop_front();
                      }
                      self->m_writing = false;
                      if (error && !self->m_ended) {
                        self->fail(error);
                        return;
                      }
                      self->writeNext();
                    });
}

void PeerConnection::fail(const asio::error_code& error) {
  if (m_ended)
    return;
  report(LinkState::Kind::failed, platformError(error));
  end();
}

void PeerConnection::end() {
  if (m_ended)
    return;
  m_ended = true;
  m_closing.store(true, std::memory_order_release);
  m_pathWatch.reset();
  // Nothing more is read: what was kept of a frame goes now, not with the link.
  m_receiver = protocol::FrameReceiver{};
  m_unread = {};
  m_receiving.store(0, std::memory_order_release);
  asio::error_code ignored;
  m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  m_socket.close(ignored);
  // A write in flight completes with operation_aborted and drains its own bytes; the rest
  // never start.
  const std::size_t keep = m_writing ? 1 : 0;
  while (m_writes.size() > keep) {
    m_videoBacklogBytes.fetch_sub(m_writes.back().videoBytes, std::memory_order_acq_rel);
    m_unsentBytes -= static_cast<std::int64_t>(m_writes.back().frame.size());
    m_writes.pop_back();
  }
  report(LinkState::Kind::cancelled);
}

void PeerConnection::cancel() {
  // Takes effect for delivery at once, also from inside onMessage: the frames that came in the
  // same read are not handed over. The state is reported from the queue, never from inside the
  // caller.
  m_closing.store(true, std::memory_order_release);
  postToQueue([](PeerConnection& self) { self.end(); });
}

void PeerConnection::reportViability(bool viable) {
  postToQueue([viable](PeerConnection& self) {
    if (self.onViabilityChanged)
      self.onViabilityChanged(viable);
  });
}

void PeerConnection::reportBetterPath(bool available) {
  postToQueue([available](PeerConnection& self) {
    if (self.onBetterPathAvailable)
      self.onBetterPathAvailable(available);
  });
}

void PeerConnection::reportPath(const LinkPath& path) {
  postToQueue([path](PeerConnection& self) {
    if (self.onPathChanged)
      self.onPathChanged(path);
  });
}

}  // namespace qel::host::link
