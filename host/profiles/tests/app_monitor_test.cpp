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

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimWorkspace workspace{main};
  doubles::SimAppCatalog catalog;
  doubles::SimImageCodec codec;
  std::shared_ptr<AppMonitor> monitor = AppMonitor::make(workspace, catalog, codec, main);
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
  loop.advanceBy(AppMonitor::kListInterval);
  // The launch and the end so soon after the start's list go in one list, read as it is then.
  EXPECT_EQ(seen, (std::vector<std::string>{"pid 11", "pid 13", "front gimp GIMP gimp",
                                            "list gimp/GIMP"}));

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
  loop.advanceBy(AppMonitor::kListInterval);
  EXPECT_EQ(seen, (std::vector<std::string>{"list", "pid 10", "list org.kde.krita/Krita"}));
}

TEST_F(AppMonitorTest, AMonitorThatIsGoneHearsNothing) {
  workspace.launch({10, "org.kde.krita", "Krita", ActivationPolicy::Regular});
  monitor->start();
  workspace.launch({11, "org.example.Late", "Late", ActivationPolicy::Regular});
  loop.runUntilIdle();  // its list is due a little later
  seen.clear();
  workspace.activate(10);
  monitor.reset();
  loop.advanceBy(AppMonitor::kListInterval);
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
  catalog.setIcon(10, doubles::solidImage(32, 16, 0x336699));
  workspace.activate(10);
  loop.runUntilIdle();
  monitor->start();
  ASSERT_EQ(fronts.size(), 1u);
  ASSERT_TRUE(fronts[0].icon_png);
  const auto png = base::base64Decode(*fronts[0].icon_png);
  ASSERT_TRUE(png);
  EXPECT_EQ(doubles::SimImageCodec::text(*png), "png 64 of 32x16");
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0].apps.size(), 2u);
  EXPECT_EQ(lists[0].apps[0].icon_png, fronts[0].icon_png);
  EXPECT_FALSE(lists[0].apps[1].icon_png);

  // A PNG that cannot be made leaves the icon out; one made before is kept.
  codec.failPng = true;
  catalog.setIcon(12, doubles::solidImage(8, 8, 0x123456));
  workspace.launch({12, "org.example.Late", "Late", ActivationPolicy::Regular});
  monitor->reportAppList();
  ASSERT_EQ(lists.back().apps.size(), 3u);
  EXPECT_EQ(lists.back().apps[0].icon_png, fronts[0].icon_png);
  EXPECT_FALSE(lists.back().apps[2].icon_png);
}

// The PNG codec, counted: how many icons were encoded.
class CountingCodec final : public platform::ImageCodec {
 public:
  std::optional<base::Bytes> png(const base::Image& image, double size) override {
    ++pngs;
    return m_codec.png(image, size);
  }
  std::optional<base::Bytes> jpeg(const base::Image& image, double quality) override {
    return m_codec.jpeg(image, quality);
  }
  int pngs = 0;

 private:
  doubles::SimImageCodec m_codec;
};

class AppListCostTest : public ::testing::Test {
 protected:
  AppListCostTest() {
    monitor->onAppListChanged = [this](const wire::AppListMessage& list) { lists.push_back(list); };
  }
  // A regular application with an icon of its own colour, named after its pid.
  void launch(std::int32_t pid) {
    catalog.setIcon(pid, doubles::solidImage(16, 16, static_cast<std::uint32_t>(pid)));
    workspace.launch(
        {pid, "org.example.App" + std::to_string(pid), "App", ActivationPolicy::Regular});
  }
  static std::vector<std::int32_t> pidsIn(const wire::AppListMessage& list) {
    std::vector<std::int32_t> out;
    for (const auto& app : list.apps)
      out.push_back(std::stoi(app.bundle_id.substr(std::string("org.example.App").size())));
    return out;
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimWorkspace workspace{main};
  doubles::SimAppCatalog catalog;
  CountingCodec codec;
  std::shared_ptr<AppMonitor> monitor = AppMonitor::make(workspace, catalog, codec, main);
  std::vector<wire::AppListMessage> lists;
};

// Many changes of the list encode each application's icon once, while it runs; the lists still
// carry every icon, the front application's included.
TEST_F(AppListCostTest, AnApplicationsIconIsEncodedOnceWhileItRuns) {
  for (std::int32_t pid = 1; pid <= 20; ++pid)
    launch(pid);
  monitor->start();
  EXPECT_EQ(codec.pngs, 20);

  std::vector<wire::FrontAppMessage> fronts;
  monitor->onFrontAppChanged = [&](const wire::FrontAppMessage& m) { fronts.push_back(m); };
  for (std::int32_t round = 0; round < 50; ++round) {
    launch(100 + round % 2);  // an application of its own, now and then gone again
    workspace.activate(1 + round % 20);
    loop.advanceBy(AppMonitor::kListInterval);
    workspace.terminate(100 + round % 2);
    loop.advanceBy(AppMonitor::kListInterval);
  }
  // Each list forgets what ended: the two that come and go are encoded every time they come.
  EXPECT_EQ(codec.pngs, 20 + 50);
  ASSERT_GE(lists.size(), 100u);
  ASSERT_EQ(lists.back().apps.size(), 20u);
  const wire::AppListMessage first = lists.front();
  EXPECT_EQ(lists.back(), first);
  for (const auto& app : lists.back().apps)
    EXPECT_EQ(doubles::SimImageCodec::text(*base::base64Decode(app.icon_png.value())),
              "png 64 of 16x16");
  ASSERT_EQ(fronts.size(), 50u);
  EXPECT_EQ(fronts.back().icon_png, first.apps[(49 % 20)].icon_png);

  // A new session does not encode them again.
  monitor->stop();
  monitor->start();
  EXPECT_EQ(codec.pngs, 20 + 50);
  EXPECT_EQ(lists.back(), first);
}

// A burst of changes makes at most one list per interval, the first at once, and the last list
// tells how the burst ended.
TEST_F(AppListCostTest, ABurstOfChangesMakesABoundedNumberOfLists) {
  launch(1);
  monitor->start();
  ASSERT_EQ(lists.size(), 1u);
  loop.advanceBy(std::chrono::seconds(1));

  // A change after a quiet time is told without waiting.
  launch(2);
  loop.runUntilIdle();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(pidsIn(lists.back()), (std::vector<std::int32_t>{1, 2}));

  // A thousand changes in a second, one every millisecond.
  lists.clear();
  for (std::int32_t n = 0; n < 1000; ++n) {
    if (n % 2 == 0)
      launch(1000 + n);
    else
      workspace.terminate(1000 + n - 1);
    loop.advanceBy(std::chrono::milliseconds(1));
  }
  launch(3);
  loop.advanceBy(AppMonitor::kListInterval);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::milliseconds(1000) + AppMonitor::kListInterval);
  const auto bound = static_cast<std::size_t>(
      seconds / std::chrono::duration<double>(AppMonitor::kListInterval) + 1);
  EXPECT_LE(lists.size(), bound);
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(pidsIn(lists.back()), (std::vector<std::int32_t>{1, 2, 3}));

  // Changes that undo each other within an interval send nothing: the tablet has that list.
  loop.advanceBy(std::chrono::seconds(1));
  launch(5);
  loop.runUntilIdle();
  lists.clear();
  launch(4);
  loop.advanceBy(std::chrono::milliseconds(10));
  workspace.terminate(4);
  loop.advanceBy(std::chrono::seconds(1));
  EXPECT_TRUE(lists.empty());
}

TEST(PngIconData, NothingWithoutAnImage) {
  doubles::SimImageCodec codec;
  EXPECT_FALSE(pngIconData(std::nullopt, 48, codec));
  EXPECT_EQ(doubles::SimImageCodec::text(*pngIconData(doubles::solidImage(4, 4, 0), 48, codec)),
            "png 48 of 4x4");
}

}  // namespace
}  // namespace qel::host::profiles
