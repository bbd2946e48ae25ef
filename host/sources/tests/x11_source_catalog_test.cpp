// The tablet's catalog on a real X server: a window's thumbnail is a JPEG of at most 280 x 180
// pixels that shows the window's own pixels, its application comes with the icon its window
// offers, and this program's own windows are never offered.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <unistd.h>

#include "platform/linux/QtImageCodec.hpp"
#include "platform/linux/X11AppCatalog.hpp"
#include "platform/linux/X11ScreenCapture.hpp"
#include "platform/sim/TestLoop.hpp"
#include "sources/SourceCatalogRequest.hpp"
// Xlib after Qt and GoogleTest: its macros (None, Bool, Status) break both.
#include <X11/Xlib.h>

#include "XAppWindow.hpp"
#include "XServer.hpp"
#include "platform/linux/X11Workspace.hpp"

namespace qel::host::sources {
namespace {

QImage decoded(const std::optional<protocol::ByteString>& bytes, const char* format) {
  if (!bytes)
    return {};
  return QImage::fromData(bytes->bytes.data(), static_cast<int>(bytes->bytes.size()), format);
}

bool near(QColor seen, QColor wanted) {
  return std::abs(seen.red() - wanted.red()) < 24 && std::abs(seen.green() - wanted.green()) < 24 &&
         std::abs(seen.blue() - wanted.blue()) < 24;
}

class X11SourceCatalogTest : public qel::testing::XServerTest {};

TEST_F(X11SourceCatalogTest, ThumbnailsShowTheWindowAndThisProgramIsLeftOut) {
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_TRUE(x);
  // 300 x 200 pixels, red.
  const ::Window paint = qel::testing::makeAppWindow(x, 4242, "Paint");
  XStoreName(x, paint, "Canvas");
  qel::testing::offerWindowIcons(x, paint, {{64, 0xFF00FF00}});
  const ::Window own = qel::testing::makeAppWindow(x, ::getpid(), "qelhost");
  XStoreName(x, own, "Qelhost");
  XSync(x, False);

  platform::TestLoop loop;
  platform::X11Workspace workspace(display(), loop.makeQueue("main"), {});
  const auto self = workspace.application(::getpid());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->appKey, std::optional<std::string>(platform::kOwnAppKey));
  platform::X11AppCatalog apps(display(), {});
  platform::X11ScreenCapture capture(display());
  platform::QtImageCodec codec;
  const auto catalog =
      collectSourceCatalog(readCatalogApplications({}, workspace, apps), capture, codec);

  ASSERT_EQ(catalog.windows.size(), 1u) << "this program's window is not offered";
  const auto& window = catalog.windows[0];
  EXPECT_EQ(window.windowID, static_cast<std::uint32_t>(paint));
  EXPECT_EQ(window.title, "Canvas");
  EXPECT_EQ(window.bundleID, "wmclass.paint");
  const QImage thumbnail = decoded(window.thumbJPEG, "JPG");
  ASSERT_FALSE(thumbnail.isNull());
  EXPECT_EQ(thumbnail.size(), QSize(270, 180));
  EXPECT_TRUE(near(thumbnail.pixelColor(135, 90), Qt::red))
      << thumbnail.pixelColor(135, 90).name().toStdString();

  ASSERT_EQ(catalog.apps.size(), 1u);
  EXPECT_EQ(catalog.apps[0].pid, 4242);
  const QImage icon = decoded(catalog.apps[0].iconPNG, "PNG");
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(48, 48));
  EXPECT_TRUE(near(icon.pixelColor(24, 24), Qt::green));
  XCloseDisplay(x);
}

}  // namespace
}  // namespace qel::host::sources
