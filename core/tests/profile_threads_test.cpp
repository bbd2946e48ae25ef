// The profile store and the built-in presets under concurrent use. Label "threads": run under
// ThreadSanitizer by scripts/test --tsan.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qel/presets.hpp"
#include "qel/store.hpp"

namespace qel::store {
namespace {

using presets::PresetLibrary;
using profile::Profile;

Profile make(std::string app_key, std::string updated_at, std::string name) {
  Profile profile;
  profile.app_key = std::move(app_key);
  profile.name = std::move(name);
  profile.updated_at = std::move(updated_at);
  return profile;
}

TEST(ProfileThreads, OneObjectForConcurrentFirstUse) {
  // Each test binary is its own process, so the library is first made here, by whichever
  // thread gets there first.
  std::vector<std::shared_ptr<const PresetLibrary>> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen)
    threads.emplace_back([&slot] { slot = PresetLibrary::builtin(); });
  for (std::thread& thread : threads)
    thread.join();
  for (const auto& library : seen)
    EXPECT_EQ(library, seen.front());
  EXPECT_EQ(PresetLibrary::builtin(), seen.front());
}

TEST(ProfileThreads, ConcurrentUpsertsLoseNothing) {
  ProfileStore store;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Each thread edits its own application twice per round: a new profile, then a newer one.
        const std::string key = "com.t" + std::to_string(t) + ".app" + std::to_string(i);
        store.upsert(make(key, "2024-01-01T00:00:00Z", key));
        store.upsert(make(key, "2024-01-01T00:00:01Z", key + "+"));
        store.upsert(make(key, "2024-01-01T00:00:00Z", key + "-"));  // stale, no change
      }
    });
  }
  // Readers meanwhile see whole states: the revision never goes back, and a saved text always
  // loads with the revision it was saved at.
  std::vector<std::thread> readers;
  std::vector<int> faults(2, 0);
  for (int& fault_count : faults) {
    readers.emplace_back([&store, &fault_count] {
      std::uint64_t last = 0;
      for (int i = 0; i < 40; ++i) {
        const auto snapshot = store.snapshot();
        fault_count += snapshot.revision < last ? 1 : 0;
        last = snapshot.revision;
        ProfileStore copy(PresetLibrary::from_profiles({}));
        const auto report = copy.load_json(store.save_json());
        fault_count += !report || !report->skipped.empty() || report->revision < last ? 1 : 0;
        (void)store.resolve("com.t1.app1");
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (std::thread& thread : readers)
    thread.join();
  EXPECT_EQ(faults, (std::vector<int>{0, 0}));
  EXPECT_EQ(store.revision(), 2u * kThreads * kPerThread);
  const auto profiles = store.user_profiles();
  ASSERT_EQ(profiles.size(), static_cast<std::size_t>(kThreads * kPerThread));
  for (const Profile& profile : profiles)
    EXPECT_EQ(profile.name, profile.app_key + "+");
}

}  // namespace
}  // namespace qel::store
