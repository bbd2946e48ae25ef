// The input path's codecs: a pencil packet of 16 samples (a typical batch at 240 Hz) decoded
// and encoded, and a two-finger gesture message decoded and validated.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qel/pencil.hpp"
#include "qel/wire.hpp"

namespace {

using qel::pencil::PencilSample;

std::vector<PencilSample> sixteen_samples() {
  std::vector<PencilSample> samples;
  for (int i = 0; i < 16; ++i) {
    PencilSample s;
    s.phase = i == 0 ? qel::pencil::PencilPhase::Down : qel::pencil::PencilPhase::Moved;
    s.x = 0.25f + 0.01f * static_cast<float>(i);
    s.y = 0.5f - 0.005f * static_cast<float>(i);
    s.force = 0.3f + 0.02f * static_cast<float>(i);
    s.altitude = 1.1f;
    s.azimuth = 0.7f;
    s.roll = 0.05f;
    s.hover_z = 0;
    s.timestamp = 1234.5 + i / 240.0;
    samples.push_back(s);
  }
  return samples;
}

void BM_PencilPacketDecode16(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes =
      qel::pencil::encode_pencil_packet(sixteen_samples(), true).value();
  for (auto _ : state) {
    auto samples = qel::pencil::decode_pencil_packet(bytes, true);
    benchmark::DoNotOptimize(samples);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PencilPacketDecode16);

void BM_PencilPacketEncode16(benchmark::State& state) {
  const std::vector<PencilSample> samples = sixteen_samples();
  for (auto _ : state) {
    auto bytes = qel::pencil::encode_pencil_packet(samples, true);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PencilPacketEncode16);

void BM_GestureDecodeValidate(benchmark::State& state) {
  const std::string text =
      R"({"kind":"twoFinger","phase":"changed","scale":0.05,"rotation":-2.5,"dx":3,"dy":0,)"
      R"("x":0.5,"y":0.25,"contacts":[0.4,0.25,0.6,0.25]})";
  for (auto _ : state) {
    auto message = qel::wire::decode_gesture(text);  // validates as part of decoding
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GestureDecodeValidate);

}  // namespace
