// The front application as the tablet is told it and the input profile that follows it, with
// the server over a real X workspace: openbox under Xvfb, windows made here, each claiming the
// process id of a different application.
#include <gtest/gtest.h>

#include <cstring>

#include "ServerWorld.hpp"
#include "WorldTablets.hpp"
#include "XServer.hpp"
#include "platform/linux/X11Workspace.hpp"
// Xlib's macros (None) must come after every other name.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qel::host {
namespace {

using namespace std::chrono_literals;

using KeyAndProfile = std::pair<std::string, std::string>;

constexpr std::int32_t kSketchPID = 4001, kPaintPID = 4002;

profile::Profile profileFor(std::string appKey, std::string name) {
  profile::Profile profile;
  profile.app_key = std::move(appKey);
  profile.name = std::move(name);
  profile.updated_at = "2026-01-01T00:00:00Z";
  return profile;
}

// Xvfb with openbox, started before the server's world so that the world's workspace is the X one.
struct OwnXServer {
  OwnXServer() {
    auto started = qel::testing::XServer::start({.windowManager = true});
    if (started)
      x = std::move(*started);
    else
      why = started.error();
  }
  std::unique_ptr<qel::testing::XServer> x;
  std::string why;
  // Set while the world is built, hence here: members of the test are initialised after it.
  platform::X11Workspace* workspace = nullptr;
};

class FrontAppTest : public ::testing::Test, public OwnXServer, public fakes::ServerWorld {
 protected:
  FrontAppTest()
      : ServerWorld([this](platform::SimPlatform& platform) {
          if (!x)
            return;
          auto made = std::make_unique<platform::X11Workspace>(
              x->display(), main,
              std::vector<platform::DesktopEntry>{{"com.example.PaintPro", "Paint Pro", "paint"}});
          workspace = made.get();
          platform.parts.workspace = std::move(made);
        }) {}

  void SetUp() override {
    if (!x)
      GTEST_SKIP() << "no X server for this test: " << why;
    dpy = XOpenDisplay(x->display().c_str());
    ASSERT_NE(dpy, nullptr);
    auto& store = profiles.store();
    store.upsert(profileFor("org.example.Sketch", "Sketch profile"));
    store.upsert(profileFor("com.example.PaintPro", "Paint profile"));
  }
  void TearDown() override {
    if (dpy)
      XCloseDisplay(dpy);
  }

  void makeWindow(long pid, const char* wmClass, const char* gtkId = nullptr) {
    ::Window w =
        XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 100, 300, 200, 0, 0, 0xFF0000);
    XClassHint hint{const_cast<char*>("app"), const_cast<char*>(wmClass)};
    XSetClassHint(dpy, w, &hint);
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    if (gtkId)
      XChangeProperty(dpy, w, XInternAtom(dpy, "_GTK_APPLICATION_ID", False),
                      XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(gtkId),
                      static_cast<int>(std::strlen(gtkId)));
    XMapWindow(dpy, w);
    XSync(dpy, False);
  }

  // Brings `pid` to the front and waits until the tablet's last front application is `appKey`.
  bool bringToFront(tablet::TabletSim& tablet, std::int32_t pid, const std::string& appKey) {
    if (!workspace->activate(pid))
      return false;
    return tablet.waitUntil(
        [&] {
          const auto front = lastFrontApp(tablet);
          return front && front->app_key == appKey;
        },
        fakes::WorldTablets::kRealTimeout);
  }

  static std::optional<wire::FrontAppMessage> lastFrontApp(const tablet::TabletSim& tablet) {
    const auto texts = fakes::WorldTablets::textsOf(tablet, MessageType::frontApp);
    if (texts.empty())
      return std::nullopt;
    auto decoded = wire::decode_front_app(texts.back());
    return decoded ? std::optional(*decoded) : std::nullopt;
  }

  // What the injector uses once the input queue has run.
  KeyAndProfile injectorProfile(ServerController& server) {
    loop.runUntilIdle();
    const auto& injector = server.injector();
    return {injector.appKey(), injector.profile() ? injector.profile()->name : "(none)"};
  }

  Display* dpy = nullptr;
  fakes::WorldTablets tablets{*this};
};

TEST_F(FrontAppTest, TheTabletAndTheProfileFollowTheActiveWindow) {
  makeWindow(kSketchPID, "Sketch", "org.example.Sketch");
  makeWindow(kPaintPID, "Paint");
  ASSERT_TRUE(loop.runUntil([&] { return workspace->runningApplications().size() == 2; },
                            fakes::WorldTablets::kRealTimeout));
  auto server = makeServer();
  auto tablet = tablets.connect({});
  ASSERT_TRUE(tablet);
  ASSERT_TRUE(tablets.hello(*tablet));

  // The session start reports what runs.
  ASSERT_TRUE(tablets.waitFor(*tablet, MessageType::appList, 1));
  const auto list =
      wire::decode_app_list(fakes::WorldTablets::textsOf(*tablet, MessageType::appList).front());
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& app : list->apps)
    names.push_back(app.app_key.value_or("-") + " " + app.name);
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"com.example.PaintPro Paint Pro",
                                             "org.example.Sketch Sketch"}));

  ASSERT_TRUE(bringToFront(*tablet, kSketchPID, "org.example.Sketch"));
  EXPECT_EQ(lastFrontApp(*tablet)->bundle_id, "org.example.Sketch");
  EXPECT_EQ(lastFrontApp(*tablet)->name, "Sketch");
  EXPECT_EQ(injectorProfile(*server), KeyAndProfile("org.example.Sketch", "Sketch profile"));

  ASSERT_TRUE(bringToFront(*tablet, kPaintPID, "com.example.PaintPro"));
  EXPECT_EQ(lastFrontApp(*tablet)->name, "Paint Pro");
  EXPECT_EQ(injectorProfile(*server), KeyAndProfile("com.example.PaintPro", "Paint profile"));
}

}  // namespace
}  // namespace qel::host
