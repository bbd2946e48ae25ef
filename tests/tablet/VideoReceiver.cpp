/*
 * Receives a test tablet's UDP video. Datagrams read on the io_context are kept only if they come
 * from the host endpoint, parsed as fragment headers and collected per frame id in m_partials.
 * After each fragment, askForMissing works out from the host's sending order which fragments are
 * surely lost and sends nacks through the callback. deliverReady then hands frames on strictly in
 * id order, and gives a frame up once kResendableFrames newer ones exist. Handed-on frames are
 * recorded under m_mutex and passed to the decoding context, where they wait for a config and skip
 * to a keyframe after a gap. A shared m_alive flag, reset in the destructor, lets every posted
 * handler see that the receiver has gone.
 */
#include "VideoReceiver.hpp"

#include <algorithm>
#include <utility>

#include <asio/post.hpp>

#include "protocol/VideoDatagrams.hpp"

namespace qel::tablet {

namespace {

// A nack's count is one byte.
constexpr std::size_t kMaxNackIndexes = 255;
// Frames kept for a test to read, and frames that may wait for a config.
constexpr std::size_t kFramesRemembered = 512;

}  // namespace

// Layout: the frame id as 4 bytes, low byte first, then one count byte, then each index as 2
// bytes, low byte first; indexes past the 255th are cut off. Example: id 0x01020304 with indexes
// {3, 300} gives 04 03 02 01, 02, 03 00, 2C 01.
host::base::Bytes encodeNack(const host::protocol::NackRequest& request) {
  const std::size_t count = std::min(request.indexes.size(), kMaxNackIndexes);
  host::base::Bytes payload;
  payload.reserve(5 + 2 * count);
  for (int shift = 0; shift < 32; shift += 8)
    payload.push_back(static_cast<std::uint8_t>(request.frameID >> shift));
  payload.push_back(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    payload.push_back(static_cast<std::uint8_t>(request.indexes[i]));
    payload.push_back(static_cast<std::uint8_t>(request.indexes[i] >> 8));
  }
  return payload;
}

std::expected<std::unique_ptr<VideoReceiver>, std::string> VideoReceiver::open(
    asio::io_context& io, const asio::ip::udp::endpoint& local, const asio::ip::udp::endpoint& host,
    std::string deviceID, SendNack sendNack, Options options) {
  asio::ip::udp::socket socket(io);
  asio::error_code error;
  socket.open(local.protocol(), error);
  // Room for a few keyframes, so that a test loop that polls late loses nothing.
  if (!error)
    socket.set_option(asio::socket_base::receive_buffer_size(4 << 20), error);
  if (!error)
    socket.bind(local, error);
  // Each step above runs only if the ones before succeeded, so the first failure of open,
  // set_option or bind is the one reported.
  if (error)
    return std::unexpected("cannot open the video socket: " + error.message());
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<VideoReceiver> receiver(new VideoReceiver(
      io, std::move(socket), host, std::move(deviceID), std::move(sendNack), std::move(options)));
  // The first read is posted rather than started here, so it begins on a thread running io; if the
  // receiver is destroyed before the post runs, the expired weak_ptr skips it.
  asio::post(io, [alive = std::weak_ptr<bool>(receiver->m_alive), raw = receiver.get()] {
    if (alive.lock())
      raw->receiveNext();
  });
  return receiver;
}

std::expected<std::unique_ptr<VideoReceiver>, std::string> VideoReceiver::open(
    asio::io_context& io, const asio::ip::udp::endpoint& local, const asio::ip::udp::endpoint& host,
    std::string deviceID, SendNack sendNack) {
  return open(io, local, host, std::move(deviceID), std::move(sendNack), Options{});
}

VideoReceiver::VideoReceiver(asio::io_context& io, asio::ip::udp::socket socket,
                             asio::ip::udp::endpoint host, std::string deviceID, SendNack sendNack,
                             Options options)
    : m_io(io),
      m_socket(std::move(socket)),
      m_host(std::move(host)),
      m_deviceID(std::move(deviceID)),
      m_sendNack(std::move(sendNack)),
      m_options(std::move(options)),
      m_decoding(m_options.decoding ? *m_options.decoding : io),
      m_buffer(65536) {}

VideoReceiver::~VideoReceiver() {
  // Resetting the flag first makes the weak_ptr lock fail in every handler still queued, so those
  // handlers return without touching members.
  m_alive.reset();
  asio::error_code ignored;
  m_socket.close(ignored);
}

void VideoReceiver::hello() {
  asio::post(m_io, [alive = std::weak_ptr<bool>(m_alive), this] {
    if (!alive.lock())
      return;
    // Reassembly state is cleared on the same context, and before the hello leaves, so no fragment
    // of the new flow can meet state from the old one.
    resetFlow();
    asio::error_code ignored;
    m_socket.send_to(asio::buffer(host::protocol::helloDatagram(m_deviceID)), m_host, 0, ignored);
  });
}

void VideoReceiver::sendDatagram(host::base::Bytes datagram) {
  asio::post(m_io, [alive = std::weak_ptr<bool>(m_alive), this, datagram = std::move(datagram)] {
    if (!alive.lock())
      return;
    asio::error_code ignored;
    m_socket.send_to(asio::buffer(datagram), m_host, 0, ignored);
  });
}

void VideoReceiver::setConfig(host::protocol::VideoConfig config) {
  // Runs on the decoding context because m_decoder and m_waiting belong to it; a successful config
  // at once decodes the frames that were queued waiting for it.
  asio::post(m_decoding, [alive = std::weak_ptr<bool>(m_alive), this, config = std::move(config)] {
    if (!alive.lock())
      return;
    const bool ok = m_decoder.configure(config);
    {
      std::lock_guard lock(m_mutex);
      ++m_stats.configs;
      if (!ok)
        m_decodeError = m_decoder.lastError();
    }
    if (ok)
      decodeWaiting();
  });
}

void VideoReceiver::dropFragments(DropRule rule) {
  // m_drop is read only by handleDatagram on the io_context, so the rule is replaced there rather
  // than on the caller's thread.
  asio::post(m_io, [alive = std::weak_ptr<bool>(m_alive), this, rule = std::move(rule)]() mutable {
    if (alive.lock())
      m_drop = std::move(rule);
  });
}

// The receiving-side state is cleared here on the io_context; the decoder-side flag and queue are
// cleared through onDecoding because they belong to the decoding context.
void VideoReceiver::resetFlow() {
  m_gapBefore = false;
  m_next = 0;
  m_newest.reset();
  m_partials.clear();
  onDecoding([this] {
    m_needKeyframe = true;
    m_waiting.clear();
  });
}

void VideoReceiver::onDecoding(std::function<void()> job) {
  // With a shared context the job runs inline, keeping its order with the caller's own steps;
  // otherwise it is posted and skipped if the receiver has gone by then.
  if (&m_decoding == &m_io) {
    job();
    return;
  }
  asio::post(m_decoding, [alive = std::weak_ptr<bool>(m_alive), job = std::move(job)] {
    if (alive.lock())
      job();
  });
}

void VideoReceiver::receiveNext() {
  m_socket.async_receive_from(
      asio::buffer(m_buffer), m_from,
      [alive = std::weak_ptr<bool>(m_alive), this](const asio::error_code& error,
                                                   std::size_t bytes) {
        // Taken before any other work, so the time is that of the read, not of the processing.
        const auto arrived = std::chrono::steady_clock::now();
        // A refused-connection error does not stop the loop and the read is retried; any other
        // error, including the abort when the socket closes, ends reading for good.
        if (!alive.lock() || (error && error != asio::error::connection_refused))
          return;
        // Datagrams from any other endpoint are ignored, but the next read is still armed.
        if (!error && m_from == m_host)
          handleDatagram(std::span(m_buffer.data(), bytes), arrived);
        receiveNext();
      });
}

void VideoReceiver::handleDatagram(std::span<const std::uint8_t> datagram,
                                   std::chrono::steady_clock::time_point arrived) {
  const auto header = host::protocol::readFragmentHeader(datagram);
  // Unparsable or inconsistent headers are discarded before counting, so stats.datagrams counts
  // valid fragments, including those the drop rule then loses.
  if (!header || header->count == 0 || header->index >= header->count)
    return;
  {
    std::lock_guard lock(m_mutex);
    ++m_stats.datagrams;
  }
  const std::uint32_t id = header->frameID;
  // isBefore compares by signed 32-bit difference, so ids may wrap: isBefore(0xFFFFFFFF, 0) is
  // true because the difference reads as -1.
  if (isBefore(id, m_next))
    return;  // a late copy of a frame already handed on or given up
  // Here id is not before m_next, so the unsigned difference is small and non-negative. Example:
  // m_next 10 and id 600 give 590 > 512, so every partial is dropped and the flow restarts at 600
  // with a gap.
  if (id - m_next > kFramesRemembered) {
    // Far ahead of anything the host could still resend: start over from this frame.
    m_partials.clear();
    m_newest.reset();
    m_next = id;
    m_gapBefore = true;
    std::lock_guard lock(m_mutex);
    ++m_stats.gaps;
  }
  // operator[] creates an empty Partial, with count 0, for an id not seen yet.
  Partial& partial = m_partials[id];
  const std::uint16_t index = header->index;
  // A fragment that a nack asked for bypasses the drop rule, so a test's dropped fragment can come
  // back. While the count is unknown, only index 0 can have been asked for.
  const bool askedFor = partial.count == 0 ? index == 0 && partial.firstNacked
                                           : index < partial.count && partial.nacked[index];
  if (!askedFor && m_drop && m_drop(id, index))
    return;
  if (partial.count == 0) {
    partial.count = header->count;
    partial.isKeyframe = header->isKeyframe;
    partial.pts = header->pts;
    partial.pieces.resize(header->count);
    partial.have.assign(header->count, false);
    partial.nacked.assign(header->count, false);
    // Carries over a nack of index 0 that was sent before the count was known, so the arrival of
    // index 0 counts as a retransmission.
    partial.nacked[0] = partial.firstNacked;
  } else if (partial.count != header->count) {
    return;  // not the frame this id announced
  }
  // Duplicates are ignored, so received counts distinct indexes and complete() is exact.
  if (partial.have[index])
    return;
  partial.have[index] = true;
  partial.pieces[index].assign(datagram.begin() + host::protocol::kFragmentHeaderBytes,
                               datagram.end());
  ++partial.received;
  partial.arrived = arrived;
  if (partial.nacked[index]) {
    std::lock_guard lock(m_mutex);
    ++m_stats.retransmitsReceived;
  }
  if (!m_newest || isBefore(*m_newest, id))
    m_newest = id;
  // Example: indexes 0, 1 and 4 give seenUpTo 5, which tells askForMissing that 2 and 3 left
  // before 4.
  partial.seenUpTo = std::max<std::size_t>(partial.seenUpTo, index + 1u);
  askForMissing();
  deliverReady();
}

// A fragment counts as lost only when the host's sending order proves it: the datagrams of one
// frame leave in index order; a frame of up to 8 datagrams leaves whole before anything of a
// later frame; a paced frame's datagram i leaves no later than datagram i of any later paced
// frame; and any later frame's arrival means the first datagram of an earlier one has left. A
// paced frame's tail that only small frames follow is therefore never asked for: it is given up
// with its frame.
void VideoReceiver::askForMissing() {
  std::vector<host::protocol::NackRequest> requests;
  bool later = false;          // a frame after the one at hand has arrived
  std::size_t laterPaced = 0;  // fragments seen of the later paced frames, at most
  // Walks from the newest frame back to m_next. operator[] in the loop creates an empty Partial
  // for every id in that range that has none yet.
  for (std::uint32_t back = 0; back <= *m_newest - m_next; ++back) {
    const std::uint32_t id = *m_newest - back;
    Partial& partial = m_partials[id];
    host::protocol::NackRequest request{id, {}};
    // A frame of which nothing arrived gets a nack for index 0 only, and only once a later frame
    // has arrived.
    if (partial.count == 0) {
      // Nothing of the frame came: its first fragment tells the rest.
      if (later && !partial.firstNacked) {
        partial.firstNacked = true;
        request.indexes.push_back(0);
      }
    } else {
      const bool paced = partial.count > host::protocol::kUnpacedDatagrams;
      // Example: a paced frame with count 20 and seenUpTo 5, walked after a later paced frame that
      // showed seenUpTo 12, gives lost = 12, so each missing index from 0 to 11 not yet nacked is
      // asked for.
      std::size_t lost = partial.seenUpTo;
      if (later && !paced)
        lost = partial.count;
      else if (paced)
        lost = std::max(lost, std::min<std::size_t>(partial.count, laterPaced));
      for (std::size_t i = 0; i < lost; ++i) {
        if (!partial.have[i] && !partial.nacked[i]) {
          partial.nacked[i] = true;
          request.indexes.push_back(static_cast<std::uint16_t>(i));
        }
      }
      // The walk goes from newer to older, so each older frame compares against the most that any
      // newer paced frame has shown.
      if (paced)
        laterPaced = std::max(laterPaced, partial.seenUpTo);
    }
    later = true;
    // Splits the indexes into nacks of at most 255, working from the end. Example: 300 indexes
    // give from = 299/255*255 = 255, so the chunk is [255, 300); then from = 0, so the next chunk
    // is [0, 255).
    for (std::size_t at = request.indexes.size(); at > 0;) {
      const std::size_t from = (at - 1) / kMaxNackIndexes * kMaxNackIndexes;
      requests.push_back(host::protocol::NackRequest{
          id,
          std::vector<std::uint16_t>(request.indexes.begin() + static_cast<std::ptrdiff_t>(from),
                                     request.indexes.begin() + static_cast<std::ptrdiff_t>(at))});
      at = from;
    }
  }
  // Requests were gathered newest frame first, with each frame's chunks last first; reading them
  // in reverse sends the oldest frame and the lowest indexes first.
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    {
      std::lock_guard lock(m_mutex);
      ++m_stats.nacksSent;
    }
    if (m_sendNack)
      m_sendNack(*it);
  }
}

void VideoReceiver::deliverReady() {
  while (m_newest && !isBefore(*m_newest, m_next)) {
    auto found = m_partials.find(m_next);
    if (found != m_partials.end() && found->second.complete()) {
      deliver(m_next, found->second);
      m_partials.erase(found);
      ++m_next;
      continue;
    }
    // A frame with kResendableFrames newer ones is no longer kept by the host: what it misses
    // cannot come.
    if (*m_newest - m_next < host::protocol::kResendableFrames)
      return;
    if (found != m_partials.end())
      m_partials.erase(found);
    m_gapBefore = true;
    {
      std::lock_guard lock(m_mutex);
      ++m_stats.gaps;
    }
    ++m_next;
  }
}

void VideoReceiver::deliver(std::uint32_t id, Partial& partial) {
  // std::exchange gives the gap flag to this frame alone and clears it for the frames after it.
  Frame frame{id, partial.pts,    partial.isKeyframe, std::exchange(m_gapBefore, false),
              {}, partial.arrived};
  for (auto& piece : partial.pieces)
    frame.data.insert(frame.data.end(), piece.begin(), piece.end());
  handOn(std::move(frame));
}

void VideoReceiver::linkFrame(host::protocol::VideoFramePacket packet,
                              std::chrono::steady_clock::time_point arrived) {
  // Link frames take their ids from their own counter and never carry the gap flag.
  handOn(
      Frame{m_linkFrames++, packet.pts, packet.isKeyframe, false, std::move(packet.data), arrived});
}

void VideoReceiver::handOn(Frame frame) {
  {
    std::lock_guard lock(m_mutex);
    ++m_stats.frames;
    if (frame.isKeyframe)
      ++m_stats.keyframes;
    // Only the newest 512 frames are kept, the oldest dropped first.
    if (m_frames.size() == kFramesRemembered)
      m_frames.erase(m_frames.begin());
    m_frames.push_back(frame);
  }
  // onFrame runs outside the lock, on the receiving context, before the frame is moved to the
  // decoding job.
  if (m_options.onFrame)
    m_options.onFrame(frame);
  onDecoding([this, frame = std::move(frame)]() mutable {
    // The waiting queue is also capped at 512, so frames arriving before any config cannot grow it
    // without bound.
    if (m_waiting.size() == kFramesRemembered)
      m_waiting.pop_front();
    m_waiting.push_back(std::move(frame));
    decodeWaiting();
  });
}

void VideoReceiver::decodeWaiting() {
  // Until a config succeeds, frames stay queued; setConfig calls this again once one does.
  if (!m_decoder.configured())
    return;
  while (!m_waiting.empty()) {
    const Frame frame = std::move(m_waiting.front());
    m_waiting.pop_front();
    // After a loss the pictures a frame predicts from are missing: a tablet waits for the next
    // keyframe instead of showing a damaged picture.
    m_needKeyframe = (m_needKeyframe || frame.afterGap) && !frame.isKeyframe;
    std::optional<DecodedFrame> picture;
    if (!m_needKeyframe)
      picture = m_decoder.decode(frame.data, frame.pts, frame.isKeyframe);
    if (picture) {
      picture->frameID = frame.id;
      if (m_options.onPicture)
        m_options.onPicture(*picture);
    }
    std::lock_guard lock(m_mutex);
    if (picture) {
      ++m_stats.decoded;
      if (m_decoded.size() == kFramesRemembered)
        m_decoded.erase(m_decoded.begin());
      m_decoded.push_back(std::move(*picture));
    } else {
      ++m_stats.undecodable;
    }
    // Only a non-empty decoder error replaces the stored one, so the last real error stays
    // readable.
    if (!m_decoder.lastError().empty())
      m_decodeError = m_decoder.lastError();
  }
}

// These readers return copies taken under the lock, so a test never sees a half-updated record
// from the other threads.
VideoReceiver::Stats VideoReceiver::stats() const {
  std::lock_guard lock(m_mutex);
  return m_stats;
}

std::vector<VideoReceiver::Frame> VideoReceiver::frames() const {
  std::lock_guard lock(m_mutex);
  return m_frames;
}

std::vector<DecodedFrame> VideoReceiver::decodedFrames() const {
  std::lock_guard lock(m_mutex);
  return m_decoded;
}

std::optional<DecodedFrame> VideoReceiver::lastDecodedFrame() const {
  std::lock_guard lock(m_mutex);
  if (m_decoded.empty())
    return std::nullopt;
  return m_decoded.back();
}

std::string VideoReceiver::decodeError() const {
  std::lock_guard lock(m_mutex);
  return m_decodeError;
}

}  // namespace qel::tablet
