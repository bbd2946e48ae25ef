// The applications "New Profile for an App" offers, from the desktop entries of a fixture XDG
// tree: those the desktop lists in its menus, not those it keeps out of them (NoDisplay) or has
// deleted (Hidden), while a window of a left-out application still goes by its entry's key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "TempHome.hpp"
#include "app/AppWindows.hpp"
#include "doubles/platform/SimWorkspace.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/system/DesktopEntries.hpp"

namespace qel::host::app {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The user's data folder and a system one in its place, with no other system folder.
class ChooserApplicationsTest : public ::testing::Test {
 protected:
  ChooserApplicationsTest() {
    if (const char* dirs = std::getenv("XDG_DATA_DIRS"))
      m_savedDataDirs = dirs;
    ::setenv("XDG_DATA_DIRS", system.c_str(), 1);
  }
  ~ChooserApplicationsTest() override {
    if (m_savedDataDirs)
      ::setenv("XDG_DATA_DIRS", m_savedDataDirs->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_DIRS");
  }

  testing::TempHome home;
  const fs::path user = home.data() / "applications";
  const fs::path system = home.root() / "system";

 private:
  std::optional<std::string> m_savedDataDirs;
};

TEST_F(ChooserApplicationsTest, OffersOnlyTheEntriesTheDesktopListsInItsMenus) {
  const fs::path systemApps = system / "applications";
  writeText(systemApps / "org.example.Paint.desktop", "[Desktop Entry]\nName=Paint\n");
  // A window manager and an interpreter, as their packages install them.
  writeText(systemApps / "openbox.desktop",
            "[Desktop Entry]\nType=Application\nName=Openbox\nExec=openbox\nNoDisplay=true\n"
            "StartupWMClass=Openbox-Session\n");
  writeText(systemApps / "python3.11.desktop",
            "[Desktop Entry]\nName=Python (v3.11)\nExec=python3.11\nNoDisplay = true\n");
  writeText(systemApps / "org.example.Hidden.desktop",
            "[Desktop Entry]\nName=Hidden\nHidden=true\n");
  // The user deleted a system entry with one of the same id.
  writeText(systemApps / "org.example.Removed.desktop", "[Desktop Entry]\nName=Removed\n");
  writeText(user / "org.example.Removed.desktop", "[Desktop Entry]\nName=Removed\nHidden=true\n");
  // Shown after all: the value is not true.
  writeText(user / "org.example.Notes.desktop", "[Desktop Entry]\nName=Notes\nNoDisplay=false\n");

  doubles::TestLoop loop;
  doubles::SimWorkspace workspace(loop.makeQueue("main"));
  std::vector<std::string> offered;
  for (const auto& app : chooserApplications(workspace, installedApplications()))
    offered.push_back(app.appKey + " " + app.name);
  EXPECT_EQ(offered,
            (std::vector<std::string>{"org.example.Notes Notes", "org.example.Paint Paint"}));

  // The entries left out of the chooser still name their applications' windows.
  const auto entries = linux_system::readDesktopEntries(linux_system::desktopEntryDirs());
  EXPECT_EQ(linux_system::appKeyFor(std::nullopt, "openbox-session", entries), "openbox");
  EXPECT_EQ(linux_system::appKeyFor(std::nullopt, "python3.11", entries), "python3.11");
  EXPECT_EQ(linux_system::appKeyFor(std::nullopt, "Removed", entries), "wmclass.removed")
      << "a deleted entry names nothing";
}

}  // namespace
}  // namespace qel::host::app
