/*
 * Compressors made by create share their owner's mutex-guarded records and settings, and each
 * keeps its own keyframe counters. submit builds a length-prefixed sample, records it, and either
 * delivers it at once to the handler given at creation or parks it with that handler until
 * releaseHeld. The owner must outlive every compressor, since each one's calls and destructor
 * reach back into it.
 */
#include "doubles/platform/FakeVideoCompression.hpp"

namespace qel::host::doubles {

namespace {

// Most significant byte first: 6 becomes 00 00 00 06.
void appendBigEndian32(base::Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

class FakeVideoCompression::Fake final : public platform::Compressor {
 public:
  Fake(FakeVideoCompression& owner, int number, platform::CompressorConfig config,
       platform::SampleHandler output)
      : m_owner(owner), m_number(number), m_config(config), m_output(std::move(output)) {}
  ~Fake() override {
    std::lock_guard guard(m_owner.m_mutex);
    --m_owner.m_alive;
  }

  // A null frame, or one whose size differs from the configured size, is refused before any
  // counter or record changes.
  bool submit(platform::FrameRef frameRef, double pts, bool forceKeyframe) override {
    if (!frameRef)
      return false;
    const platform::VideoFrame& frame = *frameRef;
    if (frame.width != m_config.width || frame.height != m_config.height)
      return false;
    // Example with maxKeyInterval 3 and the time limit not reached: the first frame is a keyframe
    // (m_sinceKey is -1), the next two are not, and the fourth is, since 2 + 1 >= 3.
    const bool keyframe = forceKeyframe || m_sinceKey < 0 ||
                          m_sinceKey + 1 >= m_config.maxKeyInterval ||
                          pts - m_keyPts >= m_config.maxKeyIntervalSeconds;
    m_sinceKey = keyframe ? 0 : m_sinceKey + 1;
    ++m_frames;

    platform::CompressedSample sample;
    sample.keyframe = keyframe;
    sample.pts = pts;
    const bool hevc = m_config.codec == platform::Codec::Hevc;
    base::Bytes nal;
    // The HEVC header is two bytes with the unit type shifted left one bit; H.264 uses one byte.
    if (hevc)
      nal = {static_cast<std::uint8_t>(keyframe ? 19 << 1 : 1 << 1),
             0x01};  // IDR_W_RADL or TRAIL_R
    else
      nal = {static_cast<std::uint8_t>(keyframe ? 0x65 : 0x41)};  // IDR or non-IDR slice
    const std::uint8_t tag = frame.data.empty() ? 0 : frame.y()[0];
    nal.push_back(tag);
    // The frame number counts from 1, so an H.264 unit is 6 bytes and an HEVC one 7, each after a
    // 4-byte length.
    appendBigEndian32(nal, m_frames);
    appendBigEndian32(sample.data, static_cast<std::uint32_t>(nal.size()));
    sample.data.insert(sample.data.end(), nal.begin(), nal.end());

    bool hold = false;
    {
      std::lock_guard guard(m_owner.m_mutex);
      if (keyframe) {
        m_keyPts = pts;
        // The version is the keyframe count divided by the setting: with 2, keyframes 0 and 1
        // carry version 0 and keyframes 2 and 3 version 1.
        const int every = m_owner.m_settings.parameterSetsChangeEvery;
        sample.parameterSets = parameterSets(
            m_config.codec, static_cast<std::uint8_t>(every > 0 ? m_keyframes / every : 0));
        ++m_keyframes;
      }
      m_owner.m_submissions.push_back({m_number, tag, pts, forceKeyframe, keyframe});
      hold = m_owner.m_settings.holdSamples;
      if (hold)
        m_owner.m_held.emplace_back(m_output, std::move(sample));
    }
    // Delivery happens after the lock is released, so a handler may call back into the owner
    // without blocking on its mutex.
    if (!hold)
      m_output(std::move(sample));
    return true;
  }

  void setRate(std::int64_t bitsPerSecond, std::int64_t maxBytesPerSecond) override {
    std::lock_guard guard(m_owner.m_mutex);
    m_owner.m_rates.push_back({m_number, {bitsPerSecond, maxBytesPerSecond}});
  }

  // A refusal records nothing.
  base::Result<void> setColor(const platform::ColorMetadata& color) override {
    std::lock_guard guard(m_owner.m_mutex);
    if (auto status = m_owner.m_settings.colorFailure)
      return std::unexpected(
          base::PlatformError{"FakeVideoCompression", *status, "colour refused"});
    m_owner.m_colors.emplace_back(m_number, color);
    return {};
  }

  platform::EncoderInfo info() const override {
    std::lock_guard guard(m_owner.m_mutex);
    return {m_owner.m_settings.hardware,
            m_config.codec == platform::Codec::Hevc ? "HEVC (simulated)" : "H.264 (simulated)"};
  }

 private:
  FakeVideoCompression& m_owner;
  int m_number;
  platform::CompressorConfig m_config;
  platform::SampleHandler m_output;
  int m_sinceKey = -1;  // frames since the last keyframe; none yet
  double m_keyPts = 0;
  std::uint32_t m_frames = 0;
  int m_keyframes = 0;
};

// Existing compressors read the settings at each call, so a change reaches them from their next
// call.
void FakeVideoCompression::configure(const Settings& settings) {
  std::lock_guard guard(m_mutex);
  m_settings = settings;
}

// Takes the whole list under the lock and delivers outside it; samples held during those
// deliveries wait for the next call. Returns how many were delivered.
std::size_t FakeVideoCompression::releaseHeld() {
  std::vector<std::pair<platform::SampleHandler, platform::CompressedSample>> held;
  {
    std::lock_guard guard(m_mutex);
    held = std::exchange(m_held, {});
  }
  for (auto& [handler, sample] : held)
    handler(std::move(sample));
  return held.size();
}

std::vector<platform::CompressorConfig> FakeVideoCompression::requested() const {
  std::lock_guard guard(m_mutex);
  return m_requested;
}

std::vector<std::pair<int, std::pair<std::int64_t, std::int64_t>>> FakeVideoCompression::rates()
    const {
  std::lock_guard guard(m_mutex);
  return m_rates;
}

std::vector<std::pair<int, platform::ColorMetadata>> FakeVideoCompression::colors() const {
  std::lock_guard guard(m_mutex);
  return m_colors;
}

std::vector<FakeVideoCompression::Submission> FakeVideoCompression::submissions() const {
  std::lock_guard guard(m_mutex);
  return m_submissions;
}

int FakeVideoCompression::made() const {
  std::lock_guard guard(m_mutex);
  return m_made;
}

int FakeVideoCompression::alive() const {
  std::lock_guard guard(m_mutex);
  return m_alive;
}

std::vector<base::Bytes> FakeVideoCompression::parameterSets(platform::Codec codec,
                                                             std::uint8_t version) {
  if (codec == platform::Codec::Hevc)
    return {{0x40, 0x01, 0x0c, version}, {0x42, 0x01, 0x01, version}, {0x44, 0x01, 0xc1, version}};
  return {{0x67, 0x64, 0x00, 0x1f, version}, {0x68, 0xee, 0x3c, version}};
}

// The config is recorded before the failure check, so refused ones are listed too; numbering uses
// the count after its increment, so the first compressor is 1, and alive drops again when a
// compressor is destroyed.
base::Result<std::unique_ptr<platform::Compressor>> FakeVideoCompression::create(
    const platform::CompressorConfig& config, platform::SampleHandler output) {
  std::lock_guard guard(m_mutex);
  m_requested.push_back(config);
  const bool hevc = config.codec == platform::Codec::Hevc;
  if ((hevc && m_settings.failHevc) || (!hevc && m_settings.failH264))
    return std::unexpected(base::PlatformError{"FakeVideoCompression", kUnavailable,
                                               hevc ? "no HEVC encoder" : "no H.264 encoder"});
  ++m_made;
  ++m_alive;
  return std::make_unique<Fake>(*this, m_made, config, std::move(output));
}

}  // namespace qel::host::doubles
