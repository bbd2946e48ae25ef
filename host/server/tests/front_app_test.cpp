// The front application as the tablet is told it and the input profile that follows it, with
// the server over a real X workspace: openbox under Xvfb, windows made here, each claiming the
// process id of a different application.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

#include "DispatchFixture.hpp"
#include "XAppWindow.hpp"
#include "XServer.hpp"
#include "base/Base64.hpp"
#include "platform/linux/x11/X11AppCatalog.hpp"
#include "platform/linux/x11/X11Workspace.hpp"
#include "platform/qt/QtImageCodec.hpp"
// Xlib's macros (None) must come after every other name.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;
using qel::host::testing::makeAppWindow;

using KeyAndProfile = std::pair<std::string, std::string>;

constexpr std::int32_t kSketchPID = 4001, kPaintPID = 4002;
constexpr std::uint32_t kSketchWindow = 0x5001;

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
    auto started = qel::host::testing::XServer::start({.windowManager = true});
    if (started)
      x = std::move(*started);
    else
      why = started.error();
  }
  std::unique_ptr<qel::host::testing::XServer> x;
  std::string why;
  // Set while the world is built, hence here: members of the test are initialised after it.
  linux_x11::X11Workspace* workspace = nullptr;
};

class FrontAppTest : public OwnXServer, public server::DispatchFixture {
 protected:
  FrontAppTest()
      : DispatchFixture([this](doubles::SimPlatform& simulated) {
          if (!x)
            return;
          auto made = std::make_unique<linux_x11::X11Workspace>(
              x->display(), main,
              std::vector<linux_system::DesktopEntry>{
                  {"com.example.PaintPro", "Paint Pro", "paint", std::nullopt}});
          workspace = made.get();
          simulated.platform.workspace = std::move(made);
          simulated.platform.appCatalog = std::make_unique<linux_x11::X11AppCatalog>(
              x->display(), std::vector<linux_system::DesktopEntry>{});
          simulated.platform.imageCodec = std::make_unique<qt::QtImageCodec>();
          // The simulated capture's copy of the window streamed below.
          simulated.desktop->addWindow({.windowId = kSketchWindow,
                                        .ownerPid = kSketchPID,
                                        .ownerName = "Sketch",
                                        .layer = 0,
                                        .bounds = base::RectD{100, 100, 300, 200},
                                        .onScreen = true,
                                        .title = "Drawing"});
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

  // Brings `pid` to the front and waits until the tablet's last front application is `appKey`.
  bool bringToFront(std::int32_t pid, const std::string& appKey) {
    if (!workspace->activate(pid))
      return false;
    return tablet->waitUntil(
        [&] {
          const auto front = lastFrontApp();
          return front && front->app_key == appKey;
        },
        testing::kRealTimeout);
  }

  // A session with the two applications running.
  void startSession() {
    qel::host::testing::offerWindowIcons(
        dpy, makeAppWindow(dpy, kSketchPID, "Sketch", "org.example.Sketch"), {{48, 0xFF00FF00}});
    makeAppWindow(dpy, kPaintPID, "Paint");
    ASSERT_TRUE(loop.runUntil([&] { return workspace->runningApplications().size() == 2; },
                              testing::kRealTimeout));
    // openbox focuses the window mapped last on its own, maybe late: ask for the same one, so
    // that a late report changes nothing.
    ASSERT_TRUE(workspace->activate(kPaintPID));
    ASSERT_TRUE(loop.runUntil(
        [&] {
          const auto front = workspace->frontmostApplication();
          return front && front->pid == kPaintPID;
        },
        testing::kRealTimeout));
    connect();
    hello();
  }

  std::optional<wire::FrontAppMessage> lastFrontApp() const {
    const auto texts = textsOf(protocol::MessageType::frontApp);
    if (texts.empty())
      return std::nullopt;
    auto decoded = wire::decode_front_app(texts.back());
    return decoded ? std::optional(*decoded) : std::nullopt;
  }

  // What an icon in a message is: its size and middle colour, once decoded as the tablet does.
  static std::string iconText(const std::optional<std::string>& base64) {
    if (!base64)
      return "no icon";
    const auto bytes = base::base64Decode(*base64);
    if (!bytes)
      return "not Base64";
    const QImage png = QImage::fromData(bytes->data(), static_cast<int>(bytes->size()), "PNG");
    if (png.isNull())
      return "not a PNG";
    return std::to_string(png.width()) + "x" + std::to_string(png.height()) + " PNG " +
           png.pixelColor(png.width() / 2, png.height() / 2).name().toStdString();
  }

  // What the injector uses once the input queue has run.
  KeyAndProfile injectorProfile() {
    loop.runUntilIdle();
    const auto& injector = server->injector();
    return {injector.appKey(), injector.profile() ? injector.profile()->name : "(none)"};
  }

  Display* dpy = nullptr;
};

TEST_F(FrontAppTest, TheTabletAndTheProfileFollowTheActiveWindow) {
  ASSERT_NO_FATAL_FAILURE(startSession());

  // The session start reports what runs.
  ASSERT_TRUE(tablet->waitFor(protocol::MessageType::appList, {}, testing::kRealTimeout));
  const auto list = wire::decode_app_list(textsOf(protocol::MessageType::appList).front());
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& app : list->apps) {
    names.push_back(app.app_key.value_or("-") + " " + app.name);
    // The icon Sketch's window offers (Paint's is the one the window manager gives it).
    if (app.app_key == "org.example.Sketch") {
      EXPECT_EQ(iconText(app.icon_png), "64x64 PNG #00ff00");
    }
  }
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"com.example.PaintPro Paint Pro",
                                             "org.example.Sketch Sketch"}));

  ASSERT_TRUE(bringToFront(kSketchPID, "org.example.Sketch"));
  EXPECT_EQ(lastFrontApp()->bundle_id, "org.example.Sketch");
  EXPECT_EQ(lastFrontApp()->name, "Sketch");
  EXPECT_EQ(iconText(lastFrontApp()->icon_png), "64x64 PNG #00ff00");
  EXPECT_EQ(injectorProfile(), KeyAndProfile("org.example.Sketch", "Sketch profile"));

  ASSERT_TRUE(bringToFront(kPaintPID, "com.example.PaintPro"));
  EXPECT_EQ(lastFrontApp()->name, "Paint Pro");
  EXPECT_EQ(injectorProfile(), KeyAndProfile("com.example.PaintPro", "Paint profile"));
}

TEST_F(FrontAppTest, AStreamedWindowsApplicationStaysTheTabletsApplication) {
  ASSERT_NO_FATAL_FAILURE(startSession());
  ASSERT_TRUE(bringToFront(kPaintPID, "com.example.PaintPro"));

  // What the workspace reports, told to this observer after the server's.
  std::vector<std::int32_t> activated;
  platform::WorkspaceEvents events;
  events.activated = [&](const platform::RunningApp& app) { activated.push_back(app.pid); };
  auto watch = workspace->observe(std::move(events));
  const auto activatedNow = [&](std::int32_t pid) {
    return loop.runUntil([&] { return !activated.empty() && activated.back() == pid; },
                         testing::kRealTimeout);
  };

  server->stream().setActiveSource(video::CaptureSource::window({.windowID = kSketchWindow,
                                                                 .ownerPID = kSketchPID,
                                                                 .title = "Drawing",
                                                                 .appName = "Sketch"}));
  ASSERT_TRUE(tablet->waitUntil([&] { return lastFrontApp()->app_key == "org.example.Sketch"; },
                                testing::kRealTimeout));
  EXPECT_EQ(lastFrontApp()->bundle_id, "org.example.Sketch");
  EXPECT_EQ(injectorProfile(), KeyAndProfile("org.example.Sketch", "Sketch profile"));
  // The stream brings its application forward.
  ASSERT_TRUE(activatedNow(kSketchPID));

  // The system's front application changes meanwhile: the server hears it, and the tablet is
  // told nothing.
  const auto sent = countOf(protocol::MessageType::frontApp);
  ASSERT_TRUE(workspace->activate(kPaintPID));
  ASSERT_TRUE(activatedNow(kPaintPID));
  roundTrip();
  EXPECT_EQ(countOf(protocol::MessageType::frontApp), sent);
  EXPECT_EQ(injectorProfile(), KeyAndProfile("org.example.Sketch", "Sketch profile"));
}

}  // namespace
}  // namespace qel::host::server
