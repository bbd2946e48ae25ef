// What the program tests that run qelhost under an X server share: the X server (with a window
// manager) in the test's own network, since X clients find a server by a socket name that is
// kept per network and both must share one; a home of the test's own with a folder per process
// for its output; and the check of a picture's colour at a point.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "OwnNetwork.hpp"
#include "TempHome.hpp"
#include "XServer.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"

namespace qel::tablet {

class ProgramOnXTest : public host::testing::XServerTest {
 protected:
  ProgramOnXTest() : host::testing::XServerTest(/*windowManager=*/true) {}
  void SetUp() override {
    if (auto refused = host::testing::enterOwnNetwork())
      GTEST_SKIP() << *refused;
    host::testing::XServerTest::SetUp();
    // A first launch opens the setup checklist, which would cover the windows these tests stream.
    host::linux_system::makeQSettingsDefaults(home.config() / "Qelhost/Qelhost.ini")
        ->set("setupChecklistShown", true);
    // So would a missing Avahi daemon, which the test's network never has: the program hears
    // that one answers (and asks the X server for everything else).
    const auto permissions = home.root() / "permissions.json";
    std::ofstream(permissions) << R"({"discoveryDaemon": true})";
    ::setenv("QELHOST_PERMISSIONS", permissions.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QELHOST_PERMISSIONS");
    host::testing::XServerTest::TearDown();
  }
  std::filesystem::path output(const std::string& name) {
    auto folder = home.root() / name;
    std::filesystem::create_directories(folder);
    return folder;
  }
  host::testing::TempHome home;
};

// `seen` is `colour` (0xRRGGBB), give or take what the video's compression changes.
inline bool isColour(const QColor& seen, unsigned long colour) {
  const QColor wanted = QColor::fromRgb(static_cast<QRgb>(colour));
  return std::abs(seen.red() - wanted.red()) <= 24 &&
         std::abs(seen.green() - wanted.green()) <= 24 &&
         std::abs(seen.blue() - wanted.blue()) <= 24;
}

// How many of the picture's pixels are `colour`, give or take.
inline int pixelsOfColour(const QImage& picture, unsigned long colour) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      count += isColour(picture.pixelColor(x, y), colour) ? 1 : 0;
  return count;
}

// The picture shows `colour` (0xRRGGBB) at `at`, give or take what the video's compression
// changes.
inline void expectColourAt(const QImage& picture, QPoint at, unsigned long colour) {
  const QColor seen = picture.pixelColor(at);
  const QColor wanted = QColor::fromRgb(static_cast<QRgb>(colour));
  EXPECT_NEAR(seen.red(), wanted.red(), 24) << at.x() << "," << at.y();
  EXPECT_NEAR(seen.green(), wanted.green(), 24) << at.x() << "," << at.y();
  EXPECT_NEAR(seen.blue(), wanted.blue(), 24) << at.x() << "," << at.y();
}

}  // namespace qel::tablet
