// The login item as an XDG autostart entry in a home of the test's own.
#include "platform/linux/system/XdgLoginItem.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TempHome.hpp"
#include "platform/linux/system/LinuxAppPaths.hpp"

namespace qel::host::platform {
namespace {

// Reads the whole file as text. For a missing file, the stream copies nothing and the result is
// empty.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the parent folders first, so a test can place a file anywhere under the temporary home.
void write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

class XdgLoginItemTest : public ::testing::Test {
 protected:
  qel::host::testing::TempHome home;
  std::unique_ptr<AppPaths> paths = linux_system::makeLinuxAppPaths("1.0");
  linux_system::XdgLoginItem item{*paths};
  std::filesystem::path entry = home.config() / "autostart/com.vosk.qelhost.desktop";
};

TEST_F(XdgLoginItemTest, EnablingWritesAnEntryThatStartsThisProgram) {
  EXPECT_FALSE(item.enabled());
  ASSERT_TRUE(item.setEnabled(true));
  EXPECT_EQ(item.entryPath(), entry);
  EXPECT_TRUE(item.enabled());
  const auto text = contents(entry);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nName=Qelhost\n")) << text;
  EXPECT_NE(
      text.find("\nExec=" + linux_system::desktopExecArgument(paths->executable().string()) + "\n"),
      std::string::npos)
      << text;
  // No temporary file named after the entry plus .new may remain beside it once enabling succeeds.
  EXPECT_FALSE(std::filesystem::exists(entry.string() + ".new"));

  ASSERT_TRUE(item.setEnabled(false));
  EXPECT_FALSE(item.enabled());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_TRUE(item.setEnabled(false)) << "removing an entry that is not there is no failure";
}

TEST_F(XdgLoginItemTest, AnEntryThatHidesItselfIsOffUntilEnabledAgain) {
  // Spaces around the equals sign still count, so Hidden = true turns the item off.
  write(entry, "[Desktop Entry]\nType=Application\nExec=qelhost\nHidden = true\n");
  EXPECT_FALSE(item.enabled());
  write(entry, "[Other Group]\nHidden=true\n[Desktop Entry]\nHidden=false\nExec=qelhost\n");
  EXPECT_TRUE(item.enabled()) << "only the Desktop Entry group counts";
  // An entry that hides itself is rewritten on enabling, and the find below checks that no Hidden
  // key is left.
  write(entry, "[Desktop Entry]\nHidden=true\n");
  ASSERT_TRUE(item.setEnabled(true));
  EXPECT_TRUE(item.enabled());
  EXPECT_EQ(contents(entry).find("Hidden"), std::string::npos);
}

TEST_F(XdgLoginItemTest, AFolderThatCannotBeMadeIsReportedInWords) {
  // A plain file where the autostart folder belongs makes creating the folder fail, and the error
  // text must name that path.
  write(home.config() / "autostart", "a file where the folder must be");
  auto result = item.setEnabled(true);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find((home.config() / "autostart").string()), std::string::npos)
      << result.error();
  EXPECT_FALSE(item.enabled());
}

TEST(DesktopExecArgument, QuotesAndEscapesWhatTheFormatReserves) {
  // Each pair is a program path and its expected Exec value. The path is wrapped in double quotes.
  // Quote, dollar and backtick get an escaping backslash that is itself doubled, a backslash
  // becomes four, and percent is doubled. For example, /tmp/a"b gives "/tmp/a\\"b".
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/qelhost", R"("/usr/bin/qelhost")"},
      {"/opt/My Apps/qelhost", R"("/opt/My Apps/qelhost")"},
      {R"(/tmp/a"b)", R"("/tmp/a\\"b")"},
      {"/tmp/$HOME`x`", R"("/tmp/\\$HOME\\`x\\`")"},
      {R"(/tmp/back\slash)", R"("/tmp/back\\\\slash")"},
      {"/tmp/100%", R"("/tmp/100%%")"},
  };
  for (const auto& [program, expected] : cases)
    EXPECT_EQ(linux_system::desktopExecArgument(program), expected) << program;
}

}  // namespace
}  // namespace qel::host::platform
