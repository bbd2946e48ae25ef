// The area tools as a user runs them: qelhost under an X server with a window manager streams
// the main display to qel-tablet; the user presses the area shortcut (Ctrl+Alt+Super+R: Super, Alt
// and Control with R), drags an area over a window of known colours and presses Return; the
// tablet's pictures from then on have the area's size and show the window's blocks in it. And
// the shortcuts a user stored are the ones a new run binds.
#include <signal.h>

#include <QColor>
#include <QImage>

#include "ChildProcess.hpp"
#include "HostLog.hpp"
#include "ProgramOnX.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"

// Xlib last: its macros (None, Status, CursorShape) break the headers above.
#include "ColourWindow.hpp"
#include "XUser.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qel::tablet {
namespace {

using namespace std::chrono_literals;

using AreaEndToEndTest = ProgramOnXTest;

TEST_F(AreaEndToEndTest, TheAreaShortcutDraggedAndConfirmedIsWhatTheTabletSees) {
  ColourWindow window(display());
  ASSERT_TRUE(window.opened());
  window.show();
  const auto [left, top] = window.origin();
  User user(display());
  ASSERT_TRUE(user.opened());

  host::testing::ChildProcess host({kQelhost}, {{"DISPLAY", display()}}, output("host"));
  const auto port = waitForLoggedPort(host, 30s);
  ASSERT_TRUE(port) << host.errors();
  const auto pictures = output("pictures");
  host::testing::ChildProcess tablet(
      {kTablet, "--port", *port, "--name", "Area", "--id", "AREA-1", "--dump-frames",
       pictures.string(), "--dump-limit", "1", "--duration", "300", "--video-timeout", "30"},
      {}, output("tablet"));
  tablet.closeInput();
  ASSERT_TRUE(host::testing::waitFor(
      [&] {
        window.pump();
        return std::filesystem::exists(pictures / "frame-000000.png") || tablet.wait(0ms);
      },
      60s))
      << tablet.errors();
  ASSERT_FALSE(tablet.wait(0ms)) << tablet.errors() << host.errors();

  // The area shortcut opens an overlay on the display; an area is dragged out and confirmed.
  user.chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_r});
  ASSERT_TRUE(
      host::testing::waitFor([&] { return user.mappedWindowsNamed("Qelhost overlay") == 1; }, 10s))
      << host.errors();
  constexpr int kAreaLeft = 100, kAreaTop = 100, kAreaWidth = 400, kAreaHeight = 300;
  user.drag(left + kAreaLeft, top + kAreaTop, left + kAreaLeft + kAreaWidth,
            top + kAreaTop + kAreaHeight);
  // The selector as the user sees it on this desktop (no compositor: over the display's picture),
  // once it has drawn the dragged area: a white handle on each of its corners.
  const auto handleAt = [&](int x, int y) {
    const QImage shown = user.screenshot(x, y, 1, 1);
    return !shown.isNull() && isColour(shown.pixelColor(0, 0), 0xFFFFFF);
  };
  ASSERT_TRUE(host::testing::waitFor(
      [&] {
        return handleAt(left + kAreaLeft, top + kAreaTop) &&
               handleAt(left + kAreaLeft + kAreaWidth, top + kAreaTop + kAreaHeight);
      },
      10s))
      << "the selector never drew the dragged area\n"
      << host.errors();
  const auto pictureFolder = std::filesystem::path(QEL_SNAPSHOT_DIR) / "AreaEndToEndTest";
  std::filesystem::create_directories(pictureFolder);
  user.screenshot().save(QString::fromStdString((pictureFolder / "selector-on-x.png").string()));
  user.chord({XK_Return});
  ASSERT_TRUE(
      host::testing::waitFor([&] { return user.mappedWindowsNamed("Qelhost overlay") == 0; }, 10s))
      << host.errors();

  // However slow the machine, the tablet runs until the area's pictures have come; then it is
  // told to stop, and its last picture is the area's.
  const std::string areaPictures = "qel-tablet: pictures of " + std::to_string(kAreaWidth) + "x" +
                                   std::to_string(kAreaHeight) + "\n";
  EXPECT_TRUE(host::testing::waitFor(
      [&] {
        window.pump();
        return tablet.errors().find(areaPictures) != std::string::npos || tablet.wait(0ms);
      },
      90s))
      << tablet.errors() << host.errors();
  ::kill(tablet.pid(), SIGINT);
  std::optional<int> ended;
  EXPECT_TRUE(host::testing::waitFor([&] { return (ended = tablet.wait(0ms)).has_value(); }, 30s));
  ASSERT_EQ(ended, 0) << tablet.errors() << host.errors();

  // The tablet's last picture is the area, at its size, with the window's blocks where they are
  // in it: the area's left three quarters over the left blocks, its top two thirds over the top.
  const QImage picture(QString::fromStdString((pictures / "last.png").string()), "PNG");
  ASSERT_FALSE(picture.isNull());
  picture.save(QString::fromStdString((pictureFolder / "tablet-last.png").string()));
  EXPECT_EQ(picture.size(), QSize(kAreaWidth, kAreaHeight));
  const std::array<std::pair<QPoint, unsigned long>, 4> probes{
      std::pair{QPoint(150, 100), ColourWindow::kColours[0]},
      std::pair{QPoint(350, 100), ColourWindow::kColours[1]},
      std::pair{QPoint(150, 250), ColourWindow::kColours[2]},
      std::pair{QPoint(350, 250), ColourWindow::kColours[3]}};
  for (const auto& [at, colour] : probes)
    expectColourAt(picture, at, colour);
  ::kill(host.pid(), SIGINT);
  EXPECT_EQ(host.wait(20s), 0);

  // Remembered for the next time: the display, then the area in its points.
  const auto stored =
      host::linux_system::makeQSettingsDefaults(home.config() / "Qelhost" / "Qelhost.ini")
          ->object("lastRegion");
  ASSERT_TRUE(stored && stored->array() && stored->array()->size() == 5u);
  const auto& numbers = *stored->array();
  EXPECT_EQ(numbers[1].number(), left + kAreaLeft);
  EXPECT_EQ(numbers[2].number(), top + kAreaTop);
  EXPECT_EQ(numbers[3].number(), kAreaWidth);
  EXPECT_EQ(numbers[4].number(), kAreaHeight);
}

// The shortcuts stored by an earlier run are the ones bound: the area selector on Ctrl+Alt+Super+Z
// and the quick-stamp area on its default Ctrl+Alt+Super+A open their overlays, Escape closes them,
// and the area selector's default Ctrl+Alt+Super+R is free.
TEST_F(AreaEndToEndTest, TheStoredShortcutsAreBoundWhenTheProgramStarts) {
  const std::string stored = R"({"picker":{"keyCode":35,"carbonModifiers":6400},)"
                             R"("region":{"keyCode":6,"carbonModifiers":6400},)"
                             R"("quickRegion":{"keyCode":0,"carbonModifiers":6400},)"
                             R"("fullDisplay":{"keyCode":3,"carbonModifiers":6400}})";
  host::linux_system::makeQSettingsDefaults(home.config() / "Qelhost" / "Qelhost.ini")
      ->set("hotKeys", host::base::Bytes(stored.begin(), stored.end()));
  User user(display());
  ASSERT_TRUE(user.opened());
  host::testing::ChildProcess host({kQelhost}, {{"DISPLAY", display()}}, output("host"));
  ASSERT_TRUE(waitForLoggedPort(host, 30s)) << host.errors();
  ASSERT_FALSE(host.wait(0ms)) << host.errors();
  const auto overlays = [&] { return user.mappedWindowsNamed("Qelhost overlay"); };

  for (const KeySym key : std::array<KeySym, 2>{XK_z, XK_a}) {
    user.chord({XK_Super_L, XK_Alt_L, XK_Control_L, key});
    EXPECT_TRUE(host::testing::waitFor([&] { return overlays() == 1; }, 10s))
        << XKeysymToString(key);
    // The overlay shows a moment before it holds the keyboard: Escape again until it goes, as a
    // user would.
    bool closed = false;
    for (int press = 0; press < 10 && !closed; ++press) {
      user.chord({XK_Escape});
      closed = host::testing::waitFor([&] { return overlays() == 0; }, 1s);
    }
    EXPECT_TRUE(closed) << XKeysymToString(key);
  }
  user.chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_r});
  EXPECT_FALSE(host::testing::waitFor([&] { return overlays() > 0; }, 1500ms))
      << "Ctrl+Alt+Super+R is no shortcut now";
  ::kill(host.pid(), SIGINT);
  EXPECT_EQ(host.wait(20s), 0);
}

}  // namespace
}  // namespace qel::tablet
