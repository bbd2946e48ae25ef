// The small models the App Profiles window shares: the front application it marks, which never
// becomes this program itself, and the keyboard layouts it names, followed as they change.
#include <gtest/gtest.h>

#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "input/LayoutService.hpp"
#include "profiles/LayoutModel.hpp"
#include "profiles/ProfileDetail.hpp"
#include "profiles/ProfilesSelection.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::profiles {
namespace {

constexpr char kOwnKey[] = "com.vosk.qelhost";

platform::RunningApp app(std::int32_t pid, std::optional<std::string> key) {
  return {.pid = pid,
          .appKey = std::move(key),
          .localizedName = {},
          .policy = platform::ActivationPolicy::Regular};
}

class FrontAppTrackerTest : public ::testing::Test {
 protected:
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimWorkspace workspace{main};
  FrontAppTracker tracker{workspace, kOwnKey};
};

TEST_F(FrontAppTrackerTest, FollowsEveryOtherApplicationOnceStarted) {
  workspace.launch(app(1, "org.kde.krita"));
  workspace.launch(app(2, kOwnKey));
  workspace.launch(app(3, std::nullopt));
  workspace.launch(app(4, "org.inkscape.Inkscape"));
  workspace.activate(1);
  loop.runUntilIdle();
  EXPECT_EQ(tracker.appKey(), std::nullopt);  // nothing until the window first opens

  tracker.start();
  EXPECT_EQ(tracker.appKey(), "org.kde.krita");
  workspace.activate(2);  // this program's own window
  workspace.activate(3);  // an application without a key
  loop.runUntilIdle();
  EXPECT_EQ(tracker.appKey(), "org.kde.krita");
  workspace.activate(4);
  loop.runUntilIdle();
  EXPECT_EQ(tracker.appKey(), "org.inkscape.Inkscape");
  tracker.start();  // a second start installs nothing more
  EXPECT_EQ(tracker.appKey(), "org.inkscape.Inkscape");
}

TEST_F(FrontAppTrackerTest, StartingWithThisProgramInFrontTakesNothing) {
  workspace.launch(app(2, kOwnKey));
  workspace.activate(2);
  loop.runUntilIdle();
  tracker.start();
  EXPECT_EQ(tracker.appKey(), std::nullopt);
  EXPECT_TRUE(tracker.started());
}

TEST_F(FrontAppTrackerTest, AFixedFrontApplicationStaysAndWatchesNothing) {
  workspace.launch(app(1, "org.kde.krita"));
  workspace.activate(1);
  tracker.fix("org.gimp.GIMP");
  tracker.start();
  EXPECT_FALSE(tracker.started());
  EXPECT_EQ(tracker.appKey(), "org.gimp.GIMP");
}

TEST_F(FrontAppTrackerTest, FixedAfterItStartedItFollowsNothingMore) {
  // The program starts following at once; the preview fixes its sample application later.
  workspace.launch(app(1, "org.kde.krita"));
  workspace.launch(app(4, "org.inkscape.Inkscape"));
  tracker.start();
  tracker.fix("org.gimp.GIMP");
  workspace.activate(4);
  loop.runUntilIdle();
  EXPECT_EQ(tracker.appKey(), "org.gimp.GIMP");
}

platform::LayerTexts letters(std::string row) {
  // The plain letters on the Q W E R T Y positions (Mac key codes 12, 13, 14, 15, 17, 16): all
  // that the layout's family is read from.
  platform::LayerTexts texts{};
  const std::uint16_t positions[] = {12, 13, 14, 15, 17, 16};
  for (std::size_t i = 0; i < row.size(); ++i)
    texts[0][positions[i]] = std::string(1, row[i]);
  return texts;
}

TEST(LayoutModelTest, NamesTheLayoutAndFollowsItsChanges) {
  doubles::SimKeyboardLayouts layouts;
  doubles::RecordingLogSink logs;
  layouts.addLayout({"xkb:fr", "Français", true}, letters("azerty"));
  layouts.addLayout({"xkb:us(dvorak)", "Dvorak", true}, letters("',.pyf"));
  layouts.addLayout({"xkb:de", "Deutsch (QWERTZ)", true}, letters("qwertz"));
  layouts.addLayout({"xkb:xx", "Made up", true}, letters("123456"));
  layouts.setCurrent("xkb:fr");
  layouts.setCurrentAsciiCapable("xkb:fr");
  input::LayoutService service(layouts, logs);
  service.start();

  LayoutModel model(service);
  int changes = 0;
  const auto watching = model.model().subscribe([&](runtime::ModelField) { ++changes; });
  EXPECT_EQ(keyboardLayoutLine(model.model().state().current.get()),
            "Keyboard on this computer: Français (AZERTY)");

  struct Case {
    const char* id;
    QString line;
  };
  for (const auto& c : std::vector<Case>{
           {"xkb:us(dvorak)", "Keyboard on this computer: Dvorak"},  // the family is the name
           {"xkb:de", "Keyboard on this computer: Deutsch (QWERTZ)"},
           {"xkb:xx", "Keyboard on this computer: Made up"},  // no family
       }) {
    layouts.setCurrent(c.id);
    layouts.fireChange();
    EXPECT_EQ(keyboardLayoutLine(model.model().state().current.get()), c.line) << c.id;
  }
  EXPECT_EQ(changes, 6);  // both maps published after each of the three changes
  EXPECT_EQ(keyboardLayoutLine(nullptr), "Keyboard on this computer: unknown");
}

}  // namespace
}  // namespace qel::host::profiles
