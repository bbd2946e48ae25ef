// The input path's codecs: a pencil packet of 16 samples (a typical batch at 240 Hz) decoded
// and encoded, a two-finger gesture message decoded and validated and encoded, and a profile
// of a few groups decoded and encoded (records read and written through their descriptions).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qel/pencil.hpp"
#include "qel/profile.hpp"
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
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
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
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_GestureDecodeValidate);

void BM_GestureEncode(benchmark::State& state) {
  const qel::wire::GestureMessage message =
      qel::wire::decode_gesture(
          R"({"kind":"twoFinger","phase":"changed","scale":0.05,"rotation":-2.5,"dx":3,"dy":0,)"
          R"("x":0.5,"y":0.25,"contacts":[0.4,0.25,0.6,0.25]})")
          .value();
  for (auto _ : state) {
    auto text = qel::wire::encode_gesture(message);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_GestureEncode);

// A profile of 4 groups of 8 Quick Keys with shortcuts, pen and gesture settings.
std::string profile_text() {
  std::string groups;
  for (int g = 0; g < 4; ++g) {
    if (g > 0)
      groups += ",";
    groups += R"({"id":"g)" + std::to_string(g) + R"(","name":"Group","keys":[)";
    for (int k = 0; k < 8; ++k) {
      if (k > 0)
        groups += ",";
      groups += R"({"id":"k)" + std::to_string(k) +
                R"(","name":"Undo","color":"red","action":{"type":"shortcut","shortcut":)"
                R"({"key":{"char":"z","hid":29},"modifiers":8,"hosts":{"windows":)"
                R"({"key":{"char":"z"},"modifiers":2}}}},"repeat":false,"hint":1})";
    }
    groups += "]}";
  }
  return R"({"schema":1,"appKey":"com.example.paint","name":"Paint","updatedAt":)"
         R"("2024-05-01T10:00:00Z","groups":[)" +
         groups +
         R"(],"gestures":{"twoFinger":"sendToApp","tap2":{"type":"qel","qel":"undo"}},)"
         R"("pen":{"doubleTap":{"type":"qel","qel":"eraserToggle"},"followSystem":true},)"
         R"("fallbacks":{"zoomStep":1.25,"redo":{"key":{"char":"z"},"modifiers":9}}})";
}

void BM_ProfileDecode(benchmark::State& state) {
  const std::string text = profile_text();
  for (auto _ : state) {
    auto profile = qel::profile::decode_profile(text);
    benchmark::DoNotOptimize(profile);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ProfileDecode);

void BM_ProfileEncode(benchmark::State& state) {
  const qel::profile::Profile profile = qel::profile::decode_profile(profile_text()).value();
  for (auto _ : state) {
    auto text = qel::profile::encode_profile(profile);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ProfileEncode);

void BM_ProfileToValue(benchmark::State& state) {
  const qel::profile::Profile profile = qel::profile::decode_profile(profile_text()).value();
  for (auto _ : state) {
    auto value = qel::profile::to_value(profile);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ProfileToValue);

}  // namespace
