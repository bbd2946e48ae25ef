// Installed as a desktop program: `cmake --install` into a prefix of the test's own puts the
// program in its bin folder, a desktop entry the desktop's validator accepts and that starts
// that program, and the icon the entry names in the hicolor theme.
#include <QGuiApplication>
#include <QImageReader>
#include <QSettings>

#include <fstream>

#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "TempHome.hpp"
#include "XServer.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;

std::string entryValue(const std::filesystem::path& entry, const std::string& key) {
  std::ifstream in(entry);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key + "="))
      return line.substr(key.size() + 1);
  return {};
}

class InstallTest : public ::testing::Test {
 protected:
  testing::TempHome home;
  // A prefix with a blank in its name: the entry must still name the program.
  std::filesystem::path prefix = home.root() / "my programs";
};

TEST_F(InstallTest, TheProgramItsDesktopEntryAndItsIconAreInstalled) {
  testing::ChildProcess install({"cmake", "--install", QEL_BINARY_DIR, "--prefix", prefix.string()},
                                {}, home.root());
  ASSERT_EQ(install.wait(120s), 0) << install.output() << install.errors();

  const auto program = prefix / "bin/qelhost";
  ASSERT_TRUE(std::filesystem::is_regular_file(program));
  const auto entry = prefix / "share/applications/com.vosk.qelhost.desktop";
  ASSERT_TRUE(std::filesystem::is_regular_file(entry));
  const auto icon = prefix / "share/icons/hicolor/scalable/apps/com.vosk.qelhost.svg";
  ASSERT_TRUE(std::filesystem::is_regular_file(icon));

  const auto validator = testing::findProgram("desktop-file-validate");
  if (!validator)
    GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup installs it)";
  testing::ChildProcess validate({*validator, entry.string()}, {}, home.root());
  EXPECT_EQ(validate.wait(30s), 0);
  EXPECT_EQ(validate.output() + validate.errors(), "") << "no hints either";

  EXPECT_EQ(entryValue(entry, "Exec"), "\"" + program.string() + "\"");
  EXPECT_EQ(entryValue(entry, "Icon"), "com.vosk.qelhost");
  EXPECT_EQ(entryValue(entry, "Type"), "Application");

  // The installed program runs from there.
  testing::ChildProcess probe({program.string(), "--probe-permissions"},
                              {{"DISPLAY", std::nullopt}}, home.root());
  EXPECT_EQ(probe.wait(20s), 0);
  EXPECT_EQ(probe.output(), "accessibility=false screen=false\n");

  // The icon is a picture the desktop can draw at any size.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "install_test";
  static char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  QImageReader reader(QString::fromStdString(icon.string()));
  reader.setScaledSize({48, 48});
  const auto picture = reader.read();
  ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(picture.size(), QSize(48, 48));
  EXPECT_GT(qAlpha(picture.pixel(24, 24)), 0) << "not an empty picture";
}

}  // namespace
}  // namespace qel::host::app
