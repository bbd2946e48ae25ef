// The applications of a Linux desktop: desktop entries in a fixture XDG folder give names (in the
// user's language) and icons from the icon theme or a file; a running application without an
// entry is known by its "wmclass." key and shows the icon its window offers.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <fstream>

#include "TempHome.hpp"
#include "doubles/platform/SimAppCatalog.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/x11/X11AppCatalog.hpp"
// Xlib after Qt and GoogleTest: its macros (None, Bool, Status) break both.
#include <X11/Xlib.h>

#include "XAppWindow.hpp"
#include "XServer.hpp"
#include "platform/linux/x11/X11Workspace.hpp"

namespace qel::host::platform {
namespace {

namespace fs = std::filesystem;

// The parent folders are created first. The temporary ofstream is written and closed within this
// one statement.
void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Writes a square image of one colour as a PNG. On failure, ASSERT_TRUE ends only this helper; the
// failure itself is still recorded against the test.
void writeIcon(const fs::path& path, int size, QColor colour) {
  fs::create_directories(path.parent_path());
  QImage icon(size, size, QImage::Format_ARGB32);
  icon.fill(colour);
  ASSERT_TRUE(icon.save(QString::fromStdString(path.string()), "PNG"));
}

// The colour in the middle of an image.
QColor middle(const base::Image& image) {
  // The byte offset of the middle pixel, at four bytes per pixel in rows with no padding. For a 48
  // by 48 icon this is (24*48 + 24)*4 = 4704.
  const auto at =
      static_cast<std::size_t>(((image.height / 2) * image.width + image.width / 2) * 4);
  // The four bytes are read in red, green, blue, alpha order.
  return QColor(image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]);
}

// One temporary desktop for the whole suite: the icon theme is looked up by Qt once per process.
class AppCatalogTest : public ::testing::Test {
 protected:
  // Builds one XDG data folder holding four desktop entries, a hicolor theme with a single 48x48
  // apps folder, and two PNG icons. It then sets LANG and the offscreen Qt platform before the
  // QGuiApplication is created.
  static void SetUpTestSuite() {
    s_home = new testing::TempHome;
    const fs::path data = s_home->data();
    // Paint carries a plain name, a de name and a de_AT name. Under LANG=de_DE the de name,
    // "Malen", is the one expected.
    writeText(data / "applications/com.example.Paint.desktop",
              "[Desktop Entry]\nType=Application\nName=Paint\nName[de]=Malen\n"
              "Name[de_AT]=Malen in Wien\nIcon=com.example.paint\nExec=paint\n");
    // Filed's icon is an absolute file path. Its action group also has a Name, which the test
    // expects to be ignored.
    writeText(data / "applications/org.example.Filed.desktop",
              "[Desktop Entry]\nName=Filed\nIcon=" + (data / "pictures/filed.png").string() +
                  "\n[Desktop Action new]\nName=Not the name\n");
    writeText(data / "applications/org.example.Plain.desktop",
              "[Desktop Entry]\nName=Plain\nIcon=no-such-icon-anywhere\n");
    // Krita's entry has no Icon key.
    writeText(data / "applications/org.kde.krita.desktop", "[Desktop Entry]\nName=Krita\n");
    writeText(data / "icons/hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
              "[48x48/apps]\nSize=48\nContext=Applications\nType=Threshold\n");
    writeIcon(data / "icons/hicolor/48x48/apps/com.example.paint.png", 48, QColor(0, 128, 0));
    writeIcon(data / "pictures/filed.png", 32, QColor(0, 0, 200));
    // LANG is saved here so that TearDownTestSuite can put it back, or unset it if it was absent.
    s_saved = std::getenv("LANG") ? std::optional<std::string>(std::getenv("LANG")) : std::nullopt;
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // These are static because QGuiApplication requires argc and argv to remain valid for as long
    // as it exists.
    static int argc = 1;
    static char name[] = "app_catalog_test";
    static char* argv[] = {name, nullptr};
    s_app = new QGuiApplication(argc, argv);
  }
  // The application is deleted before the temporary home, and LANG is restored between the two.
  static void TearDownTestSuite() {
    delete s_app;
    if (s_saved)
      ::setenv("LANG", s_saved->c_str(), 1);
    else
      ::unsetenv("LANG");
    delete s_home;
  }

  // These are per-test members, so each test reads the entries after the suite setup. They are
  // declared before catalog so they are initialized before it.
  std::vector<linux_system::DesktopEntry> entries =
      linux_system::readDesktopEntries(linux_system::desktopEntryDirs());
  // The catalog is built from the entries read just above.
  linux_x11::X11AppCatalog catalog{"", entries};

 private:
  static inline testing::TempHome* s_home = nullptr;
  static inline QGuiApplication* s_app = nullptr;
  static inline std::optional<std::string> s_saved;
};

TEST_F(AppCatalogTest, AnInstalledApplicationHasItsEntrysNameInTheUsersLanguageAndIcon) {
  const auto paint = catalog.installedApp("com.example.Paint");
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->displayName, "Malen");
  // The middle pixel is green, the colour written to the theme's 48x48 paint icon.
  EXPECT_EQ(middle(paint->icon), QColor(0, 128, 0));

  const auto filed = catalog.installedApp("org.example.Filed");
  ASSERT_TRUE(filed);
  EXPECT_EQ(filed->displayName, "Filed") << "names of other groups do not count";
  // A width of 32 shows the file named by the entry is used at its own size.
  EXPECT_EQ(filed->icon.width, 32);
  EXPECT_EQ(middle(filed->icon), QColor(0, 0, 200));

  // An icon nowhere to be found: the generic one.
  const auto plain = catalog.installedApp("org.example.Plain");
  ASSERT_TRUE(plain);
  // An icon that cannot be found falls back to the catalog's generic icon, which must be
  // non-empty.
  EXPECT_EQ(plain->icon, catalog.genericAppIcon());
  EXPECT_GT(plain->icon.width, 0);

  // The lookup is case-sensitive: the lowercase id names no entry.
  EXPECT_FALSE(catalog.installedApp("com.example.paint")) << "an entry's id, case and all";
  EXPECT_FALSE(catalog.installedApp("com.example.Missing"));
  // The preset's Mac identifier of an application installed here under its Linux id.
  const auto krita = catalog.installedApp("org.krita");
  ASSERT_TRUE(krita);
  EXPECT_EQ(krita->displayName, "Krita");
}

TEST_F(AppCatalogTest, ARunningApplicationWithAnEntryShowsTheEntrysIcon) {
  // A running application whose key names an installed entry takes the entry's icon.
  const auto icon = catalog.icon({1, "com.example.Paint", std::nullopt, ActivationPolicy::Regular});
  ASSERT_TRUE(icon);
  EXPECT_EQ(middle(*icon), QColor(0, 128, 0));
}

TEST_F(AppCatalogTest, SymbolsAreDrawnAndDifferent) {
  // Both symbols must be square, non-empty and different from each other.
  const base::Image every = catalog.symbol(Symbol::everyApp);
  const base::Image windows = catalog.symbol(Symbol::windowsApp);
  EXPECT_GT(every.width, 0);
  EXPECT_EQ(every.width, every.height);
  EXPECT_NE(every, windows);
  // Black shapes on transparency, to be tinted like text.
  EXPECT_EQ(every.rgba[3], 0);
  EXPECT_EQ(middle(windows).alpha(), 0) << "the screen's middle is open";
}

// The lines are written in an arbitrary order. The expected name is the closest match for each
// LANG: the modifier match first, then language and country, then language only, then the
// unlocalized Name.
TEST(DesktopEntryNames, TheBestLanguageMatchWinsWhateverTheOrder) {
  testing::TempHome home;
  writeText(home.data() / "applications/a.desktop",
            "[Desktop Entry]\nName[de]=Deutsch\nName[de_AT@euro]=Wien\nName=Plain\n"
            "Name[de_AT]=Österreich\n");
  const char* saved = std::getenv("LANG");
  // The value is copied into a string, because setenv may invalidate the pointer that getenv
  // returned.
  const std::string restore = saved ? saved : "";
  for (const auto& [lang, expected] :
       std::vector<std::pair<std::string, std::string>>{{"de_AT.UTF-8@euro", "Wien"},
                                                        {"de_AT.UTF-8", "Österreich"},
                                                        {"de_CH.UTF-8", "Deutsch"},
                                                        {"fr_FR.UTF-8", "Plain"},
                                                        {"C.UTF-8", "Plain"}}) {
    ::setenv("LANG", lang.c_str(), 1);
    // The entries are read again under each LANG, since the name is chosen when the entry is read.
    const auto read = linux_system::readDesktopEntries({home.data() / "applications"});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, expected) << lang;
  }
  if (saved)
    ::setenv("LANG", restore.c_str(), 1);
  else
    ::unsetenv("LANG");
}

class WindowIconTest : public testing::XServerTest {};

TEST_F(WindowIconTest, AnApplicationWithoutAnEntryIsNamedByItsClassAndShowsItsWindowsIcon) {
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_TRUE(x);
  // The window carries pid 4242 and class "Sketchy". Its key is expected in lowercase,
  // "wmclass.sketchy".
  const ::Window window = qel::host::testing::makeAppWindow(x, 4242, "Sketchy");
  // Two icons are offered: 16 pixels opaque red and 32 pixels with alpha 0x80 and blue 0xFF.
  qel::host::testing::offerWindowIcons(x, window, {{16, 0xFFFF0000}, {32, 0x800000FF}});
  doubles::TestLoop loop;
  auto& main = loop.makeQueue("main");
  linux_x11::X11Workspace workspace(display(), main, {});
  const auto app = workspace.application(4242);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->appKey, std::optional<std::string>("wmclass.sketchy"));

  linux_x11::X11AppCatalog catalog(display(), {});
  const auto icon = catalog.icon(*app);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32) << "the largest, as none is as large as asked";
  // Half-transparent blue, premultiplied.
  EXPECT_EQ(middle(*icon), QColor(0, 0, 0x80, 0x80));
  // An application with no known window and no entry gets no icon.
  EXPECT_FALSE(catalog.icon({999, "wmclass.none", std::nullopt, ActivationPolicy::Regular}));
  XCloseDisplay(x);
}

}  // namespace
}  // namespace qel::host::platform
