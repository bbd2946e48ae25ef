// The program's tests on an X server of their own, in a network of their own: X clients reach a
// server by a socket name that is kept per network, so the program and its X server share one.
#pragma once

#include <gtest/gtest.h>

#include "OwnNetwork.hpp"
#include "TempHome.hpp"
#include "XServer.hpp"

namespace qel::host::app {

class XServerInOwnNetworkTest : public testing::XServerTest {
 protected:
  void SetUp() override {
    if (auto refused = testing::enterOwnNetwork())
      GTEST_SKIP() << *refused;
    testing::XServerTest::SetUp();
  }
  testing::TempHome home;
};

}  // namespace qel::host::app
