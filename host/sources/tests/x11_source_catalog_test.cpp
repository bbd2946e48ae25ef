// The tablet's catalog on a real X server: a window's thumbnail is a JPEG of at most 280 x 180
// pixels that shows the window's own pixels, its application comes with the icon its window
// offers, this program's own windows are never offered, and other programs' titles and classes
// arrive as UTF-8 whatever they were written in.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <unistd.h>

#include <map>
#include <string_view>

#include <qel/utf8.hpp>
#include "platform/qt/QtImageCodec.hpp"

#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/x11/X11AppCatalog.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"
#include "protocol/RecordCodec.hpp"
#include "sources/SourceCatalogRequest.hpp"
// Xlib after Qt and GoogleTest: its macros (None, Bool, Status) break both.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "XAppWindow.hpp"
#include "XServer.hpp"
#include "platform/linux/x11/X11Workspace.hpp"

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

class X11SourceCatalogTest : public qel::host::testing::XServerTest {};

TEST_F(X11SourceCatalogTest, ThumbnailsShowTheWindowAndThisProgramIsLeftOut) {
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_TRUE(x);
  // 300 x 200 pixels, red.
  const ::Window paint = qel::host::testing::makeAppWindow(x, 4242, "Paint");
  XStoreName(x, paint, "Canvas");
  qel::host::testing::offerWindowIcons(x, paint, {{64, 0xFF00FF00}});
  const ::Window own = qel::host::testing::makeAppWindow(x, ::getpid(), "qelhost");
  XStoreName(x, own, "Qelhost");
  XSync(x, False);

  doubles::TestLoop loop;
  linux_x11::X11Workspace workspace(display(), loop.makeQueue("main"), {});
  const auto self = workspace.application(::getpid());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->appKey, std::optional<std::string>(platform::kOwnAppKey));
  linux_x11::X11AppCatalog apps(display(), {});
  linux_x11::X11ScreenCapture capture(display());
  qt::QtImageCodec codec;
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

// A property of 8-bit items of the given type, as another program may write it.
void setText(Display* x, ::Window w, const char* property, const char* type,
             std::string_view bytes) {
  XChangeProperty(x, w, XInternAtom(x, property, False), XInternAtom(x, type, False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
}

TEST_F(X11SourceCatalogTest, TitlesAndClassesAreDecodedByTheirTypeAndReachTheTabletAsUtf8) {
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_TRUE(x);
  // An older program: its title and class in Latin-1, typed STRING as ICCCM has it.
  const ::Window latin = qel::host::testing::makeAppWindow(x, 5101, "Caf\xE9");
  setText(x, latin, "WM_NAME", "STRING", "Caf\xE9 menu");
  // A title that claims to be UTF-8 and is not.
  const ::Window broken = qel::host::testing::makeAppWindow(x, 5102, "Broken");
  setText(x, broken, "_NET_WM_NAME", "UTF8_STRING", "Bad \xFF\xC3 title");
  // A title in compound text, the encoding of X's own text conversions.
  const ::Window compound = qel::host::testing::makeAppWindow(x, 5103, "Compound");
  char greek[] =
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xC3\xA9t\xC3\xA9";  // "Ελλάδα été"
  char* list[] = {greek};
  XTextProperty property{};
  ASSERT_EQ(Xutf8TextListToTextProperty(x, list, 1, XCompoundTextStyle, &property), Success);
  ASSERT_EQ(property.encoding, XInternAtom(x, "COMPOUND_TEXT", False));
  XSetWMName(x, compound, &property);
  XFree(property.value);
  XSync(x, False);

  doubles::TestLoop loop;
  linux_x11::X11Workspace workspace(display(), loop.makeQueue("main"), {});
  linux_x11::X11AppCatalog apps(display(), {});
  linux_x11::X11ScreenCapture capture(display());
  qt::QtImageCodec codec;
  const auto catalog =
      collectSourceCatalog(readCatalogApplications({}, workspace, apps), capture, codec);

  std::map<std::uint32_t, std::string> titles;
  for (const auto& window : catalog.windows)
    titles[window.windowID] = window.title;
  EXPECT_EQ(titles[static_cast<std::uint32_t>(latin)], "Caf\xC3\xA9 menu");
  EXPECT_EQ(titles[static_cast<std::uint32_t>(broken)], "Bad \uFFFD\uFFFD title");
  EXPECT_EQ(titles[static_cast<std::uint32_t>(compound)], greek);
  const auto cafe = workspace.application(5101);
  ASSERT_TRUE(cafe);
  EXPECT_EQ(cafe->localizedName, std::optional<std::string>("Caf\xC3\xA9"));

  // The tablet reads the whole message back.
  const auto bytes = protocol::encodeRecord(catalog);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(unicode::is_valid_utf8(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
  const auto decoded = protocol::decodeRecord<protocol::SourceCatalogMessage>(*bytes);
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(*decoded, catalog);
  XCloseDisplay(x);
}

}  // namespace
}  // namespace qel::host::sources
