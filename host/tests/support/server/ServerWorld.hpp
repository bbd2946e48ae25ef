// A server's world for tests: the simulated world in a fresh temporary home.
#pragma once

#include "doubles/world/SimWorld.hpp"
#include "tests/support/TempHome.hpp"

namespace qel::host::testing {

// Declared before the world, so that the home is there before the world's folders are made in
// it, and still there until they are gone.
struct TestHome {
  qel::host::testing::TempHome home;
};

struct ServerWorld : TestHome, doubles::SimWorld {
  explicit ServerWorld(const doubles::SimWorld::Adjust& adjust = {})
      : doubles::SimWorld(home.root(), adjust) {}
};

}  // namespace qel::host::testing
