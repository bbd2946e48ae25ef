// The App Profiles pane's keyboard-layout line on an X server of the test's own: setxkbmap
// changes the layout and the open pane follows, with no action of the user.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "ProfilesWindowWorld.hpp"
#include "XServer.hpp"
#include "platform/linux/x11/X11KeyboardLayouts.hpp"
#include "profiles/widgets/ProfileDetailView.hpp"
#include "tests/widgets/WidgetTest.hpp"

namespace qel::host::profiles {
namespace {

using namespace std::chrono_literals;

// Builds one setxkbmap command line for the test's own display, so the real layout changes on that
// server and not on the desktop of whoever runs the tests. A nonzero exit status fails the test
// and prints the whole command.
void setLayout(const std::string& display, const std::string& arguments) {
  const std::string command = "setxkbmap -display " + display + " " + arguments;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class LayoutLineOnX : public qel::host::testing::XServerTest {
 protected:
  LayoutLineOnX() { testing::WidgetTest::ensureApplication(); }
  ProfilesWindowWorld world;
};

TEST_F(LayoutLineOnX, SetxkbmapChangesTheLineOfTheOpenPane) {
  // The layouts source reads the test's X server. If it cannot connect, the test stops here rather
  // than waiting for layout changes that can never arrive.
  linux_x11::X11KeyboardLayouts layouts(world.main, display());
  ASSERT_TRUE(layouts.connected());
  input::LayoutService service(layouts, world.logs);
  service.start();
  // Lets the work queued by start run to the end, so the service knows the current layout before
  // the model and the pane read it.
  world.loop.runUntilIdle();
  LayoutModel model(service);
  ProfileDetailView pane(world.window(), *world.entry("org.krita"), model, world.keys,
                         ProfileDetailTab::quickKeys);
  // The line for the layout the X server has when the test begins, before any setxkbmap call.
  EXPECT_EQ(pane.layoutLine(), "Keyboard on this computer: English (US) (QWERTY)");

  struct Case {
    const char* arguments;
    QString line;
  };
  for (const auto& c : std::vector<Case>{
           {"fr", "Keyboard on this computer: French (AZERTY)"},
           {"us -variant dvorak", "Keyboard on this computer: English (Dvorak)"},
       }) {
    // Each case waits for any change from the line shown before it, then compares the text
    // separately. A wrong layout name then fails on the comparison with its text, not as a
    // timeout. The cases run in order and each differs from the one before, so every wait can end.
    const QString before = pane.layoutLine();
    setLayout(display(), c.arguments);
    // The pane must follow within 20 seconds, with nothing driven but the event loop.
    ASSERT_TRUE(world.loop.runUntil([&] { return pane.layoutLine() != before; }, 20s))
        << c.arguments;
    EXPECT_EQ(pane.layoutLine(), c.line) << c.arguments;
  }
}

}  // namespace
}  // namespace qel::host::profiles
