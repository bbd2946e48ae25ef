// The tray icon as a user meets it: qelhost on an X server with a system tray (trayer) shows its
// icon there; a click on it opens the menu window under it, a click elsewhere closes it, and Quit
// in it ends the program with status 0. Without a tray, starting the program again opens the same
// window in the copy already running, and the second copy ends.
#include <signal.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include "ChildProcess.hpp"
#include "TrayOnX.hpp"
#include "XServer.hpp"
#include "XServerInOwnNetwork.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"

// Last: Xlib's macros would otherwise rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#undef Bool
#undef None
#undef Status

#include "XAppWindow.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;

const std::string kQelhost = QELHOST_BINARY;

// A window of a process as the X server has it now.
struct SeenWindow {
  Window id = 0;
  QRect frame;  // in root coordinates
  bool topLevel = false;
  bool overrideRedirect = false;
  std::string title;
};

// The X server's viewable windows that the process `pid` made (by _NET_WM_PID), wherever they
// are in the tree: the tray icon lives inside the tray's window.
class XClient {
 public:
  explicit XClient(const std::string& display) : m_x(XOpenDisplay(display.c_str())) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XClient() {
    if (m_x)
      XCloseDisplay(m_x);
  }
  bool open() const { return m_x != nullptr; }

  std::vector<SeenWindow> windowsOf(pid_t pid) {
    std::vector<SeenWindow> found;
    visit(DefaultRootWindow(m_x), true, pid, found);
    return found;
  }

  // The screen's pixels in `area`, for a person to look at.
  QImage grab(QRect area) {
    XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), area.x(), area.y(),
                              static_cast<unsigned>(area.width()),
                              static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (!image)
      return {};
    QImage picture(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x)
        picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y) & 0xffffff));
    XDestroyImage(image);
    return picture;
  }

  // Asks the window to close, as a window manager's close button does.
  void close(Window window) { testing::askToClose(m_x, window); }

  void click(QPoint at) {
    XTestFakeMotionEvent(m_x, -1, at.x(), at.y(), 0);
    XTestFakeButtonEvent(m_x, 1, 1, 0);
    XTestFakeButtonEvent(m_x, 1, 0, 0);
    XFlush(m_x);
  }

 private:
  void visit(Window window, bool isRoot, pid_t pid, std::vector<SeenWindow>& found) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_x, window, &root, &parent, &children, &count))
      return;
    for (unsigned i = 0; i < count; ++i) {
      const Window child = children[i];
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(m_x, child, &attributes) || attributes.map_state != IsViewable)
        continue;
      if (pidOf(child) == pid) {
        int x = 0, y = 0;
        Window ignored = 0;
        XTranslateCoordinates(m_x, child, DefaultRootWindow(m_x), 0, 0, &x, &y, &ignored);
        found.push_back({child, QRect(x, y, attributes.width, attributes.height), isRoot,
                         attributes.override_redirect != 0, titleOf(child)});
      }
      visit(child, false, pid, found);
    }
    if (children)
      XFree(children);
  }

  std::optional<pid_t> pidOf(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<pid_t> pid;
    if (XGetWindowProperty(m_x, window, XInternAtom(m_x, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data && items == 1)
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data)
      XFree(data);
    return pid;
  }

  std::string titleOf(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(m_x, window, XInternAtom(m_x, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(m_x, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) == Success &&
        data)
      title.assign(reinterpret_cast<char*>(data), items);
    if (data)
      XFree(data);
    return title;
  }

  Display* m_x;
};

// The tray icon: a small window of the program inside another client's window.
std::optional<SeenWindow> trayIcon(const std::vector<SeenWindow>& windows) {
  for (const auto& window : windows)
    if (!window.topLevel && window.frame.width() <= 128 && window.frame.height() <= 128)
      return window;
  return std::nullopt;
}

// The menu window: a top-level window of the program titled as the program, as wide as the menu.
std::optional<SeenWindow> menuWindow(const std::vector<SeenWindow>& windows) {
  for (const auto& window : windows)
    if (window.topLevel && window.title == "Qelhost" && window.frame.width() >= 300)
      return window;
  return std::nullopt;
}

class TrayProgramTest : public XServerInOwnNetworkTest {
 protected:
  void SetUp() override {
    XServerInOwnNetworkTest::SetUp();
    // The setup checklist of a first launch is not what these tests look at.
    linux_system::makeQSettingsDefaults(home.config() / "Qelhost/Qelhost.ini")
        ->set("setupChecklistShown", true);
  }
  std::filesystem::path output(const std::string& name) {
    auto folder = home.root() / name;
    std::filesystem::create_directories(folder);
    return folder;
  }
};

TEST_F(TrayProgramTest, TheTrayIconOpensTheMenuWindowAndItsQuitEndsTheProgram) {
  if (!testing::findProgram("trayer"))
    GTEST_SKIP() << "trayer is not installed (scripts/setup installs it)";
  std::string problem;
  const auto tray = startTray(display(), output("tray"), problem);
  ASSERT_TRUE(tray) << problem;
  XClient x(display());
  ASSERT_TRUE(x.open());

  testing::ChildProcess qelhost({kQelhost}, {{"DISPLAY", display()}}, output("qelhost"));
  std::optional<SeenWindow> icon;
  ASSERT_TRUE(testing::waitFor(
      [&] { return (icon = trayIcon(x.windowsOf(qelhost.pid()))).has_value(); }, 30s))
      << qelhost.errors();
  EXPECT_EQ(qelhost.errors().find("no system tray available"), std::string::npos);

  // A click on the icon opens the window under it; a click elsewhere closes it. The tray may
  // still be placing the icon, or the program taking it in, when it first shows: as a user
  // would, click where the icon is now until the window comes.
  std::optional<SeenWindow> menu;
  const auto openMenu = [&] {
    for (int click = 0; click < 4 && !menu; ++click) {
      if (auto placed = trayIcon(x.windowsOf(qelhost.pid())))
        icon = placed;
      x.click(icon->frame.center());
      testing::waitFor([&] { return (menu = menuWindow(x.windowsOf(qelhost.pid()))).has_value(); },
                       5s);
    }
    return menu.has_value();
  };
  ASSERT_TRUE(openMenu()) << qelhost.errors();
  EXPECT_TRUE(menu->overrideRedirect) << "a popup, not a managed window";
  EXPECT_GE(menu->frame.top(), icon->frame.bottom()) << "under the icon";
  // The tray with the window under its icon, for a person to look at.
  const auto folder = std::filesystem::path(QEL_SNAPSHOT_DIR) / "TrayProgramTest";
  std::filesystem::create_directories(folder);
  const auto picture = x.grab(
      menu->frame.united(icon->frame).adjusted(-40, 0, 40, 20).intersected({0, 0, 1920, 1080}));
  EXPECT_TRUE(picture.save(QString::fromStdString((folder / "tray-menu-open.png").string())));
  x.click({10, 1000});
  ASSERT_TRUE(testing::waitFor([&] { return !menuWindow(x.windowsOf(qelhost.pid())); }, 20s));

  // Opened again, its Quit button (the footer's last, at the trailing edge) ends the program.
  menu.reset();
  ASSERT_TRUE(openMenu()) << qelhost.errors();
  x.click({menu->frame.right() - 14 - 20, menu->frame.bottom() - 14 - 10});
  EXPECT_EQ(qelhost.wait(30s), 0) << qelhost.errors();
}

TEST_F(TrayProgramTest, WithoutATrayTheWindowOpensByItselfAndASecondStartBringsItBack) {
  XClient x(display());
  ASSERT_TRUE(x.open());
  testing::ChildProcess first({kQelhost}, {{"DISPLAY", display()}}, output("first"));
  ASSERT_TRUE(testing::waitFor(
      [&] { return first.errors().find("no system tray available") != std::string::npos; }, 30s))
      << first.errors();
  // Without a tray the window is the only way in: it opens as the program starts, once the
  // checklist is closed. Something is always missing here (no Avahi daemon, no uinput), so the
  // checklist comes first.
  std::optional<SeenWindow> checklist;
  ASSERT_TRUE(testing::waitFor(
      [&] {
        for (const auto& window : x.windowsOf(first.pid()))
          if (window.topLevel && window.title == "Set Up Qelhost")
            checklist = window;
        return checklist.has_value();
      },
      20s))
      << first.errors();
  EXPECT_FALSE(menuWindow(x.windowsOf(first.pid()))) << "the checklist comes first";
  x.close(checklist->id);
  std::optional<SeenWindow> opened;
  ASSERT_TRUE(testing::waitFor(
      [&] { return (opened = menuWindow(x.windowsOf(first.pid()))).has_value(); }, 20s))
      << first.errors();
  x.close(opened->id);
  ASSERT_TRUE(testing::waitFor([&] { return !menuWindow(x.windowsOf(first.pid())); }, 20s));

  testing::ChildProcess second({kQelhost}, {{"DISPLAY", display()}}, output("second"));
  EXPECT_EQ(second.wait(30s), 0) << second.errors();
  std::optional<SeenWindow> menu;
  ASSERT_TRUE(testing::waitFor(
      [&] { return (menu = menuWindow(x.windowsOf(first.pid()))).has_value(); }, 20s))
      << first.errors();
  EXPECT_EQ(menu->title, "Qelhost");
  EXPECT_FALSE(menu->overrideRedirect) << "an ordinary window the window manager keeps";
  ::kill(first.pid(), SIGINT);
  EXPECT_EQ(first.wait(30s), 0);
}

}  // namespace
}  // namespace qel::host::app
