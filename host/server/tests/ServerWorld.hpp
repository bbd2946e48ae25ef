// A server's world for tests: the simulated world in a fresh temporary home.
#pragma once

#include "TempHome.hpp"
#include "doubles/world/SimWorld.hpp"

namespace qel::host::fakes {

// Declared before the world, so that the home is there before the world's folders are made in
// it, and still there until they are gone.
struct TestHome {
  qel::testing::TempHome home;
};

struct ServerWorld : TestHome, world::SimWorld {
  explicit ServerWorld(const world::SimWorld::Adjust& adjust = {})
      : world::SimWorld(home.root(), adjust) {}
};

}  // namespace qel::host::fakes
