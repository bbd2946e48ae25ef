// The source picker as a user runs it: qelhost under an X server with a window manager streams
// the main display to qel-tablet while two applications show a window each; the user presses the
// picker's shortcut (Ctrl+Alt+Super+P: Super, Alt and Control with P), moves to the second window
// with the Down key and presses Return. The tablet's pictures from then on are that window's, and
// the Fit button sits on its title bar.
#include <signal.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <array>

#include "ChildProcess.hpp"
#include "HostLog.hpp"
#include "ProgramOnX.hpp"

// Xlib last: its macros (None, Status, CursorShape) break the headers above.
#include "XUser.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace qel::tablet {
namespace {

using namespace std::chrono_literals;

// A window of one colour shown by an application of its own: its class names the application
// and its process id is one no process can have (above the kernel's largest), so nothing but
// this window speaks for it.
class AppWindow {
 public:
  AppWindow(const std::string& display, const char* application, long pid, unsigned long colour,
            int x, int y)
      : m_x(XOpenDisplay(display.c_str())) {
    if (!m_x)
      return;
    m_window =
        XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), x, y, kWidth, kHeight, 0, 0, colour);
    const std::string title = std::string(application) + " document";
    XStoreName(m_x, m_window, title.c_str());
    XClassHint hint{const_cast<char*>("app"), const_cast<char*>(application)};
    XSetClassHint(m_x, m_window, &hint);
    XChangeProperty(m_x, m_window, XInternAtom(m_x, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(m_x, m_window);
    XSync(m_x, False);
  }
  ~AppWindow() {
    if (m_x)
      XCloseDisplay(m_x);
  }
  bool opened() const { return m_x != nullptr; }

  // Its frame and where its own content begins, on the screen, once the window manager framed it.
  struct Place {
    int left = 0, top = 0, right = 0, contentTop = 0;
  };
  std::optional<Place> place() {
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(m_x, m_window, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
    XWindowAttributes attributes;
    XGetWindowAttributes(m_x, m_window, &attributes);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(m_x, m_window, XInternAtom(m_x, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                       XA_CARDINAL, &type, &format, &count, &after, &data);
    std::optional<Place> out;
    if (data && count == 4) {
      const auto* extents = reinterpret_cast<const long*>(data);  // left, right, top, bottom
      out = Place{static_cast<int>(x - extents[0]), static_cast<int>(y - extents[2]),
                  static_cast<int>(x + attributes.width + extents[1]), y};
    }
    if (data)
      XFree(data);
    return out;
  }

  static constexpr int kWidth = 600, kHeight = 400;

 private:
  Display* m_x;
  ::Window m_window = 0;
};

constexpr long kAlphaPid = 4194400, kBetaPid = 4194401;
constexpr unsigned long kAlphaColour = 0x20C040, kBetaColour = 0xC020C0;
constexpr auto kPicker = "Qelhost source picker";

// The tablet's picture of the moment, which it writes when asked; empty when none came.
QImage tabletPictureNow(host::testing::ChildProcess& tablet,
                        const std::filesystem::path& pictures) {
  const auto file = pictures / "now.png";
  std::filesystem::remove(file);
  ::kill(tablet.pid(), SIGUSR1);
  if (!host::testing::waitFor([&] { return std::filesystem::exists(file) || tablet.wait(0ms); },
                              10s))
    return {};
  return QImage(QString::fromStdString(file.string()), "PNG");
}

// Where the tablet's picture is probed for the window's colour.
std::array<QPoint, 3> probes(const QImage& picture) {
  return {QPoint(picture.width() / 4, picture.height() / 2),
          QPoint(picture.width() / 2, picture.height() / 2),
          QPoint(picture.width() * 3 / 4, picture.height() * 3 / 4)};
}

using PickerEndToEndTest = ProgramOnXTest;

TEST_F(PickerEndToEndTest, TheSecondWindowChosenFromTheKeyboardIsWhatTheTabletSees) {
  AppWindow alpha(display(), "Alpha", kAlphaPid, kAlphaColour, 40, 60);
  AppWindow beta(display(), "Beta", kBetaPid, kBetaColour, 1100, 520);
  ASSERT_TRUE(alpha.opened() && beta.opened());
  ASSERT_TRUE(host::testing::waitFor([&] { return alpha.place() && beta.place(); }, 10s))
      << "not framed";
  User user(display());
  ASSERT_TRUE(user.opened());

  host::testing::ChildProcess host({kQelhost}, {{"DISPLAY", display()}}, output("host"));
  const auto port = waitForLoggedPort(host, 30s);
  ASSERT_TRUE(port) << host.errors();
  const auto pictures = output("pictures");
  host::testing::ChildProcess tablet(
      {kTablet, "--port", *port, "--name", "Picker", "--id", "PICKER-1", "--dump-frames",
       pictures.string(), "--dump-limit", "1", "--duration", "300", "--video-timeout", "30",
       "--screen-points", "1024x768"},
      {}, output("tablet"));
  tablet.closeInput();
  ASSERT_TRUE(host::testing::waitFor(
      [&] { return std::filesystem::exists(pictures / "frame-000000.png") || tablet.wait(0ms); },
      60s))
      << tablet.errors();
  ASSERT_FALSE(tablet.wait(0ms)) << tablet.errors() << host.errors();
  // The whole display streams: no Fit button.
  EXPECT_EQ(user.mappedWindowsNamed("Qelhost Fit button"), 0);

  // The picker opens on its windows, Alpha's first (by the applications' names); its rows come
  // a moment after the panel, each with its window's picture. The keys are for it once it holds
  // the keyboard and shows both windows' rows.
  user.chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_p});
  ASSERT_TRUE(host::testing::waitFor([&] { return user.mappedWindowsNamed(kPicker) == 1; }, 10s))
      << host.errors();
  const auto rowsShown = [&] {
    const auto panels = user.mappedWindows(kPicker);
    if (panels.size() != 1 || !user.focusIsIn(kPicker))
      return false;
    const auto [x, y, width, height] = panels.front();
    const QImage panel = user.screenshot(x, y, width, height);
    // A row's picture is 64 by 40 with rounded corners.
    constexpr int kPictureShown = 1000;
    return pixelsOfColour(panel, kAlphaColour) > kPictureShown &&
           pixelsOfColour(panel, kBetaColour) > kPictureShown;
  };
  ASSERT_TRUE(host::testing::waitFor(rowsShown, 30s))
      << "the picker never held the keyboard with both windows' rows shown\n"
      << host.errors();
  const auto pictureFolder = std::filesystem::path(QEL_SNAPSHOT_DIR) / "PickerEndToEndTest";
  std::filesystem::create_directories(pictureFolder);
  user.screenshot().save(QString::fromStdString((pictureFolder / "picker-on-x.png").string()));
  user.chord({XK_Down});
  user.chord({XK_Return});
  ASSERT_TRUE(host::testing::waitFor([&] { return user.mappedWindowsNamed(kPicker) == 0; }, 10s))
      << host.errors();

  // The Fit button comes onto Beta's title bar, 84 pixels left of its right edge, and stays with
  // the window as it is fitted to the tablet's shape (4:3).
  std::vector<std::array<int, 4>> buttons;
  std::optional<AppWindow::Place> place;
  const auto onTitleBar = [&] {
    buttons = user.mappedWindows("Qelhost Fit button");
    place = beta.place();
    if (buttons.size() != 1 || !place)
      return false;
    const auto [x, y, width, height] = buttons.front();
    return x + width + 84 == place->right && y >= place->top && y + height <= place->contentTop;
  };
  EXPECT_TRUE(host::testing::waitFor(onTitleBar, 15s)) << host.errors();
  user.screenshot().save(QString::fromStdString((pictureFolder / "fit-button-on-x.png").string()));

  // However slow the machine, the tablet runs until the window's pictures have come (a second
  // size after the display's) and the one it shows is the fitted window, painted; then it is told
  // to stop, and its last picture is the window's.
  const auto sizesSeen = [&] {
    const auto said = tablet.errors();
    std::size_t count = 0;
    for (auto at = said.find("qel-tablet: pictures of "); at != std::string::npos;
         at = said.find("qel-tablet: pictures of ", at + 1))
      ++count;
    return count;
  };
  EXPECT_TRUE(host::testing::waitFor([&] { return sizesSeen() >= 2 || tablet.wait(0ms); }, 90s));
  const auto showsTheWindow = [&] {
    const QImage now = tabletPictureNow(tablet, pictures);
    return !now.isNull() && std::ranges::all_of(probes(now), [&](QPoint at) {
      return isColour(now.pixelColor(at), kBetaColour);
    });
  };
  EXPECT_TRUE(host::testing::waitFor([&] { return showsTheWindow() || tablet.wait(0ms); }, 60s))
      << "the tablet never showed Beta's window";
  ::kill(tablet.pid(), SIGINT);
  std::optional<int> ended;
  EXPECT_TRUE(host::testing::waitFor([&] { return (ended = tablet.wait(0ms)).has_value(); }, 30s));
  ASSERT_EQ(ended, 0) << tablet.errors() << host.errors();

  // The first picture was the display with both windows; the last one is Beta's window alone.
  const QImage first(QString::fromStdString((pictures / "frame-000000.png").string()), "PNG");
  const QImage last(QString::fromStdString((pictures / "last.png").string()), "PNG");
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(last.isNull());
  last.save(QString::fromStdString((pictureFolder / "tablet-last.png").string()));
  EXPECT_NEAR(static_cast<double>(first.width()) / first.height(), 1920.0 / 1080, 0.02);
  EXPECT_LT(last.width(), first.width());
  for (const QPoint at : probes(last))
    expectColourAt(last, at, kBetaColour);

  ::kill(host.pid(), SIGINT);
  EXPECT_EQ(host.wait(20s), 0) << host.errors();
  EXPECT_EQ(user.mappedWindowsNamed("Qelhost Fit button"), 0);
}

}  // namespace
}  // namespace qel::tablet
