#pragma once

#include <atomic>

#include "runtime/Clock.hpp"

namespace qel::host::doubles {

// A clock that moves only when told to. Any thread may read it.
class FakeClock final : public runtime::Clock {
 public:
  // Starts at an arbitrary fixed moment well away from the epoch.
  FakeClock();

  base::MonoTime now() const override;
  std::chrono::system_clock::time_point wallNow() const override;

  void advance(base::Duration by);
  void set(base::MonoTime to);
  void setWall(std::chrono::system_clock::time_point to);

 private:
  std::atomic<base::MonoTime::rep> m_now;
  std::atomic<std::chrono::system_clock::rep> m_wall;
};

}  // namespace qel::host::doubles
