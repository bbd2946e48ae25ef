/*
 * Checks how makeSourceCatalog turns the shareable windows, the on-screen ids and the regular
 * applications into the catalog sent to the tablet. The helpers build one 1440 × 900 display and
 * list Paint, Notes and this program's pid as regular applications. They set the own app key to
 * "app.Other", the key the window helper gives every owner that is neither Paint nor Notes. The
 * tests cover which windows are offered and how they are titled and labelled, a cap of 48 windows
 * that leaves the applications whole, and a catalog built without a window list.
 */
#include "sources/SourceCatalog.hpp"

#include <gtest/gtest.h>

namespace qel::host::sources {
namespace {

using base::RectD;
using platform::ShareableApp;
using platform::ShareableWindow;

// kDaemon and kSelf both get the owner name "Other" from the window helper.
constexpr std::int32_t kPaint = 10, kNotes = 20, kDaemon = 30, kSelf = 40;

ShareableWindow window(std::uint32_t id, std::int32_t pid, std::optional<std::string> title,
                       RectD frame = {0, 0, 400, 300}, int layer = 0) {
  ShareableWindow w;
  w.id = id;
  w.frame = frame;
  w.layer = layer;
  w.title = std::move(title);
  // Every owner other than Paint and Notes is named "Other", with the app key "app.Other".
  const std::string name = pid == kPaint ? "Paint" : pid == kNotes ? "Notes" : "Other";
  w.owner = ShareableApp{pid, name, "app." + name};
  return w;
}

SourceCatalogInputs inputs(std::vector<ShareableWindow> windows, std::set<std::uint32_t> onScreen) {
  SourceCatalogInputs in;
  in.displays = {protocol::DisplayInfo{.id = 1,
                                       .name = "Display 1",
                                       .pointsWidth = 1440,
                                       .pointsHeight = 900,
                                       .pixelsWidth = 2880,
                                       .pixelsHeight = 1800,
                                       .isMain = true,
                                       .isVirtual = false}};
  in.content = platform::ShareableContent{};
  in.content->windows = std::move(windows);
  in.onScreenWindowIDs = std::move(onScreen);
  // kDaemon is missing here, so its windows count as not coming from an ordinary application.
  in.regularApps = {{kPaint, ""}, {kNotes, ""}, {kSelf, ""}};
  // This is the key every "Other" owner gets, so kSelf's window is recognised as this program's.
  in.ownAppKey = "app.Other";
  return in;
}

std::vector<std::uint32_t> ids(const protocol::SourceCatalogMessage& catalog) {
  std::vector<std::uint32_t> out;
  for (const auto& w : catalog.windows)
    out.push_back(w.windowID);
  return out;
}

TEST(SourceCatalog, OffersOrdinaryWindowsOfOrdinaryApplicationsLargeEnoughToWorkIn) {
  auto ownerless = window(9, kPaint, "Orphan");
  ownerless.owner.reset();
  const auto catalog = makeSourceCatalog(inputs(
      {
          window(1, kPaint, "Canvas", {0, 0, 120, 80}),       // the smallest titled window
          window(2, kPaint, "Palette", {0, 0, 119, 80}),      // too narrow
          window(3, kPaint, "Menu", {0, 0, 400, 300}, 3),     // not an ordinary window
          window(4, kDaemon, "Helper"),                       // not an ordinary application
          window(5, kSelf, "Settings"),                       // this program's own
          window(6, kNotes, std::nullopt, {0, 0, 400, 300}),  // untitled, in sight: its app's name
          window(7, kNotes, "  ", {0, 0, 400, 300}),          // blank title, not in sight
          window(8, kNotes, std::nullopt, {0, 0, 300, 300}),  // untitled, in sight, too small
          ownerless,
      },
      {6, 8}));
  // Window 6, in sight, comes ahead of window 1 although it came later in the input.
  EXPECT_EQ(ids(catalog), (std::vector<std::uint32_t>{6, 1}));
  EXPECT_EQ(catalog.windows[0].title, "Notes");
  // In sight means this desktop; window 1, which is not in the on-screen set, is on other
  // desktops.
  EXPECT_EQ(catalog.windows[0].spaceLabel, "This Desktop");
  EXPECT_EQ(catalog.windows[1].spaceLabel, "Other Desktops");
  EXPECT_EQ(catalog.windows[1].bundleID, "app.Paint");
  ASSERT_EQ(catalog.apps.size(), 2u);
  EXPECT_EQ(catalog.apps[0].pid, kNotes) << "applications in the order of their first window";
  EXPECT_EQ(catalog.apps[1].bundleID, "app.Paint");
  EXPECT_EQ(catalog.displays.size(), 1u);
}

TEST(SourceCatalog, KeepsFortyEightWindowsButEveryApplication) {
  std::vector<ShareableWindow> windows;
  for (std::uint32_t id = 1; id <= 48; ++id)
    windows.push_back(window(id, kPaint, "Paint " + std::to_string(id)));
  windows.push_back(window(49, kNotes, "Notes"));
  const auto catalog = makeSourceCatalog(inputs(windows, {}));
  // Window 49 is the one dropped, yet Notes still appears as the second application.
  EXPECT_EQ(catalog.windows.size(), 48u);
  EXPECT_EQ(catalog.windows.back().windowID, 48u);
  ASSERT_EQ(catalog.apps.size(), 2u);
  EXPECT_EQ(catalog.apps[1].pid, kNotes);
}

TEST(SourceCatalog, WithoutTheWindowListOnlyTheDisplays) {
  auto in = inputs({}, {});
  // Without content there is no window list to draw from.
  in.content.reset();
  const auto catalog = makeSourceCatalog(in);
  EXPECT_EQ(catalog.displays.size(), 1u);
  EXPECT_TRUE(catalog.apps.empty());
  EXPECT_TRUE(catalog.windows.empty());
}

}  // namespace
}  // namespace qel::host::sources
