// The profiles file as the host keeps it, at the size of a well-used one: 200 profiles of a few
// quick keys each. Opening the store (reading the file and loading it into the core) and saving it
// (the core's text, a temporary file flushed to disk, renamed over the old one, the folder
// flushed), in a temporary folder of the benchmark's own. Then what a careless or hostile tablet
// or an older version may bring: 2,000 upserts in a burst, each listed again for the window as
// the server does, a file of 16,000 profiles opened at start, and a file near the largest read of
// 330,000 small entries, all but the store's 256 kept for the next save.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "doubles/platform/TestLoop.hpp"
#include "profiles/HostProfileStore.hpp"
#include "profiles/ProfileLibrary.hpp"
#include "runtime/Logger.hpp"

#include <qel/profile.hpp>
#include <qel/time.hpp>

namespace {

namespace fs = std::filesystem;
using qel::host::profiles::HostProfileStore;
using qel::host::profiles::ProfileLibrary;

constexpr int kProfiles = 200;

class NoLogs final : public qel::host::runtime::LogSink {
 public:
  void write(const qel::host::runtime::LogRecord&) override {}
};

qel::profile::Profile makeProfile(int n, std::string_view stamp = "2024-05-01T10:00:00.123Z") {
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
                           R"(","updatedAt":")" + std::string(stamp) + R"(","groups":[{"id":"g)" +
                           id + R"(","name":"Group","keys":[)" + keys + "]}]}";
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

// A file of `count` profiles as a store without limits writes it, written once.
fs::path writeFile(int count) {
  static Folder folder;
  const fs::path file = folder.path / ("profiles-" + std::to_string(count) + ".json");
  qel::store::ProfileStore store(qel::presets::PresetLibrary::builtin());
  for (int n = 0; n < count; ++n)
    store.upsert(makeProfile(n));
  const std::string text = store.save_json();
  std::FILE* out = std::fopen(file.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return file;
}

const fs::path& filledFile() {
  static const fs::path path = writeFile(kProfiles);
  return path;
}

void BM_OpenAFileOf200Profiles(benchmark::State& state) {
  const fs::path& file = filledFile();
  NoLogs logs;
  qel::host::doubles::TestLoop loop;
  auto& saves = loop.makeQueue("saves");
  const auto presets = qel::presets::PresetLibrary::builtin();
  for (auto _ : state) {
    HostProfileStore store(file, presets, logs, saves);
    benchmark::DoNotOptimize(store.store().revision());
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_OpenAFileOf200Profiles)->Unit(benchmark::kMillisecond);

void BM_SaveAFileOf200Profiles(benchmark::State& state) {
  NoLogs logs;
  qel::host::doubles::TestLoop loop;
  HostProfileStore store(filledFile(), qel::presets::PresetLibrary::builtin(), logs,
                         loop.makeQueue("saves"));
  for (auto _ : state) {
    store.save();
    store.flush();
  }
}
BENCHMARK(BM_SaveAFileOf200Profiles)->Unit(benchmark::kMillisecond);

// A tablet's 2,000 upserts of 100 applications, each stored, listed again for the window, and
// the file written once they are over (with real time, one write a moment after the burst).
void BM_BurstOf2000Upserts(benchmark::State& state) {
  NoLogs logs;
  qel::host::doubles::TestLoop loop;
  auto& saves = loop.makeQueue("saves");
  Folder folder;
  std::vector<qel::profile::Profile> burst;
  std::string stamp = "2030-01-01T00:00:00Z";
  for (int n = 0; n < 2000; ++n) {
    stamp = *qel::time::profile_timestamp_after(stamp, stamp);
    burst.push_back(makeProfile(n % 100, stamp));
  }
  for (auto _ : state) {
    fs::remove(folder.path / "profiles.json");
    ProfileLibrary library(std::make_unique<HostProfileStore>(
        folder.path / "profiles.json", qel::presets::PresetLibrary::builtin(), logs, saves));
    for (const auto& profile : burst) {
      benchmark::DoNotOptimize(library.upsert(profile));
      library.reload();
    }
    library.hostStore().flush();
  }
}
BENCHMARK(BM_BurstOf2000Upserts)->Unit(benchmark::kMillisecond);

// A file an older version without limits wrote, opened as the program starts.
// The program's start with `file`: the store and the window's list. `kept`: the profiles the
// store must hold afterwards, where the file says.
void openAtStart(benchmark::State& state, const fs::path& file, std::optional<std::size_t> kept) {
  NoLogs logs;
  qel::host::doubles::TestLoop loop;
  auto& saves = loop.makeQueue("saves");
  for (auto _ : state) {
    ProfileLibrary library(std::make_unique<HostProfileStore>(
        file, qel::presets::PresetLibrary::builtin(), logs, saves));
    benchmark::DoNotOptimize(library.store().revision());
    if (kept && library.store().user_profiles().size() != *kept)
      state.SkipWithError("the file did not load");
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

void BM_OpenAFileOf16000Profiles(benchmark::State& state) {
  static const fs::path file = writeFile(16000);
  openAtStart(state, file, std::nullopt);
}
BENCHMARK(BM_OpenAFileOf16000Profiles)->Unit(benchmark::kMillisecond);

// Near the largest file read: 330,000 small profiles written compactly by hand or by another
// version. The store keeps 256 of them; the others stay in the file as they are.
fs::path writeLargeCompactFile() {
  static Folder folder;
  const fs::path file = folder.path / "profiles-large.json";
  std::string text = R"({"schema":1,"revision":7,"profiles":[)";
  for (int n = 0; n < 330000; ++n) {
    if (n > 0)
      text += ',';
    const std::string id = std::to_string(n);
    text += R"({"schema":1,"appKey":"app)" + id + R"(","name":"App )" + id +
            R"(","updatedAt":"2024-05-01T10:00:00Z","groups":[]})";
  }
  text += "]}";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return file;
}

void BM_OpenALargeFileOf330000Entries(benchmark::State& state) {
  static const fs::path file = writeLargeCompactFile();
  openAtStart(state, file, 256);
}
BENCHMARK(BM_OpenALargeFileOf330000Entries)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
