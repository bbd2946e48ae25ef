/*
 * Keeps the monotonic and wall times as raw tick counts in atomics, so any thread can read them
 * while a test moves them.
 */
#include "doubles/platform/FakeClock.hpp"

namespace qel::host::doubles {

namespace {
constexpr auto kStart = std::chrono::hours(24 * 365);
// 2026-01-01T00:00:00Z
constexpr auto kWallStart = std::chrono::sys_days(std::chrono::year(2026) / 1 / 1);
}  // namespace

FakeClock::FakeClock()
    : m_now(std::chrono::duration_cast<base::Duration>(kStart).count()),
      m_wall(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                 kWallStart.time_since_epoch())
                 .count()) {}

base::MonoTime FakeClock::now() const {
  return base::MonoTime(base::Duration(m_now.load()));
}

std::chrono::system_clock::time_point FakeClock::wallNow() const {
  return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(m_wall.load()));
}

// Moves both times by the same amount, the wall time truncated to system-clock ticks; the two
// stores are separate, so a reader between them sees only the monotonic time moved.
void FakeClock::advance(base::Duration by) {
  set(runtime::deadlineAfter(now(), by));
  m_wall.fetch_add(std::chrono::duration_cast<std::chrono::system_clock::duration>(by).count());
}

void FakeClock::set(base::MonoTime to) {
  m_now.store(to.time_since_epoch().count());
}

// set and setWall each move one time only, to any value, backwards too.
void FakeClock::setWall(std::chrono::system_clock::time_point to) {
  m_wall.store(to.time_since_epoch().count());
}

}  // namespace qel::host::doubles
