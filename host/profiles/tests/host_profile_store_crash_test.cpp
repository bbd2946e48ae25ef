// Saving is crash-safe: a process killed at any moment while it saves leaves a profiles file
// that loads whole, the old one or the new one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "ProfileFixtures.hpp"
#include "TempHome.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "profiles/HostProfileStore.hpp"

#include <qel/time.hpp>

namespace qel::host::profiles {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kProfiles = 40;

// A log sink that keeps nothing: the saver runs until it is killed.
class NoLogs final : public runtime::LogSink {
 public:
  void write(const runtime::LogRecord&) override {}
};

// The child: saves the profiles over and over, one of them larger or smaller each time, and
// says once that it has started.
[[noreturn]] void saveUntilKilled(const fs::path& path, int ready) {
  NoLogs logs;
  doubles::TestLoop loop;
  HostProfileStore store(path, presets::PresetLibrary::builtin(), logs, loop.makeQueue("saves"));
  const char started = 1;
  if (::write(ready, &started, 1) != 1)
    ::_exit(2);
  std::string stamp = "2030-01-01T00:00:00Z";
  for (int round = 0;; ++round) {
    stamp = *time::profile_timestamp_after(stamp, stamp);
    // A name of 0 to 6 kB, so that the file grows and shrinks.
    store.upsert(testProfile("com.example.app0",
                             std::string(static_cast<std::size_t>(round % 7) * 1000, 'x'), stamp));
    store.flush();
  }
}

TEST(HostProfileStoreCrash, AProcessKilledWhileSavingLeavesAWholeFileEveryTime) {
  testing::TempHome home;
  const fs::path path = home.data() / "Qelhost/profiles.json";
  {
    NoLogs logs;
    doubles::TestLoop loop;
    HostProfileStore seed(path, presets::PresetLibrary::builtin(), logs, loop.makeQueue("saves"));
    for (std::size_t i = 0; i < kProfiles; ++i)
      seed.store().upsert(
          testProfile("com.example.app" + std::to_string(i), "App " + std::to_string(i)));
    seed.save();
    seed.flush();
  }
  std::mt19937 random(20240501);
  std::uniform_int_distribution<int> pause(0, 4000);  // microseconds after the child started
  // At least 50 kills however slow the machine, and more while the time allows.
  const auto deadline = std::chrono::steady_clock::now() + 40s;
  int kills = 0;
  for (; kills < 50 || (kills < 300 && std::chrono::steady_clock::now() < deadline); ++kills) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      saveUntilKilled(path, ready[1]);
    }
    ::close(ready[1]);
    char started = 0;
    const bool began = ::read(ready[0], &started, 1) == 1;
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(pause(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(began) << "the saver did not start";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saver ended by itself";

    store::ProfileStore check;
    const auto report = check.load_json(readFile(path));
    ASSERT_TRUE(report) << "after kill " << kills << ": " << report.error().text();
    ASSERT_EQ(report->skipped, std::vector<std::string>{}) << "after kill " << kills;
    ASSERT_EQ(report->loaded, kProfiles) << "after kill " << kills;
  }

  // What the kills cut short is cleared by the next start.
  NoLogs logs;
  doubles::TestLoop loop;
  HostProfileStore next(path, presets::PresetLibrary::builtin(), logs, loop.makeQueue("saves"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(path.parent_path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"profiles.json"});
}

}  // namespace
}  // namespace qel::host::profiles
