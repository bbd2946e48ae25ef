// The profile store at the size of a well-used profiles file: 200 profiles, about 100 KB of text.
// Resolving an application, saving the file and loading it, with nlohmann::json's bare parse of
// the same text as the yardstick for the load.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "qel/store.hpp"

namespace {

using qel::profile::Profile;

constexpr int kProfiles = 200;

// The loops over g and k each run once, so a profile has one group with one key. For n = 5: app
// key "com.example.app5", alias "app5.exe", key id "com.example.app5.key00", plus fallbacks with a
// 7.5-degree rotate step.
Profile make_profile(int n) {
  Profile profile;
  profile.app_key = "com.example.app" + std::to_string(n);
  profile.aliases = std::vector<std::string>{"app" + std::to_string(n) + ".exe"};
  profile.name = "Application " + std::to_string(n);
  profile.updated_at = "2024-05-01T10:00:00.123Z";
  for (int g = 0; g < 1; ++g) {
    qel::profile::ProfileGroup group{
        "group" + std::to_string(g), "Group " + std::to_string(g), {}, std::nullopt};
    for (int k = 0; k < 1; ++k) {
      qel::profile::QuickKey key;
      key.id = profile.app_key + ".key" + std::to_string(g) + std::to_string(k);
      key.name = "Key " + std::to_string(k);
      key.action.action_type = "shortcut";
      key.action.shortcut = qel::profile::Shortcut{
          qel::profile::key_spec_with_char_and_hid(std::string(1, static_cast<char>('a' + k)),
                                                   static_cast<std::uint16_t>(4 + k)),
          8, std::nullopt, std::nullopt};
      group.keys.push_back(std::move(key));
    }
    profile.groups.push_back(std::move(group));
  }
  profile.fallbacks.emplace();
  profile.fallbacks->rotate_step_degrees = 7.5;
  return profile;
}

// One store shared by every benchmark here; the static bool's initializer runs the 200 upserts
// exactly once, on the first call.
qel::store::ProfileStore& filled_store() {
  static qel::store::ProfileStore store;
  static const bool filled = [] {
    for (int n = 0; n < kProfiles; ++n)
      store.upsert(make_profile(n));
    return true;
  }();
  (void)filled;
  return store;
}

// Saved once from the filled store; it is the input for the loads and the byte count for the
// saves.
const std::string& file_text() {
  static const std::string text = filled_store().save_json();
  return text;
}

void BM_ResolveLastOf200(benchmark::State& state) {
  auto& store = filled_store();
  // The upper-case form of profile 199's alias, app199.exe.
  const std::string key = "APP" + std::to_string(kProfiles - 1) + ".EXE";
  for (auto _ : state)
    benchmark::DoNotOptimize(store.resolve(key));
}
BENCHMARK(BM_ResolveLastOf200);

// Falls through every user profile and every preset to the "*" preset.
void BM_ResolveUnknownAmong200(benchmark::State& state) {
  auto& store = filled_store();
  for (auto _ : state)
    benchmark::DoNotOptimize(store.resolve("com.nowhere"));
}
BENCHMARK(BM_ResolveUnknownAmong200);

void BM_SaveJson200(benchmark::State& state) {
  auto& store = filled_store();
  for (auto _ : state)
    benchmark::DoNotOptimize(store.save_json());
  // Throughput assumes each save produces text of the same size as the first one.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file_text().size()));
  state.counters["bytes"] = static_cast<double>(file_text().size());
}
BENCHMARK(BM_SaveJson200);

// Parse, strict reading, validation and the duplicate check, then the swap.
void BM_LoadJson200(benchmark::State& state) {
  // The same store takes every load, so each iteration after the first replaces profiles already
  // present.
  qel::store::ProfileStore store;
  const std::string& text = file_text();
  for (auto _ : state)
    benchmark::DoNotOptimize(store.load_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LoadJson200);

void BM_NlohmannParse200(benchmark::State& state) {
  const std::string& text = file_text();
  for (auto _ : state)
    benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_NlohmannParse200);

}  // namespace
