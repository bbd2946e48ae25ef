// What app keys stand for: the every-other-app key, the other desktop system's programs, the
// applications installed here and those that are not, and the cache that keeps the first answer.
#include "profiles/AppIdentity.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/SimAppCatalog.hpp"

namespace qel::host::profiles {
namespace {

using doubles::SimAppCatalog;
using Platform = AppIdentity::Platform;

// Three apps are installed in the catalog: a dotted id, an id without a dot, and one ending in
// ".exe".
TEST(AppIdentity, EachKindOfKeyHasItsPlatformTextAndIcon) {
  SimAppCatalog catalog;
  catalog.install("org.kde.krita", {"Krita", doubles::solidImage(8, 8, 0x123456)});
  // Desktop ids of this computer's applications without a dot, and one ending like a program of
  // the other system.
  catalog.install("mtpaint", {"mtPaint", doubles::solidImage(8, 8, 0x00aa00)});
  // "wine-notepad.exe" is installed, so it reads as mac, not windows. An installed key wins over
  // how its text looks.
  catalog.install("wine-notepad.exe", {"Notepad", doubles::solidImage(8, 8, 0x0000aa)});
  // Each case gives the key and what it should resolve to. An installed key takes the catalog's
  // name and its 8x8 icon. A key that is not installed gets a 16x16 solid icon in the colour of
  // its kind. "*" with spaces around it still means every app. A key without a dot that is not
  // installed, or one ending in ".EXE", reads as windows. A dotted key that is not installed reads
  // as mac and is marked not on this computer.
  struct Case {
    std::string key;
    Platform platform;
    std::optional<std::string> installedName;
    std::string text;
    base::Image icon;
  };
  const std::vector<Case> cases = {
      {"*", Platform::every, std::nullopt, "Apps without a profile of their own",
       doubles::solidImage(16, 16, SimAppCatalog::kEveryAppColour)},
      {" * ", Platform::every, std::nullopt, "Apps without a profile of their own",
       doubles::solidImage(16, 16, SimAppCatalog::kEveryAppColour)},
      {"KRITA.EXE", Platform::windows, std::nullopt, "KRITA.EXE on Windows",
       doubles::solidImage(16, 16, SimAppCatalog::kWindowsAppColour)},
      {"photoshop", Platform::windows, std::nullopt, "photoshop on Windows",
       doubles::solidImage(16, 16, SimAppCatalog::kWindowsAppColour)},
      {"org.kde.krita", Platform::mac, "Krita", "org.kde.krita",
       doubles::solidImage(8, 8, 0x123456)},
      {"mtpaint", Platform::mac, "mtPaint", "mtpaint", doubles::solidImage(8, 8, 0x00aa00)},
      {"wine-notepad.exe", Platform::mac, "Notepad", "wine-notepad.exe",
       doubles::solidImage(8, 8, 0x0000aa)},
      {"wmclass.xterm", Platform::mac, std::nullopt, "wmclass.xterm \u00b7 not on this computer",
       doubles::solidImage(16, 16, SimAppCatalog::kGenericColour)},
  };
  for (const auto& c : cases) {
    const auto identity = resolveAppIdentity(c.key, catalog);
    // The identity keeps the key exactly as it was passed, spaces included.
    EXPECT_EQ(identity.appKey, c.key);
    EXPECT_EQ(identity.platform, c.platform) << c.key;
    EXPECT_EQ(identity.installedName, c.installedName) << c.key;
    EXPECT_EQ(detailText(identity), c.text) << c.key;
    EXPECT_EQ(identity.icon, c.icon) << c.key;
  }
}

// AppIdentities caches the first answer for each exact key string. Installing the app later does
// not change it, and the catalog is asked once per distinct key.
TEST(AppIdentities, TheFirstAnswerIsKeptPerKeyExactlyAsAsked) {
  SimAppCatalog catalog;
  AppIdentities identities(catalog);
  const auto& before = identities.lookup("com.example.paint");
  EXPECT_FALSE(before.installedName);
  catalog.install("com.example.paint", {"Paint", doubles::solidImage(4, 4, 0xFF0000)});
  EXPECT_EQ(identities.lookup("com.example.paint"), before) << "installed meanwhile";
  EXPECT_EQ(catalog.installedAppLookups(), 1);
  // Keys differ by case, so "Com.Example.Paint" is looked up anew and is not installed.
  EXPECT_EQ(identities.lookup("Com.Example.Paint").installedName, std::nullopt);
  EXPECT_EQ(catalog.installedAppLookups(), 2) << "another case is another key";
  // A repeated lookup returns the same cached object, not a copy.
  EXPECT_EQ(&identities.lookup("com.example.paint"), &before);
}

}  // namespace
}  // namespace qel::host::profiles
