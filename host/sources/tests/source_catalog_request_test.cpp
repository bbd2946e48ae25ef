// The tablet's catalog as the host answers it: the running applications read first (their app
// keys as the desktop names them and their icons), then the window lists, the catalog and its
// pictures, each window's still taken one after the other; a picture that cannot be had leaves
// its entry without it.
#include <gtest/gtest.h>

#include "doubles/platform/SimAppCatalog.hpp"
#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/SimImageCodec.hpp"
#include "doubles/platform/SimScreenCapture.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "sources/SourceCatalogRequest.hpp"

namespace qel::host::sources {
namespace {

using base::RectD;

// Process ids of the four launched applications.
constexpr std::int32_t kPaint = 10, kNotes = 20, kSelf = 30, kHelper = 40;

// The codec double's description of the bytes, or "(none)" when there are none.
std::string text(const std::optional<protocol::ByteString>& bytes) {
  return bytes ? doubles::SimImageCodec::text(bytes->bytes) : "(none)";
}

class SourceCatalogRequestTest : public ::testing::Test {
 protected:
  // Four applications are launched: Paint and Notes as ordinary ones, Notes without an app key,
  // this program under its own key, and Helper as an accessory. Only Paint and Helper get icons.
  SourceCatalogRequestTest() : workspace(loop.makeQueue("main")), capture(desktop) {
    launch(kPaint, "org.example.Paint", platform::ActivationPolicy::Regular);
    launch(kNotes, std::nullopt, platform::ActivationPolicy::Regular);
    launch(kSelf, platform::kOwnAppKey, platform::ActivationPolicy::Regular);
    launch(kHelper, "org.example.Helper", platform::ActivationPolicy::Accessory);
    apps.setIcon(kPaint, doubles::solidImage(16, 16, 0xFF0000));
    apps.setIcon(kHelper, doubles::solidImage(16, 16, 0x00FF00));
    // Every window is 400 × 300 except Notes' 140 × 420, so the two offered thumbnails differ in
    // shape.
    desktop.addWindow(window(1, kPaint, "Canvas", {0, 0, 400, 300}));
    desktop.addWindow(window(2, kNotes, "Notes", {0, 0, 140, 420}));
    desktop.addWindow(window(3, kSelf, "Qelhost", {0, 0, 400, 300}));
    desktop.addWindow(window(4, kHelper, "Helper", {0, 0, 400, 300}));
  }

  void launch(std::int32_t pid, std::optional<std::string> appKey,
              platform::ActivationPolicy policy) {
    workspace.launch({.pid = pid,
                      .appKey = std::move(appKey),
                      .localizedName = "App " + std::to_string(pid),
                      .policy = policy});
  }
  static platform::WindowInfo window(std::uint32_t id, std::int32_t pid, std::string title,
                                     RectD bounds) {
    return {.windowId = id,
            .ownerPid = pid,
            .ownerName = "Owner " + std::to_string(pid),
            .layer = 0,
            .bounds = bounds,
            .onScreen = true,
            .title = std::move(title)};
  }
  protocol::SourceCatalogMessage collect() {
    // Reads the running applications with no displays, then builds the catalog with the capture
    // and codec doubles.
    return collectSourceCatalog(readCatalogApplications({}, workspace, apps), capture, codec);
  }

  doubles::TestLoop loop;
  doubles::SimDesktop desktop;
  doubles::SimWorkspace workspace;
  doubles::SimAppCatalog apps;
  doubles::SimScreenCapture capture;
  doubles::SimImageCodec codec;
};

TEST_F(SourceCatalogRequestTest, WindowsCarryThumbnailsAndApplicationsTheirIcons) {
  const auto catalog = collect();
  // Windows are listed front to back: the newest first. Neither this program's own window nor the
  // helper's (not an ordinary application) is offered.
  ASSERT_EQ(catalog.windows.size(), 2u);
  EXPECT_EQ(catalog.windows[0].windowID, 2u);
  // Both thumbnails come out 180 high: 140 × 420 scales to 60 × 180, and 400 × 300 below scales to
  // 240 × 180.
  EXPECT_EQ(text(catalog.windows[0].thumbJPEG), "jpeg 0.6 of 60x180") << "a tall window";
  EXPECT_EQ(catalog.windows[1].windowID, 1u);
  EXPECT_EQ(text(catalog.windows[1].thumbJPEG), "jpeg 0.6 of 240x180");
  EXPECT_EQ(catalog.windows[1].bundleID, "org.example.Paint") << "the desktop's name for it";
  EXPECT_EQ(capture.screenshots(), (std::vector<std::uint32_t>{2, 1}))
      << "stills only of the windows offered, in their order";

  ASSERT_EQ(catalog.apps.size(), 2u);
  // Notes leads the applications as its window leads the windows.
  EXPECT_EQ(catalog.apps[0].pid, kNotes);
  EXPECT_EQ(catalog.apps[0].iconPNG, std::nullopt) << "an application without an icon";
  EXPECT_EQ(catalog.apps[0].bundleID, "") << "neither the desktop nor the window list names it";
  EXPECT_EQ(text(catalog.apps[1].iconPNG), "png 48 of 16x16");
}

TEST_F(SourceCatalogRequestTest, APictureThatCannotBeHadLeavesItsEntryWithoutIt) {
  // Window 1's still fails to start.
  capture.setScript(1, {.kind = doubles::SimCaptureScript::Kind::FailStart,
                        .error = {"qel.capture", 2, "The window is not shown"},
                        .frames = 0});
  auto catalog = collect();
  ASSERT_EQ(catalog.windows.size(), 2u);
  EXPECT_EQ(text(catalog.windows[0].thumbJPEG), "jpeg 0.6 of 60x180")
      << "the windows after a failed still are still taken";
  // Paint's window stays listed, just without a thumbnail.
  EXPECT_EQ(catalog.windows[1].thumbJPEG, std::nullopt);

  // With both encoders failing, the entries checked here stay listed but lose their pictures.
  codec.failJpeg = true;
  codec.failPng = true;
  catalog = collect();
  ASSERT_EQ(catalog.windows.size(), 2u);
  ASSERT_EQ(catalog.apps.size(), 2u);
  EXPECT_EQ(catalog.windows[0].thumbJPEG, std::nullopt);
  EXPECT_EQ(catalog.apps[1].iconPNG, std::nullopt);
}

TEST_F(SourceCatalogRequestTest, WithoutTheWindowListNoStillIsTaken) {
  // Without the shareable content there is no window list, so the application list is empty as
  // well and no still is taken.
  capture.failContent(base::PlatformError{"qel.capture", 3, "Screen capture is not allowed"});
  protocol::DisplayInfo display;
  // A display passed in is carried through to the catalog even then.
  display.id = 7;
  const auto catalog =
      collectSourceCatalog(readCatalogApplications({display}, workspace, apps), capture, codec);
  ASSERT_EQ(catalog.displays.size(), 1u);
  EXPECT_TRUE(catalog.apps.empty());
  EXPECT_TRUE(catalog.windows.empty());
  EXPECT_TRUE(capture.screenshots().empty());
}

}  // namespace
}  // namespace qel::host::sources
