#include "video/VideoEncoder.hpp"

#include <chrono>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qel::host::video {

using base::Bytes;
using platform::Codec;
using platform::ColorMetadata;
using platform::CompressedSample;

struct VideoEncoder::State : std::enable_shared_from_this<State> {
  platform::VideoCompression& compression;
  runtime::Executor& queue;
  runtime::Logger log;
  VideoEncoder* owner;

  // Queue only.
  std::unique_ptr<platform::Compressor> session;
  std::int64_t width = 0, height = 0;
  bool usingHEVC = true;
  std::vector<Bytes> lastParameterSets;  // as last announced
  bool forceNextKeyframe = false;
  std::optional<ColorMetadata> encodedColor;  // applied to the current compressor
  // Raised whenever a compressor is replaced or dropped; output of an older one is dropped.
  std::int64_t generation = 0;
  std::int64_t bitrate = kInitialBitrate;
  // The frames submitted and not yet out, by pts in seconds, with their way so far; and what
  // encoding a frame took lately, smoothed.
  std::deque<std::pair<double, FrameTimeline>> inFlight;
  std::optional<base::Duration> encoding;

  // The newest frame handed to encode, by its sequence number and size. Any thread, under
  // `newestLock`, held only to copy or assign.
  struct Posted {
    std::uint64_t sequence = 0;
    int width = 0, height = 0;
  };
  std::mutex newestLock;
  Posted newest;

  mutable std::mutex infoLock;  // held only to copy or assign `info`
  // Before the first compressor nothing is known of the encoder that will serve.
  EncoderInfo info{.hardware = false, .name = "none"};

  State(platform::VideoCompression& c, runtime::Executor& q, runtime::LogSink& logs,
        VideoEncoder* o)
      : compression(c), queue(q), log(logs, runtime::kHostSubsystem, "encoder"), owner(o) {}

  platform::SampleHandler outputHandler() {
    return [weak = weak_from_this(), gen = generation](base::Result<CompressedSample> sample) {
      if (!sample)
        return;
      auto self = weak.lock();
      if (!self)
        return;
      const base::MonoTime encodedAt = self->queue.clock().now();
      // A sample that comes during submit leaves at once: a frame already queued behind it must
      // not be encoded before this one is sent.
      if (self->queue.isCurrent()) {
        if (self->generation == gen)
          self->handleOutput(std::move(*sample), encodedAt);
        return;
      }
      self->queue.post([self, gen, encodedAt, sample = std::move(*sample)]() mutable {
        if (self->generation == gen)
          self->handleOutput(std::move(sample), encodedAt);
      });
    };
  }

  platform::CompressorConfig configFor(Codec codec) const {
    return {.codec = codec,
            .width = static_cast<int>(width),
            .height = static_cast<int>(height),
            .fps = kFrameRate,
            .bitsPerSecond = bitrate,
            .maxBytesPerSecond = dataRateLimit(bitrate),
            .maxKeyInterval = kMaxKeyFrameInterval,
            .maxKeyIntervalSeconds = kMaxKeyFrameIntervalSeconds,
            .maxQp = kMaxFrameQP};
  }

  void makeSession(std::int64_t w, std::int64_t h) {
    if (w == width && h == height && session)
      return;
    ++generation;
    session.reset();
    width = w;
    height = h;

    // No compressor takes a size beyond 32 bits; such a size fails like any refused one.
    constexpr std::int64_t kLargest = std::numeric_limits<int>::max();
    const bool sizeFits = w > 0 && h > 0 && w <= kLargest && h <= kLargest;
    auto made = sizeFits ? compression.create(configFor(Codec::Hevc), outputHandler())
                         : base::Result<std::unique_ptr<platform::Compressor>>();
    usingHEVC = sizeFits && made.has_value();
    if (sizeFits && !made)
      made = compression.create(configFor(Codec::H264), outputHandler());
    if (!sizeFits || !made || !*made)
      return;  // every frame is dropped until a compressor can be made

    session = std::move(*made);
    encodedColor.reset();
    inFlight.clear();
    auto current = session->info();
    {
      std::lock_guard guard(infoLock);
      info = std::move(current);
    }
    applyRate();
    lastParameterSets.clear();
    forceNextKeyframe = true;
  }

  void dropSession() {
    ++generation;
    session.reset();
  }

  void applyRate() {
    if (session)
      session->setRate(bitrate, dataRateLimit(bitrate));
  }

  // Tags the compressor with the frame's colour description; false when it cannot, and the
  // frame is dropped (the next one tries again).
  bool applyColor(const ColorMetadata& color) {
    if (encodedColor && *encodedColor == color)
      return true;
    const bool described = color.primaries || color.transfer || color.matrix;
    // A fresh compressor has no description to undo: an undescribed frame sets nothing.
    if (encodedColor || described) {
      auto applied = session->setColor(color);
      if (!applied) {
        log.error("Cannot encode capture color metadata: %d", applied.error().code);
        return false;
      }
    }
    encodedColor = color;
    forceNextKeyframe = true;  // the frame carrying the new description starts a new stream
    return true;
  }

  Posted notePosted(const platform::VideoFrame& frame) {
    std::lock_guard guard(newestLock);
    newest = {newest.sequence + 1, frame.width, frame.height};
    return newest;
  }

  // Whether a newer frame of the same size waits behind `posted`: the compressor would take that
  // one too, so encoding this one only makes every later frame later.
  bool superseded(const Posted& posted) {
    std::lock_guard guard(newestLock);
    return newest.sequence != posted.sequence && newest.width == posted.width &&
           newest.height == posted.height;
  }

  void encode(platform::FrameRef frame, base::MonoTime pts) {
    if (owner && owner->onFrameWanted)
      owner->onFrameWanted(queue.clock().now() + encoding.value_or(base::Duration::zero()));
    if (encodedColor && frame->color != *encodedColor) {
      dropSession();
      makeSession(width, height);
    }
    if (!session)
      return;
    if (!applyColor(frame->color))
      return;
    const bool force = std::exchange(forceNextKeyframe, false);
    const double seconds = std::chrono::duration<double>(pts.time_since_epoch()).count();
    FrameTimeline timeline = FrameTimeline::captured(*frame, pts);
    timeline.encodeStarted = queue.clock().now();
    // A compressor that loses frames without a word must not make this grow.
    constexpr std::size_t kMostInFlight = 32;
    if (inFlight.size() >= kMostInFlight)
      inFlight.pop_front();
    inFlight.emplace_back(seconds, timeline);
    session->submit(std::move(frame), seconds, force);
  }

  // The way so far of the frame submitted at `pts`, now encoded; none when no such frame waits.
  std::optional<FrameTimeline> takeTimeline(double pts, base::MonoTime encodedAt) {
    while (!inFlight.empty() && inFlight.front().first < pts)
      inFlight.pop_front();
    if (inFlight.empty() || inFlight.front().first != pts)
      return std::nullopt;
    FrameTimeline timeline = inFlight.front().second;
    inFlight.pop_front();
    timeline.encoded = encodedAt;
    const base::Duration took = encodedAt - timeline.encodeStarted;
    encoding = encoding ? *encoding + (took - *encoding) / 8 : took;
    return timeline;
  }

  void handleOutput(CompressedSample sample, base::MonoTime encodedAt) {
    std::optional<host::protocol::VideoConfig> config;
    if (sample.keyframe && sample.parameterSets && *sample.parameterSets != lastParameterSets) {
      lastParameterSets = *sample.parameterSets;
      host::protocol::VideoConfig announced;
      announced.codec =
          usingHEVC ? host::protocol::VideoConfig::kHEVC : host::protocol::VideoConfig::kH264;
      announced.width = width;
      announced.height = height;
      for (const auto& set : lastParameterSets)
        announced.parameterSets.push_back({set});
      announced.nalLengthSize = 4;
      config = std::move(announced);
    }
    auto timeline = takeTimeline(sample.pts, encodedAt);
    if (!owner || !owner->onEncodedFrame)
      return;
    host::protocol::VideoFramePacket frame;
    frame.pts = sample.pts;
    frame.isKeyframe = sample.keyframe;
    frame.data = std::move(sample.data);
    owner->onEncodedFrame(Output{std::move(config), std::move(frame), timeline});
  }
};

VideoEncoder::VideoEncoder(platform::VideoCompression& compression, runtime::Executor& queue,
                           runtime::LogSink& logs)
    : m_state(std::make_shared<State>(compression, queue, logs, this)) {}

VideoEncoder::~VideoEncoder() {
  auto state = m_state;
  state->queue.sync([state] {
    state->owner = nullptr;
    state->dropSession();
  });
}

void VideoEncoder::prepare(std::int64_t width, std::int64_t height) {
  m_state->makeSession(width, height);
}

void VideoEncoder::invalidate() {
  m_state->dropSession();
}

void VideoEncoder::encode(platform::FrameRef frame, base::MonoTime pts) {
  if (!frame)
    return;
  const auto posted = m_state->notePosted(*frame);
  m_state->queue.post([state = m_state, frame = std::move(frame), pts, posted]() mutable {
    if (!state->superseded(posted))
      state->encode(std::move(frame), pts);
  });
}

void VideoEncoder::requestKeyframe() {
  m_state->queue.post([state = m_state] { state->forceNextKeyframe = true; });
}

void VideoEncoder::forceKeyframe() {
  requestKeyframe();
}

void VideoEncoder::reset() {
  m_state->queue.post([state = m_state] {
    state->forceNextKeyframe = true;
    state->lastParameterSets.clear();
  });
}

void VideoEncoder::applyBitrate(std::int64_t bitsPerSecond) {
  // The new rate reaches the queue inside the job: no field is shared with the caller.
  m_state->queue.post([state = m_state, bitsPerSecond] {
    state->bitrate = bitsPerSecond;
    state->applyRate();
  });
}

void VideoEncoder::ackLTR(std::int64_t) {}

VideoEncoder::EncoderInfo VideoEncoder::encoderInfo() const {
  std::lock_guard guard(m_state->infoLock);
  return m_state->info;
}

}  // namespace qel::host::video
