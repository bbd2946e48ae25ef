// The Fit button over the scripted desktop: when it shows, where it goes, what a press does, and
// how the setting, the start and the stop of tracking govern it.
#include "sources/FitButtonController.hpp"

#include <gtest/gtest.h>

#include "RecordingFitButtonPanels.hpp"
#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/SimWindowControl.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "doubles/platform/TestLoop.hpp"

namespace qel::host::sources {
namespace {

using base::RectD;
using Target = ports::FitButtonPort::Target;

// Pids of the two launched applications; kCanvas is the id of Sketch's one window.
constexpr std::int32_t kSketch = 501, kOther = 502;
constexpr std::uint32_t kCanvas = 11;

// One 1440 x 900 display, Sketch's 800 x 600 Canvas window at (100, 50) on screen, and Sketch in
// front of Other. The providers read the fields below, so a case changes what the button sees by
// changing those fields.
struct Desk {
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimDesktop desktop;
  doubles::SimWindowCatalog windows{desktop};
  doubles::SimWindowControl control{desktop};
  doubles::SimWorkspace workspace{main};
  RecordingFitButtonPanels panels;
  FitButtonController button{main, workspace, windows, control, panels};
  // The streamed target: Sketch's Canvas window, by id and by title.
  std::optional<Target> target = Target{kSketch, kCanvas, "Canvas"};
  // The tablet's shape; reset, it reads as not known yet.
  std::optional<double> aspect = 4.0 / 3;
  bool autoFit = true;
  int toggles = 0;

  Desk() {
    desktop.addDisplay(doubles::SimDisplay::make(1, {0, 0, 1440, 900}));
    desktop.addWindow({kCanvas, kSketch, "Sketch", 0, RectD{100, 50, 800, 600}, true, "Canvas"});
    workspace.launch({kSketch, "app.sketch", "Sketch", platform::ActivationPolicy::Regular});
    workspace.launch({kOther, "app.other", "Other", platform::ActivationPolicy::Regular});
    workspace.activate(kSketch);
    button.targetProvider = [this] { return target; };
    button.aspectProvider = [this] { return aspect; };
    button.stateProvider = [this] { return autoFit; };
    // The press handler: counts presses and flips autoFit, the flag stateProvider answers.
    button.onToggle = [this] {
      ++toggles;
      autoFit = !autoFit;
    };
  }
  // One tick of the timer later.
  void tick() { loop.advanceBy(FitButtonController::kTrackingInterval); }
};

// The first tick after start places the panel; later ticks move that same panel.
TEST(FitButton, SitsOnTheTitleBarAndFollowsTheWindow) {
  Desk desk;
  desk.button.start();
  desk.tick();
  ASSERT_TRUE(desk.panels.shown);
  // Right edge 84 points left of the window's, top 4 points below its top.
  EXPECT_EQ(desk.panels.frame, (RectD{100 + 800 - 84 - 54, 54, 54, 21}));
  EXPECT_EQ(desk.button.target(), desk.target);

  desk.desktop.moveWindow(kCanvas, {300, 200, 500, 400});
  desk.tick();
  // Example: left 300 + 500 - 84 - 54 = 662, top 200 + 4 = 204.
  EXPECT_EQ(desk.panels.frame, (RectD{300 + 500 - 84 - 54, 204, 54, 21}));
  EXPECT_EQ(desk.panels.made, 1) << "one panel, moved";
}

// Title bars of this desktop are often lower than the button at its inset: there it shrinks into
// the bar rather than hang over the window's content.
TEST(FitButton, FitsIntoTheTitleBarTheWindowManagerDraws) {
  // Each case sets the title-bar height the window control reports and gives the button's expected
  // top and height; its left edge and width never change.
  struct Case {
    const char* what;
    std::optional<double> titleBar;
    double top, height;  // of the button, from the window's top
  } cases[] = {
      {"a title bar that cannot be told", std::nullopt, 4, 21},
      {"a window without one", 0, 4, 21},
      {"a bar just tall enough", 25, 4, 21},
      {"a tall bar", 38, 4, 21},
      {"a bar of openbox's usual height", 20, 2, 16},
      {"a bar lower than the smallest button", 12, 0, 14},
  };
  for (const auto& c : cases) {
    Desk desk;
    desk.control.setTitleBarHeight(kCanvas, c.titleBar);
    desk.button.start();
    desk.tick();
    ASSERT_TRUE(desk.panels.shown) << c.what;
    // Example: a bar of 20 on the window at y 50 puts the button at 52 and makes it 16 high.
    EXPECT_EQ(desk.panels.frame, (RectD{100 + 800 - 84 - 54, 50 + c.top, 54, c.height})) << c.what;
  }

  // A whole application: the bar of its focused window.
  Desk desk;
  // No window id and an empty title: the target is the whole application, and the button follows
  // its focused window, set just below.
  desk.target = Target{kSketch, std::nullopt, ""};
  desk.control.setFocusedWindow(kSketch, kCanvas);
  desk.control.setTitleBarHeight(kCanvas, 20);
  desk.button.start();
  desk.tick();
  EXPECT_EQ(desk.panels.frame, (RectD{100 + 800 - 84 - 54, 52, 54, 16}));
}

// Each case starts from a shown button in a fresh Desk, makes one change, and checks the button
// after one more tick.
TEST(FitButton, ShowsOnlyWhileEveryConditionHolds) {
  struct Case {
    const char* what;
    std::function<void(Desk&)> change;
    bool shown;
  } cases[] = {
      {"everything holds", [](Desk&) {}, true},
      {"exactly 200 x 120",
       [](Desk& d) {
         // 200 x 120 still shows; one point less in either direction hides it, as the next two
         // cases check.
         d.desktop.moveWindow(kCanvas, {0, 0, 200, 120});
       },
       true},
      {"199 points wide",
       [](Desk& d) {
         d.desktop.moveWindow(kCanvas, {0, 0, 199, 120});
       },
       false},
      {"119 points high",
       [](Desk& d) {
         d.desktop.moveWindow(kCanvas, {0, 0, 200, 119});
       },
       false},
      {"the setting is off", [](Desk& d) { d.button.setEnabled(false); }, false},
      {"the tablet's screen is not known yet", [](Desk& d) { d.aspect.reset(); }, false},
      {"a display or an area is streamed", [](Desk& d) { d.target.reset(); }, false},
      {"another application is in front", [](Desk& d) { d.workspace.activate(kOther); }, false},
      {"the window is on another workspace",
       [](Desk& d) { d.desktop.setWindowOnScreen(kCanvas, false); }, false},
      {"the window closed", [](Desk& d) { d.desktop.closeWindow(kCanvas); }, false},
      {"an application with a focused window",
       [](Desk& d) {
         // Without a window id, the button needs the focused window that the window control
         // reports.
         d.target = Target{kSketch, std::nullopt, ""};
         d.control.setFocusedWindow(kSketch, kCanvas);
       },
       true},
      {"an application whose window cannot be read",
       [](Desk& d) {
         d.target = Target{kSketch, std::nullopt, ""};
         d.control.setFocusedWindow(kSketch, kCanvas);
         // With window control not allowed, an application target cannot find its window and
         // hides, while a window target still shows, as the last case checks.
         d.control.setTrusted(false);
       },
       false},
      {"a window while window control is not allowed", [](Desk& d) { d.control.setTrusted(false); },
       true},
  };
  for (const auto& c : cases) {
    Desk desk;
    desk.button.start();
    desk.tick();
    ASSERT_TRUE(desk.panels.shown) << c.what;
    c.change(desk);
    desk.tick();
    EXPECT_EQ(desk.panels.shown, c.shown) << c.what;
  }
}

// Hiding while another application is in front keeps tracking alive: the window's new frame is
// picked up when Sketch comes back.
TEST(FitButton, ComesBackWhenTheApplicationReturnsToTheFront) {
  Desk desk;
  desk.button.start();
  desk.tick();
  desk.workspace.activate(kOther);
  desk.tick();
  EXPECT_FALSE(desk.panels.shown);
  desk.desktop.moveWindow(kCanvas, {0, 0, 600, 400});
  desk.workspace.activate(kSketch);
  desk.tick();
  EXPECT_TRUE(desk.panels.shown);
  // Example: left 600 - 84 - 54 = 462, top 0 + 4 = 4.
  EXPECT_EQ(desk.panels.frame, (RectD{600 - 84 - 54, 4, 54, 21}));
}

// The drawn state changes right after the press; the next tick then reads it again from
// stateProvider.
TEST(FitButton, APressTurnsAutoFitOverAndShowsItAtOnce) {
  Desk desk;
  desk.button.start();
  desk.tick();
  ASSERT_TRUE(desk.panels.action);
  EXPECT_TRUE(desk.panels.model->state().isOn);
  desk.panels.action();
  EXPECT_EQ(desk.toggles, 1);
  EXPECT_FALSE(desk.panels.model->state().isOn) << "without waiting for the next look";
  // The state follows the server's flag at every look, whoever changed it.
  desk.autoFit = true;
  desk.tick();
  EXPECT_TRUE(desk.panels.model->state().isOn);
}

TEST(FitButton, TheSettingAndStopHideItAtOnceAndStartIsIdempotent) {
  Desk desk;
  desk.button.start();
  // Two starts before any tick must leave the button as one start would.
  desk.button.start();
  desk.tick();
  ASSERT_TRUE(desk.panels.shown);
  // setEnabled hides at once; enabling again shows only at the following tick.
  desk.button.setEnabled(false);
  EXPECT_FALSE(desk.panels.shown) << "hidden without waiting for the next look";
  desk.button.setEnabled(true);
  desk.tick();
  EXPECT_TRUE(desk.panels.shown);

  desk.button.stop();
  EXPECT_FALSE(desk.panels.shown);
  EXPECT_FALSE(desk.button.tracking());
  // Two ticks after stop still show nothing: stop ends the looks themselves, not just the current
  // panel.
  desk.tick();
  desk.tick();
  EXPECT_FALSE(desk.panels.shown) << "no look after the stop";
  desk.button.start();
  desk.tick();
  EXPECT_TRUE(desk.panels.shown);
}

// With no target from the start, no panel is ever made, not even by stop or setEnabled(false).
TEST(FitButton, NothingIsMadeBeforeThereIsSomethingToShow) {
  Desk desk;
  desk.target.reset();
  desk.button.start();
  desk.tick();
  desk.button.stop();
  desk.button.setEnabled(false);
  EXPECT_EQ(desk.panels.made, 0);
}

}  // namespace
}  // namespace qel::host::sources
