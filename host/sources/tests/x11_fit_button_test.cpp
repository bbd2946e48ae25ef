// The Fit button over a real X server with openbox managing the windows: it sits on the streamed
// window's title bar, follows the window as it moves and resizes, and hides when the window is too
// small, iconified, or another application comes to the front.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <thread>

#include "RecordingFitButtonPanels.hpp"
#include "XAppWindow.hpp"
#include "XServer.hpp"
#include "doubles/platform/RectPrinting.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/x11/X11WindowCatalog.hpp"
#include "platform/linux/x11/X11WindowControl.hpp"
#include "platform/linux/x11/X11Workspace.hpp"

namespace qel::host::sources {
namespace {

using base::RectD;
using Target = ports::FitButtonPort::Target;
using namespace std::chrono_literals;

constexpr long kSketch = 4101, kNotes = 4102;

class X11FitButton : public qel::host::testing::XServerTest {
 protected:
  X11FitButton() : XServerTest(/*windowManager=*/true) {}

  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    client = XOpenDisplay(display().c_str());
    ASSERT_NE(client, nullptr);
    workspace.emplace(display(), main);
    catalog.emplace(display());
    control.emplace(display());
    button.emplace(main, *workspace, *catalog, *control, panels);
    button->aspectProvider = [] { return std::optional(4.0 / 3); };
    button->targetProvider = [this] { return target; };
    button->stateProvider = [] { return true; };
  }
  // Every connection ends before the server does: Xlib ends a process whose server went.
  void TearDown() override {
    button.reset();
    control.reset();
    catalog.reset();
    workspace.reset();
    if (client)
      XCloseDisplay(client);
    XServerTest::TearDown();
  }

  // A framed window of application `pid`, in front.
  ::Window open(long pid, const char* name) {
    const ::Window window = qel::host::testing::makeAppWindow(client, pid, name);
    XStoreName(client, window, name);
    XSync(client, False);
    EXPECT_TRUE(settles([&] { return frontPid() == pid && listed(window); }))
        << name << " did not come to the front";
    return window;
  }
  std::optional<std::int32_t> frontPid() {
    const auto front = workspace->frontmostApplication();
    return front ? std::optional(front->pid) : std::nullopt;
  }
  std::optional<RectD> listed(::Window window) {
    const auto info = catalog->window(static_cast<std::uint32_t>(window));
    return info ? info->bounds : std::nullopt;
  }
  // Where the window's own content begins on screen, below the title bar.
  double contentTop(::Window window) {
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(client, window, DefaultRootWindow(client), 0, 0, &x, &y, &child);
    return y;
  }
  // The window manager answers in its own time: one look of the button after another until
  // `holds` (what the desktop says), then the look that counts.
  bool settles(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!holds()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(10ms);
    }
    if (button)
      button->track();
    return true;
  }
  // The button sits on `window`'s title bar, 84 points left of its right edge.
  void expectOnTitleBar(::Window window) {
    ASSERT_TRUE(panels.shown);
    const auto frame = listed(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*panels.frame,
              FitButtonController::buttonFrame(
                  *frame, control->titleBarHeight(static_cast<std::uint32_t>(window))));
    EXPECT_GE(panels.frame->y, frame->y);
    EXPECT_LE(panels.frame->y + panels.frame->height, contentTop(window))
        << "the button covers the window's content";
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  Display* client = nullptr;
  std::optional<linux_x11::X11Workspace> workspace;
  std::optional<linux_x11::X11WindowCatalog> catalog;
  std::optional<linux_x11::X11WindowControl> control;
  RecordingFitButtonPanels panels;
  std::optional<FitButtonController> button;
  std::optional<Target> target;
};

TEST_F(X11FitButton, FollowsTheStreamedWindowAsItMovesAndResizes) {
  const ::Window canvas = open(kSketch, "Canvas");
  const auto ref = static_cast<platform::WindowRef>(canvas);
  target = Target{static_cast<std::int32_t>(kSketch), static_cast<std::uint32_t>(canvas), "Canvas"};
  button->track();
  expectOnTitleBar(canvas);

  ASSERT_TRUE(control->setPosition(ref, {350, 240}));
  ASSERT_TRUE(settles([&] { return listed(canvas) && listed(canvas)->x == 350; }));
  expectOnTitleBar(canvas);

  ASSERT_TRUE(control->setSize(ref, {600, 400}));
  ASSERT_TRUE(settles([&] { return listed(canvas) && listed(canvas)->width >= 600; }));
  expectOnTitleBar(canvas);
  EXPECT_EQ(panels.made, 1) << "one window, moved";
}

TEST_F(X11FitButton, HidesWhileTheWindowIsTooSmallOrIconifiedOrBehindAnotherApplication) {
  const ::Window canvas = open(kSketch, "Canvas");
  const auto ref = static_cast<platform::WindowRef>(canvas);
  target = Target{static_cast<std::int32_t>(kSketch), static_cast<std::uint32_t>(canvas), "Canvas"};

  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
    bool shown;
  };
  ::Window notes = 0;
  const std::vector<Step> steps = {
      {"too narrow",
       [&] {
         control->setSize(ref, {150, 300});
       },
       [&] { return listed(canvas) && listed(canvas)->width < 200; }, false},
      {"wide again",
       [&] {
         control->setSize(ref, {400, 300});
       },
       [&] { return listed(canvas) && listed(canvas)->width >= 400; }, true},
      {"another application in front", [&] { notes = open(kNotes, "Notes"); },
       [&] { return frontPid() == kNotes; }, false},
      {"back in front", [&] { control->raise(ref); }, [&] { return frontPid() == kSketch; }, true},
      {"iconified",
       [&] { XIconifyWindow(client, canvas, DefaultScreen(client)), XSync(client, False); },
       [&] {
         const auto info = catalog->window(static_cast<std::uint32_t>(canvas));
         return info && !info->onScreen.value_or(false);
       },
       false},
  };
  for (const auto& step : steps) {
    step.act();
    ASSERT_TRUE(settles(step.done)) << step.what;
    EXPECT_EQ(panels.shown, step.shown) << step.what;
    if (step.shown)
      expectOnTitleBar(canvas);
  }
}

TEST_F(X11FitButton, AWholeApplicationShowsItOnItsFocusedWindow) {
  open(kSketch, "First");
  const ::Window second = open(kSketch, "Second");
  target = Target{static_cast<std::int32_t>(kSketch), std::nullopt, ""};
  // The button looks again at each tick, as it does every 0.4 s in the program: the window
  // manager may still be framing the focused window at the first look.
  ASSERT_TRUE(settles([&] {
    if (control->focusedWindow(static_cast<std::int32_t>(kSketch)) !=
        static_cast<platform::WindowRef>(second))
      return false;
    button->track();
    return panels.shown;
  }));
  expectOnTitleBar(second);
}

}  // namespace
}  // namespace qel::host::sources
