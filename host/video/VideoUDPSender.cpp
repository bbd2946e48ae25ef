#include "video/VideoUDPSender.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <utility>

#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/v6_only.hpp>

#include "protocol/VideoDatagrams.hpp"
#include "runtime/ChildSafeDescriptors.hpp"

namespace qel::host::video {

namespace {

// Large enough for any datagram, so that a hello is never cut.
constexpr std::size_t kReceiveBufferBytes = 65536;

// A v4-mapped IPv6 address as the IPv4 address it is, so that a dual-stack socket's view of a
// tablet compares equal to the control link's.
asio::ip::address plain(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  return address;
}

base::PlatformError platformError(const asio::error_code& error) {
  return base::PlatformError{error.category().name(), error.value(), error.message()};
}

}  // namespace

base::Result<std::shared_ptr<VideoUDPSender>> VideoUDPSender::make(
    runtime::SerialQueue& network, const asio::ip::udp::endpoint& local) {
  asio::ip::udp::socket socket(network.io());
  asio::error_code error;
  socket.open(local.protocol(), error);
  runtime::keepFromChildren(socket, error);
  if (!error && local.address().is_v6())
    socket.set_option(asio::ip::v6_only(false), error);
  if (!error)
    socket.bind(local, error);
  // A full send buffer drops the datagram instead of stalling the network queue; the tablet
  // asks for it again.
  if (!error)
    socket.non_blocking(true, error);
  // The system's word that a port refused our datagrams, with the port it was: how a flow's end
  // is told from a stranger's hello.
  if (!error) {
    const int on = 1;
    ::setsockopt(socket.native_handle(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    if (local.address().is_v6())
      ::setsockopt(socket.native_handle(), IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
  }
  if (error)
    return std::unexpected(platformError(error));
  std::shared_ptr<VideoUDPSender> sender(new VideoUDPSender(network, std::move(socket)));
  network.post([weak = sender->weak_from_this()] {
    if (auto self = weak.lock())
      self->listen();
  });
  return sender;
}

VideoUDPSender::VideoUDPSender(runtime::SerialQueue& network, asio::ip::udp::socket socket)
    : m_queue(network), m_socket(std::move(socket)), m_receiveBuffer(kReceiveBufferBytes) {}

VideoUDPSender::~VideoUDPSender() {
  asio::error_code ignored;
  m_socket.close(ignored);
}

void VideoUDPSender::listen() {
  asio::error_code error;
  const auto local = m_socket.local_endpoint(error);
  if (!error)
    m_port.store(local.port(), std::memory_order_release);
  receiveNext();
}

void VideoUDPSender::receiveNext() {
  m_socket.async_receive_from(
      asio::buffer(m_receiveBuffer), m_from,
      [weak = weak_from_this()](const asio::error_code& error, std::size_t bytes) {
        auto self = weak.lock();
        if (!self)
          return;
        // An ICMP report of an earlier send concerns one tablet, not the socket, which serves
        // every tablet and is read on. Any other error ends the listening, as a failed listener
        // would.
        if (error && error != asio::error::connection_refused)
          return;
        if (error)
          self->readRefusals();
        else
          self->handleDatagram(bytes);
        self->receiveNext();
      });
}

void VideoUDPSender::handleDatagram(std::size_t bytes) {
  const auto hello = protocol::readHelloDatagram(std::span(m_receiveBuffer.data(), bytes));
  if (!hello)
    return;
  if (m_expected) {
    if (plain(m_from.address()) != plain(m_expected->address))
      return;
    if (hello->deviceID != m_expected->deviceID)
      return;
  }
  if (m_flow && m_flow->remote == m_from) {
    m_flow->gone = false;
    return;
  }
  // Another port of the tablet's address takes the video only once the flow's own port is gone
  // (it refused what was sent to it): a stranger there cannot move the stream away.
  if (m_flow && !m_flow->gone)
    return;
  const bool hadFlow = m_flow != nullptr;
  setFlow(std::make_shared<Flow>(Flow{m_from, m_session}));
  if (!hadFlow && onFlowReady)
    onFlowReady();
}

void VideoUDPSender::setFlow(std::shared_ptr<Flow> flow) {
  m_flow = std::move(flow);
  m_hasFlow.store(m_flow != nullptr, std::memory_order_release);
}

void VideoUDPSender::expect(std::optional<ExpectedTablet> tablet) {
  m_queue.post([self = shared_from_this(), tablet = std::move(tablet)]() mutable {
    self->doExpect(std::move(tablet));
  });
}

void VideoUDPSender::doExpect(std::optional<ExpectedTablet> tablet) {
  m_expected = std::move(tablet);
  setFlow(nullptr);
  ++m_session;
  m_frameID = 0;
  // Frame ids start again at 0, so a kept frame of the previous session would answer the new
  // tablet's nack for its own frame 0 with a picture of the previous session.
  m_history.clear();
}

bool VideoUDPSender::send(base::Bytes frame, double pts, bool isKeyframe,
                          std::optional<FrameTimeline> timeline) {
  m_queue.post([weak = weak_from_this(), frame = std::move(frame), pts, isKeyframe, timeline] {
    if (auto self = weak.lock())
      self->doSend(frame, pts, isKeyframe, timeline);
  });
  return true;
}

void VideoUDPSender::doSend(const base::Bytes& frame, double pts, bool isKeyframe,
                            std::optional<FrameTimeline> timeline) {
  if (!m_flow)
    return;
  if (timeline)
    timeline->sendStarted = m_queue.clock().now();
  auto datagrams = protocol::fragmentFrame(m_frameID, frame, pts, isKeyframe);
  if (!datagrams)
    return;
  const std::uint32_t id = m_frameID++;
  auto kept = std::make_shared<const std::vector<base::Bytes>>(std::move(*datagrams));
  m_history.push_back(Kept{id, kept});
  while (m_history.size() > protocol::kResendableFrames)
    m_history.pop_front();
  transmit(m_flow, kept, timeline);
}

void VideoUDPSender::transmit(const std::shared_ptr<Flow>& flow, const Datagrams& datagrams,
                              std::optional<FrameTimeline> timeline) {
  if (datagrams->size() <= protocol::kUnpacedDatagrams) {
    for (const auto& datagram : *datagrams)
      sendDatagram(*flow, datagram);
    noteSent(timeline);
    return;
  }
  // Each paced datagram goes to the flow of its frame, even when a new hello has replaced the
  // flow meanwhile; not once expect has started another session.
  const auto start = m_queue.clock().now();
  const std::size_t last = datagrams->size() - 1;
  for (std::size_t i = 0; i <= last; ++i) {
    const auto at = start + static_cast<std::int64_t>(i) * kPacingStep;
    auto sent = i == last ? timeline : std::nullopt;
    m_queue.postAt(at, [weak = weak_from_this(), flow, datagrams, i, sent] {
      auto self = weak.lock();
      if (self && flow->session == self->m_session) {
        self->sendDatagram(*flow, (*datagrams)[i]);
        self->noteSent(sent);
      }
    });
  }
}

void VideoUDPSender::noteSent(std::optional<FrameTimeline> timeline) {
  if (!timeline)
    return;
  timeline->sent = m_queue.clock().now();
  onFrameSent(*timeline);
}

void VideoUDPSender::sendDatagram(const Flow& flow, const base::Bytes& datagram) {
  // Send errors are the tablet's loss to report; nothing waits on them. A refusal reported for
  // an earlier datagram comes back from this send instead of sending it: read, then send again.
  asio::error_code error;
  m_socket.send_to(asio::buffer(datagram), flow.remote, 0, error);
  if (error == asio::error::connection_refused) {
    readRefusals();
    m_socket.send_to(asio::buffer(datagram), flow.remote, 0, error);
  }
}

// Takes the refusals the system holds for the socket; one from the flow's port marks the flow
// gone.
void VideoUDPSender::readRefusals() {
  for (;;) {
    sockaddr_storage destination{};
    char control[512];
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(m_socket.native_handle(), &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
      return;
    asio::ip::udp::endpoint refused;
    if (destination.ss_family == AF_INET) {
      sockaddr_in address{};
      std::memcpy(&address, &destination, sizeof address);
      refused = {asio::ip::address_v4(ntohl(address.sin_addr.s_addr)), ntohs(address.sin_port)};
    } else if (destination.ss_family == AF_INET6) {
      sockaddr_in6 address{};
      std::memcpy(&address, &destination, sizeof address);
      asio::ip::address_v6::bytes_type bytes;
      std::memcpy(bytes.data(), &address.sin6_addr, bytes.size());
      refused = {asio::ip::address_v6(bytes), ntohs(address.sin6_port)};
    } else {
      continue;
    }
    if (m_flow && plain(m_flow->remote.address()) == plain(refused.address()) &&
        m_flow->remote.port() == refused.port())
      m_flow->gone = true;
  }
}

void VideoUDPSender::retransmit(std::uint32_t frameID, std::vector<std::uint16_t> indexes) {
  m_queue.post([self = shared_from_this(), frameID, indexes = std::move(indexes)] {
    self->doRetransmit(frameID, indexes);
  });
}

void VideoUDPSender::doRetransmit(std::uint32_t frameID,
                                  const std::vector<std::uint16_t>& indexes) {
  if (!m_flow)
    return;
  for (const auto& kept : m_history) {
    if (kept.id != frameID)
      continue;
    for (const auto index : indexes) {
      if (index < kept.datagrams->size())
        sendDatagram(*m_flow, (*kept.datagrams)[index]);
    }
    return;
  }
}

}  // namespace qel::host::video
