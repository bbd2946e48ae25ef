// Deterministic compression for tests: every frame becomes one small NAL unit that names the
// frame (its first luma byte and its number) and whether it is a keyframe; keyframes carry fixed
// parameter sets. Either codec can be made to fail, samples can be held back to arrive later (as
// from an encoder that works on a thread of its own), and every call is recorded.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/VideoCompression.hpp"

namespace qel::host::doubles {

class FakeVideoCompression final : public platform::VideoCompression {
 public:
  struct Settings {
    bool failHevc = false;
    bool failH264 = false;
    bool hardware = true;
    // After every this many keyframes of one compressor the parameter sets change; 0: never.
    int parameterSetsChangeEvery = 0;
    // setColor fails with this status.
    std::optional<int> colorFailure = std::nullopt;
    // Samples wait for releaseHeld() instead of arriving during submit.
    bool holdSamples = false;
  };

  struct Submission {
    int compressor = 0;    // 1 for the first one created
    std::uint8_t tag = 0;  // the frame's first luma byte
    double pts = 0;
    bool forced = false;
    bool keyframe = false;
  };

  // The error a refused codec gives.
  static constexpr int kUnavailable = -12908;

  void configure(const Settings& settings);
  // Delivers the held samples, oldest first, also those of compressors that have gone. On the
  // queue the compressors run on.
  std::size_t releaseHeld();

  // Every configuration a compressor was asked for, made or refused, oldest first.
  std::vector<platform::CompressorConfig> requested() const;
  // Per compressor made (from 1), the rates set on it after creation.
  std::vector<std::pair<int, std::pair<std::int64_t, std::int64_t>>> rates() const;
  std::vector<std::pair<int, platform::ColorMetadata>> colors() const;
  std::vector<Submission> submissions() const;
  int made() const;
  int alive() const;

  // The fixed parameter sets of `codec`, version `version` (0 first).
  static std::vector<base::Bytes> parameterSets(platform::Codec codec, std::uint8_t version);

  base::Result<std::unique_ptr<platform::Compressor>> create(
      const platform::CompressorConfig& config, platform::SampleHandler output) override;

 private:
  class Fake;
  mutable std::mutex m_mutex;
  Settings m_settings;
  std::vector<platform::CompressorConfig> m_requested;
  std::vector<std::pair<int, std::pair<std::int64_t, std::int64_t>>> m_rates;
  std::vector<std::pair<int, platform::ColorMetadata>> m_colors;
  std::vector<Submission> m_submissions;
  std::vector<std::pair<platform::SampleHandler, platform::CompressedSample>> m_held;
  int m_made = 0;
  int m_alive = 0;
};

}  // namespace qel::host::doubles
