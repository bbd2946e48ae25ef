// Calls through qel_json_api_call as a front end makes them: argument text parsed, the method
// found by name, its arguments read, the answer written. Short calls, so that the lookup and the
// argument plumbing weigh as much as they can.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "qelcore.h"

namespace {

QelIn in(std::string_view text) {
  return QelIn{static_cast<std::int64_t>(text.size()),
               reinterpret_cast<const std::uint8_t*>(text.data())};
}

void run_call(benchmark::State& state, std::string_view method, std::string_view args) {
  QelStatus status{};
  const std::uint64_t api = qel_json_api_new(&status);
  for (auto _ : state) {
    QelBuf answer = qel_json_api_call(api, in(method), in(args), &status);
    if (status.code != QEL_OK) {
      state.SkipWithError("the call failed");
      qel_buf_free(status.error);
      break;
    }
    benchmark::DoNotOptimize(answer.data);
    qel_buf_free(answer);
  }
  qel_json_api_release(api, nullptr);
}

void BM_JsonApiCall_Version(benchmark::State& state) {
  run_call(state, "version", "");
}
BENCHMARK(BM_JsonApiCall_Version);

void BM_JsonApiCall_KeysNamedHid(benchmark::State& state) {
  run_call(state, "keys.namedHid", R"({"named":"escape"})");
}
BENCHMARK(BM_JsonApiCall_KeysNamedHid);

void BM_JsonApiCall_KeysHardwareKeyForHost(benchmark::State& state) {
  run_call(state, "keys.hardwareKeyForHost", R"({"hid":227,"modifiers":8,"host":"windows"})");
}
BENCHMARK(BM_JsonApiCall_KeysHardwareKeyForHost);

void BM_JsonApiCall_KeyPacketDecode(benchmark::State& state) {
  run_call(state, "keyPacket.decode", R"({"hex":"01040008"})");
}
BENCHMARK(BM_JsonApiCall_KeyPacketDecode);

void BM_JsonApiCall_UnknownMethod(benchmark::State& state) {
  QelStatus status{};
  const std::uint64_t api = qel_json_api_new(&status);
  for (auto _ : state) {
    QelBuf answer = qel_json_api_call(api, in("wire.noSuchMethod"), in("{}"), &status);
    benchmark::DoNotOptimize(answer.data);
    qel_buf_free(answer);
    qel_buf_free(status.error);
  }
  qel_json_api_release(api, nullptr);
}
BENCHMARK(BM_JsonApiCall_UnknownMethod);

}  // namespace
