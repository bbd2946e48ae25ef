// The profiles file as the host keeps it, at the size of a well-used one: 200 profiles of a few
// quick keys each. Opening the store (reading the file and loading it into the core) and saving it
// (the core's text, a temporary file flushed to disk, renamed over the old one, the folder
// flushed), in a temporary folder of the benchmark's own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Logger.hpp"
#include "platform/sim/FakeClock.hpp"
#include "profiles/HostProfileStore.hpp"

#include <qel/profile.hpp>

namespace {

namespace fs = std::filesystem;
using qel::host::profiles::HostProfileStore;

constexpr int kProfiles = 200;

class NoLogs final : public qel::host::platform::LogSink {
 public:
  void write(const qel::host::platform::LogRecord&) override {}
};

qel::profile::Profile makeProfile(int n) {
  const std::string id = std::to_string(n);
  std::string keys;
  for (int k = 0; k < 4; ++k) {
    if (k > 0)
      keys += ",";
    keys += R"({"id":"key)" + id + "-" + std::to_string(k) + R"(","name":"Key )" +
            std::to_string(k) + R"(","action":{"type":"shortcut","shortcut":{"key":{"char":")" +
            std::string(1, static_cast<char>('a' + k)) + R"(","hid":)" + std::to_string(4 + k) +
            R"(},"modifiers":8}}})";
  }
  const std::string text = R"({"schema":1,"appKey":"com.example.app)" + id +
                           R"(","aliases":["app)" + id + R"(.exe"],"name":"Application )" + id +
                           R"(","updatedAt":"2024-05-01T10:00:00.123Z","groups":[{"id":"g)" + id +
                           R"(","name":"Group","keys":[)" + keys + "]}]}";
  auto profile = qel::profile::decode_profile(text);
  if (!profile)
    throw std::runtime_error("the benchmark's profile does not decode: " + text);
  return *profile;
}

struct Folder {
  fs::path path;
  Folder() {
    path = fs::temp_directory_path() / ("qel-profiles-bench-" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// A profiles file of 200 profiles, written once.
const fs::path& filledFile() {
  static Folder folder;
  static const fs::path path = [] {
    NoLogs logs;
    qel::host::platform::FakeClock clock;
    const fs::path file = folder.path / "profiles.json";
    HostProfileStore store(file, qel::presets::PresetLibrary::builtin(), logs, clock);
    for (int n = 0; n < kProfiles; ++n)
      store.store().upsert(makeProfile(n));
    store.save();
    return file;
  }();
  return path;
}

void BM_OpenAFileOf200Profiles(benchmark::State& state) {
  const fs::path& file = filledFile();
  NoLogs logs;
  qel::host::platform::FakeClock clock;
  const auto presets = qel::presets::PresetLibrary::builtin();
  for (auto _ : state) {
    HostProfileStore store(file, presets, logs, clock);
    benchmark::DoNotOptimize(store.store().revision());
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_OpenAFileOf200Profiles)->Unit(benchmark::kMillisecond);

void BM_SaveAFileOf200Profiles(benchmark::State& state) {
  NoLogs logs;
  qel::host::platform::FakeClock clock;
  HostProfileStore store(filledFile(), qel::presets::PresetLibrary::builtin(), logs, clock);
  for (auto _ : state)
    store.save();
}
BENCHMARK(BM_SaveAFileOf200Profiles)->Unit(benchmark::kMillisecond);

}  // namespace
