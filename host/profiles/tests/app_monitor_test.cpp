// The front application monitor over the simulated workspace, and the names the tablet shows.
#include "profiles/AppMonitor.hpp"

#include <gtest/gtest.h>

#include "base/Base64.hpp"
#include "doubles/platform/SimAppCatalog.hpp"
#include "doubles/platform/SimImageCodec.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "doubles/platform/TestLoop.hpp"

namespace qel::host::profiles {
namespace {

using platform::ActivationPolicy;
using platform::RunningApp;

TEST(NormalizedAppName, CleansTheNameTheTabletShows) {
  struct Case {
    std::optional<std::string> name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Sketch 2024", "Sketch"},
      {"Paint 3.1.2", "Paint"},
      {"Paint v3.1", "Paint"},
      {"Tool 7", "Tool 7"},           // a version needs a dot
      {"Tool 2100", "Tool 2100"},     // not a year from 1900 to 2099
      {"Tool V3.1", "Tool V3.1"},     // only a lower-case v
      {"Tool 1.2 2024", "Tool 1.2"},  // one suffix only
      {"Adobe Illustrator 2025", "Illustrator"},
      {"Adobe", "Adobe"},
      {"Adobe ", "Adobe"},  // trimmed first
      {"notes", "Notes"},
      {"iMovie", "iMovie"},
      {"3d paint", "3d paint"},
      {"écrire", "Écrire"},
      {"  Krita\n", "Krita"},
      {"Krita\u00a02024", "Krita"},  // any white space
      {"   ", "org.example.app"},
      {std::nullopt, "org.example.app"},
      {"", "org.example.app"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalizedAppName(c.name, "org.example.app"), c.expected)
        << c.name.value_or("(none)");
}

class AppMonitorTest : public ::testing::Test {
 protected:
  AppMonitorTest() {
    monitor->onFrontAppChanged = [this](const wire::FrontAppMessage& m) {
      seen.push_back("front " + m.bundle_id + " " + m.name + " " + m.app_key.value_or("-") +
                     (m.icon_png ? " icon" : ""));
    };
    monitor->onFrontPIDChanged = [this](std::int32_t pid) {
      seen.push_back("pid " + std::to_string(pid));
    };
    monitor->onAppListChanged = [this](const wire::AppListMessage& list) {
      std::string line = "list";
      for (const auto& app : list.apps)
        line += " " + app.bundle_id + "/" + app.name;
      seen.push_back(line);
    };
  }

  platform::TestLoop loop;
  platform::SerialQueue& main = loop.makeQueue("main");
  platform::SimWorkspace workspace{main};
  platform::SimAppCatalog catalog;
  platform::SimImageCodec codec;
  std::shared_ptr<AppMonitor> monitor = AppMonitor::make(workspace, catalog, codec);
  std::vector<std::string> seen;
};

TEST_F(AppMonitorTest, StartReportsTheFrontAndTheListThenEveryChangeUntilStop) {
  workspace.launch({10, "org.kde.krita", "krita", ActivationPolicy::Regular});
  workspace.launch({11, std::nullopt, "xterm", ActivationPolicy::Regular});
  workspace.launch({12, "org.example.Tray", "Tray", ActivationPolicy::Accessory});
  workspace.launch({13, "gimp", "GIMP 2.10", ActivationPolicy::Regular});
  workspace.activate(10);
  loop.runUntilIdle();

  monitor->start();
  EXPECT_EQ(seen, (std::vector<std::string>{"pid 10", "front org.kde.krita Krita org.kde.krita",
                                            "list org.kde.krita/Krita gimp/GIMP"}));

  seen.clear();
  workspace.activate(11);  // no app key: its pid only
  workspace.activate(13);
  workspace.launch({14, "org.example.Bg", "Bg", ActivationPolicy::Prohibited});
  workspace.terminate(10);
  loop.runUntilIdle();
  // Each report reads the list as it is when it runs.
  EXPECT_EQ(seen, (std::vector<std::string>{"pid 11", "pid 13", "front gimp GIMP gimp",
                                            "list gimp/GIMP", "list gimp/GIMP"}));

  // A second start replaces the observers: each change is still reported once.
  seen.clear();
  monitor->start();
  workspace.activate(11);
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"pid 13", "front gimp GIMP gimp", "list gimp/GIMP",
                                            "pid 11"}));

  seen.clear();
  workspace.activate(13);
  monitor->stop();  // before the report reaches it
  workspace.launch({15, "org.example.New", "New", ActivationPolicy::Regular});
  loop.runUntilIdle();
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(monitor->started());
}

TEST_F(AppMonitorTest, WithoutAFrontApplicationOnlyTheListAndUnsetCallbacksAreSkipped) {
  monitor->onFrontAppChanged = nullptr;
  monitor->start();
  EXPECT_EQ(seen, (std::vector<std::string>{"list"}));
  workspace.launch({10, "org.kde.krita", "Krita", ActivationPolicy::Regular});
  workspace.activate(10);
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"list", "list org.kde.krita/Krita", "pid 10"}));
}

TEST_F(AppMonitorTest, AMonitorThatIsGoneHearsNothing) {
  workspace.launch({10, "org.kde.krita", "Krita", ActivationPolicy::Regular});
  monitor->start();
  seen.clear();
  workspace.activate(10);
  monitor.reset();
  loop.runUntilIdle();
  EXPECT_TRUE(seen.empty());
}

// Each application's icon goes as a 64-point PNG in Base64; one without an icon, or whose PNG
// cannot be made, goes without.
TEST_F(AppMonitorTest, ApplicationsCarryTheirIconAsA64PointPng) {
  std::vector<wire::FrontAppMessage> fronts;
  std::vector<wire::AppListMessage> lists;
  monitor->onFrontAppChanged = [&](const wire::FrontAppMessage& m) { fronts.push_back(m); };
  monitor->onAppListChanged = [&](const wire::AppListMessage& m) { lists.push_back(m); };
  workspace.launch({10, "org.kde.krita", "Krita", ActivationPolicy::Regular});
  workspace.launch({11, "wmclass.xterm", "xterm", ActivationPolicy::Regular});
  catalog.setIcon(10, platform::solidImage(32, 16, 0x336699));
  workspace.activate(10);
  loop.runUntilIdle();
  monitor->start();
  ASSERT_EQ(fronts.size(), 1u);
  ASSERT_TRUE(fronts[0].icon_png);
  const auto png = platform::base64Decode(*fronts[0].icon_png);
  ASSERT_TRUE(png);
  EXPECT_EQ(platform::SimImageCodec::text(*png), "png 64 of 32x16");
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0].apps.size(), 2u);
  EXPECT_EQ(lists[0].apps[0].icon_png, fronts[0].icon_png);
  EXPECT_FALSE(lists[0].apps[1].icon_png);

  codec.failPng = true;
  monitor->reportAppList();
  EXPECT_FALSE(lists.back().apps[0].icon_png);
}

TEST(PngIconData, NothingWithoutAnImage) {
  platform::SimImageCodec codec;
  EXPECT_FALSE(pngIconData(std::nullopt, 48, codec));
  EXPECT_EQ(platform::SimImageCodec::text(*pngIconData(platform::solidImage(4, 4, 0), 48, codec)),
            "png 48 of 4x4");
}

}  // namespace
}  // namespace qel::host::profiles
