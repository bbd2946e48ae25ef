// The running applications and the front one: app keys by the desktop-entry convention, the
// simulated workspace's reports, and the X workspace following openbox's active window.
#include <gtest/gtest.h>
// Xlib's macros (None) must come after GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "TempHome.hpp"
#include "XAppWindow.hpp"
#include "XServer.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/system/DesktopEntries.hpp"
#include "platform/linux/x11/X11Workspace.hpp"

namespace qel::host::platform {
namespace {

// How long the window manager may take to map, focus or drop a window: generous, for a loaded
// machine running the tests side by side; a passing test waits only as long as it must.
constexpr auto kWindowManagerLimit = std::chrono::seconds(20);

using namespace std::chrono_literals;
using qel::host::testing::makeAppWindow;

// Three entries for the matching rules: a dotted id whose last part can match a class, an id whose
// third field is matched as StartupWMClass, and a plain id.
const std::vector<linux_system::DesktopEntry> kEntries = {
    {"org.kde.krita", "Krita", std::nullopt, std::nullopt},
    {"com.example.PaintPro", "Paint Pro", "paint", std::nullopt},
    {"gimp", "GNU Image Manipulation Program", std::nullopt, std::nullopt},
};

TEST(DesktopEntries_AppKey, FollowsTheConvention) {
  struct Case {
    const char* what;
    std::optional<std::string_view> declared;
    std::optional<std::string_view> wmClass;
    std::optional<std::string> key;
  };
  // Rows in order of precedence: a declared id wins over any class; a declared desktop-file path
  // gives its file name without .desktop; then StartupWMClass ignoring case; then the last dotted
  // part of an id; then the whole id ignoring case; with no entry, the lower-cased class after a
  // wmclass. prefix; a missing or empty class gives no key.
  const Case cases[] = {
      {"declared id wins", "org.gnome.Loupe", "krita", "org.gnome.Loupe"},
      {"declared desktop file path", "/usr/share/applications/org.kde.okular.desktop", "x",
       "org.kde.okular"},
      {"StartupWMClass, any case", std::nullopt, "Paint", "com.example.PaintPro"},
      {"last part of the id", std::nullopt, "krita", "org.kde.krita"},
      {"whole id", std::nullopt, "Gimp", "gimp"},
      {"no entry: class in lower case", std::nullopt, "XTerm", "wmclass.xterm"},
      {"no class: no key", std::nullopt, std::nullopt, std::nullopt},
      {"empty class: no key", std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(linux_system::appKeyFor(c.declared, c.wmClass, kEntries), c.key) << c.what;
}

TEST(DesktopEntries_Read, IdsFromPathsEarlierFoldersWinHiddenLeftOut) {
  testing::TempHome home;
  const auto user = home.data() / "applications";
  const auto system = home.root() / "system/applications";
  auto write = [](const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  // CRLF line ends are accepted; the user folder comes first in the search list, so its Krita
  // overrides the system one with the same id.
  write(user / "kde/org.kde.krita.desktop", "[Desktop Entry]\r\nName=Krita (mine)\r\n");
  write(system / "kde/org.kde.krita.desktop", "[Desktop Entry]\nName=Krita\n");
  // Spaces around = are trimmed, and keys in a later group such as a desktop action do not
  // overwrite the entry's Name.
  write(system / "paint.desktop",
        "[Desktop Entry]\nName = Paint\nStartupWMClass=PaintWin\n[Desktop Action new]\nName=New\n");
  // Hidden=true drops the entry, and a file not ending in .desktop is not read.
  write(system / "gone.desktop", "[Desktop Entry]\nName=Gone\nHidden=true\n");
  write(system / "notes.txt", "[Desktop Entry]\nName=Not an entry\n");
  auto entries = linux_system::readDesktopEntries({user, system});
  // Read order is not fixed, so entries are sorted by id before checking.
  std::ranges::sort(entries, {}, &linux_system::DesktopEntry::id);
  ASSERT_EQ(entries.size(), 2u);
  // A subfolder becomes part of the id, joined with a dash.
  EXPECT_EQ(entries[0].id, "kde-org.kde.krita");
  EXPECT_EQ(entries[0].name, "Krita (mine)");
  EXPECT_EQ(entries[1].id, "paint");
  EXPECT_EQ(entries[1].name, "Paint");
  EXPECT_EQ(entries[1].startupWMClass, "PaintWin");
}

TEST(SimWorkspace_Events, ReportOnMainAndStopWhenUnsubscribed) {
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimWorkspace workspace(main);
  std::vector<std::string> seen;
  auto sub = workspace.observe({.activated = [&](RunningApp a) { seen.push_back(*a.appKey); },
                                .launched = [&] { seen.push_back("launched"); },
                                .terminated = [&] { seen.push_back("terminated"); }});
  workspace.launch({10, "org.kde.krita", "Krita", ActivationPolicy::Regular});
  workspace.launch({11, "gimp", "GIMP", ActivationPolicy::Regular});
  // activate answers true for a known pid even when it is already in front, but reports an
  // activation only on a change.
  EXPECT_TRUE(workspace.activate(10));
  EXPECT_TRUE(workspace.activate(10));  // already in front: no second report
  // An unknown pid is refused.
  EXPECT_FALSE(workspace.activate(99));
  EXPECT_TRUE(seen.empty());  // reports wait for the main queue
  loop.runUntilIdle();
  // Reports arrive in the order the changes happened, once the main queue runs.
  EXPECT_EQ(seen, (std::vector<std::string>{"launched", "launched", "org.kde.krita"}));
  EXPECT_EQ(workspace.frontmostApplication()->pid, 10);
  EXPECT_EQ(workspace.applications("gimp").size(), 1u);
  workspace.terminate(10);
  // Terminating the front app leaves no front app rather than picking another.
  EXPECT_FALSE(workspace.frontmostApplication());
  loop.runUntilIdle();
  EXPECT_EQ(seen.back(), "terminated");
  workspace.launch({12, "x", "X", ActivationPolicy::Regular});
  sub.reset();  // before the report runs: it reaches no one
  loop.runUntilIdle();
  EXPECT_EQ(seen.back(), "terminated");
  // activations records every request, the repeat and the refused one included.
  EXPECT_EQ(workspace.activations(), (std::vector<std::int32_t>{10, 10, 99}));
}

// Windows made by this process, each claiming the process id of a different application.
class X11WorkspaceTest : public testing::XServerTest {
 protected:
  X11WorkspaceTest() : XServerTest(true) {}
  void SetUp() override {
    XServerTest::SetUp();
    // Returning early when the base class skipped or failed leaves dpy null, which TearDown
    // checks.
    if (IsSkipped() || HasFatalFailure())
      return;
    dpy = XOpenDisplay(display().c_str());
    ASSERT_NE(dpy, nullptr);
  }
  void TearDown() override {
    if (dpy)
      XCloseDisplay(dpy);
    XServerTest::TearDown();
  }

  // The test's own connection, used to create and change windows; the workspace opens its own from
  // the display name.
  Display* dpy = nullptr;
  doubles::TestLoop loop;
  // Members initialise in declaration order, so loop must stay above main.
  runtime::SerialQueue& main = loop.makeQueue("main");
};

TEST_F(X11WorkspaceTest, FrontApplicationFollowsTheActiveWindow) {
  linux_x11::X11Workspace workspace(display(), main, kEntries);
  ASSERT_TRUE(workspace.connected());
  std::vector<RunningApp> activated;
  int launched = 0, terminated = 0;
  auto sub = workspace.observe({.activated = [&](RunningApp a) { activated.push_back(a); },
                                .launched = [&] { ++launched; },
                                .terminated = [&] { ++terminated; }});
  // 4001 is given its app id directly; 4002 is known only by its class, which matches Paint Pro's
  // StartupWMClass.
  const ::Window sketch = makeAppWindow(dpy, 4001, "Sketch", "org.example.Sketch");
  makeAppWindow(dpy, 4002, "Paint");
  // Windows show up only after the server and window manager have handled them, so the test waits,
  // bounded by the limit, instead of checking at once.
  ASSERT_TRUE(
      loop.runUntil([&] { return launched > 0 && workspace.runningApplications().size() == 2; },
                    kWindowManagerLimit));

  const auto apps = workspace.runningApplications();
  ASSERT_EQ(apps.size(), 2u);
  for (const auto& app : apps)
    EXPECT_EQ(app.policy, ActivationPolicy::Regular);
  EXPECT_EQ(workspace.application(4002)->appKey, "com.example.PaintPro");
  EXPECT_EQ(workspace.application(4002)->localizedName, "Paint Pro");
  EXPECT_EQ(workspace.applications("org.example.Sketch").at(0).pid, 4001);
  EXPECT_EQ(workspace.application(4001)->localizedName, "Sketch");

  // The front moves back and forth so each activation is a real change from the one before.
  for (std::int32_t pid : {4001, 4002, 4001}) {
    activated.clear();
    ASSERT_TRUE(workspace.activate(pid));
    // openbox may still report its own focus on the window mapped last before it obeys.
    ASSERT_TRUE(loop.runUntil([&] { return !activated.empty() && activated.back().pid == pid; },
                              kWindowManagerLimit))
        << pid;
    // openbox clears the active window for a moment while it moves the focus.
    EXPECT_TRUE(loop.runUntil(
        [&] {
          const auto front = workspace.frontmostApplication();
          return front && front->pid == pid;
        },
        kWindowManagerLimit))
        << pid;
  }
  // The last activation was 4001, whose key is its declared id.
  EXPECT_EQ(activated.back().appKey, "org.example.Sketch");

  XDestroyWindow(dpy, sketch);
  XSync(dpy, False);
  ASSERT_TRUE(loop.runUntil([&] { return terminated > 0; }, kWindowManagerLimit));
  // Once terminated, the pid is neither found nor activatable.
  EXPECT_FALSE(workspace.application(4001));
  EXPECT_FALSE(workspace.activate(4001));
}

TEST_F(X11WorkspaceTest, WhatNamesAnApplicationIsReadAgainWhenItChangesAndOnlyThen) {
  linux_x11::X11Workspace workspace(display(), main, kEntries);
  int launched = 0, terminated = 0;
  auto sub = workspace.observe(
      {.activated = {}, .launched = [&] { ++launched; }, .terminated = [&] { ++terminated; }});
  const ::Window window = makeAppWindow(dpy, 4101, "Paint");
  ASSERT_TRUE(loop.runUntil([&] { return launched == 1; }, kWindowManagerLimit));
  EXPECT_EQ(workspace.application(4101)->appKey, "com.example.PaintPro");

  // Another program renames its class, then claims another process: each is seen at once.
  XClassHint hint{const_cast<char*>("app"), const_cast<char*>("Inkscape")};
  XSetClassHint(dpy, window, &hint);
  XSync(dpy, False);
  // No loop run comes between the class change and this query, so the workspace answers from the
  // new class at once; no entry matches Inkscape, so the key falls back to the lower-cased class.
  EXPECT_EQ(workspace.application(4101)->appKey, std::optional<std::string>("wmclass.inkscape"));
  long pid = 4102;
  XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  XSync(dpy, False);
  // Changing the claimed pid moves the window to the new application at once; the launch and
  // termination reports follow on the main queue.
  EXPECT_FALSE(workspace.application(4101));
  ASSERT_TRUE(workspace.application(4102));
  ASSERT_TRUE(loop.runUntil([&] { return launched == 2 && terminated == 1; }, kWindowManagerLimit));

  // A title is no part of the name: it changes nothing and reports nothing.
  XStoreName(dpy, window, "Renamed");
  XSync(dpy, False);
  // The predicate never holds, so the loop runs the full 200 ms, giving any wrongly sent report
  // time to arrive.
  loop.runUntil([] { return false; }, 200ms);
  EXPECT_EQ(launched, 2);
  EXPECT_EQ(terminated, 1);

  XDestroyWindow(dpy, window);
  XSync(dpy, False);
  // The query sees the destroyed window gone immediately, while the termination report comes
  // later.
  EXPECT_FALSE(workspace.application(4102));
  ASSERT_TRUE(loop.runUntil([&] { return terminated == 2; }, kWindowManagerLimit));
}

TEST(X11Workspace_NoServer, AnswersEmpty) {
  doubles::TestLoop loop;
  // The test expects no server on :9999, so the connection fails and every query gives an empty
  // answer.
  linux_x11::X11Workspace workspace(":9999", loop.makeQueue("main"), {});
  EXPECT_FALSE(workspace.connected());
  EXPECT_FALSE(workspace.frontmostApplication());
  EXPECT_TRUE(workspace.runningApplications().empty());
  EXPECT_FALSE(workspace.activate(1));
}

}  // namespace
}  // namespace qel::host::platform
