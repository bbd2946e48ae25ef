/*
 * Tests the picker model: buildItems turns a Catalog of displays, windows, running applications,
 * screens and icons into per-tab rows, and the model's search, selection, tab, image and load
 * calls then act on those rows. The list tests feed catalogs made by the helpers below, where each
 * pid doubles as its icon's width, so a row's icon can be traced to its application. The loading
 * tests drive load with a ScriptedDesktop whose thumbnail source blocks a real worker thread until
 * released, while a test loop runs the main queue only when asked. That lets a test check the
 * lists before any picture exists, and then watch the pictures arrive in order.
 */
#include "sources/PickerModel.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "runtime/SerialQueue.hpp"

namespace qel::host::sources {
namespace {

using base::RectD;
using platform::RunningApp;
using platform::ShareableApp;
using platform::ShareableWindow;
using Tab = PickerModel::Tab;
using Direction = PickerModel::Direction;

// Each pid is also the width of its application's icon (see catalog), so a test can tell which
// icon a row got; kBeta reaches app's default branch.
constexpr std::int32_t kPaint = 10, kNotes = 20, kHelper = 30, kSelf = 40, kBeta = 50;

// Owner of a window as the window list reports it. kSelf's key here is not the catalog's
// ownAppKey, and kBeta gets an empty key, so the own-window and keyless cases see names and keys
// that differ from the running-application entries.
ShareableApp app(std::int32_t pid) {
  switch (pid) {
    case kPaint:
      return {pid, "Paint", "app.paint"};
    case kNotes:
      return {pid, "Notes", "app.notes"};
    case kHelper:
      return {pid, "Helper", "app.helper"};
    case kSelf:
      return {pid, "Qelhost", "qelhost-bin"};  // the desktop knows it as app.qelhost
    default:
      return {pid, "beta", ""};
  }
}

// The defaults give a 400 × 300 window in sight on layer 0, which passes every listing rule when
// titled; the owner comes from app(pid).
ShareableWindow window(std::uint32_t id, std::int32_t pid, std::optional<std::string> title,
                       RectD frame = {0, 0, 400, 300}, bool onScreen = true, int layer = 0) {
  return {.id = id,
          .frame = frame,
          .layer = layer,
          .title = std::move(title),
          .owner = app(pid),
          .onScreen = onScreen};
}

// Only the size is set: tests compare widths to tell an icon (width = pid) from a thumbnail (width
// = the requested size).
base::Image image(int width, int height) {
  base::Image made;
  made.width = width;
  made.height = height;
  return made;
}

// Of the three displays only 8 has a named screen, so 7 and 9 are titled by their place.
// onScreenWindowIDs feeds the This Desktop / Other Desktops subtitles and is separate from each
// window's own onScreen flag, which the listing rules read.
PickerModel::Catalog catalog(std::vector<ShareableWindow> windows,
                             std::set<std::uint32_t> onScreen) {
  PickerModel::Catalog c;
  c.content.displays = {
      {7, {0, 0, 1512, 982}}, {8, {1512, 0, 1920, 1080}}, {9, {0, 982, 800, 600}}};
  c.content.windows = std::move(windows);
  c.onScreenWindowIDs = std::move(onScreen);
  // Notes' key differs from the window list's, Helper is an accessory application, kSelf carries
  // the ownAppKey and beta has no key at all.
  c.runningApps = {{kPaint, "app.paint", "Paint", platform::ActivationPolicy::Regular},
                   // The desktop names it otherwise than the window list does.
                   {kNotes, "org.notes.Desktop", "Notes", platform::ActivationPolicy::Regular},
                   {kHelper, "app.helper", "Helper", platform::ActivationPolicy::Accessory},
                   {kSelf, "app.qelhost", "Qelhost", platform::ActivationPolicy::Regular},
                   {kBeta, std::nullopt, "beta", platform::ActivationPolicy::Regular}};
  platform::DisplayDesc studio;
  studio.id = 8;
  studio.localizedName = "Studio Display";
  c.screens = {studio};
  c.ownAppKey = "app.qelhost";
  // Notes has no icon.
  for (const std::int32_t pid : {kPaint, kHelper, kSelf, kBeta})
    c.icons[pid] = image(pid, 1);
  return c;
}

// Row ids are d<display id>, w<window id> and a<pid>, so comparing id lists checks both membership
// and order.
std::vector<std::string> ids(const std::vector<PickerModel::Item>& items) {
  std::vector<std::string> out;
  for (const auto& item : items)
    out.push_back(item.id);
  return out;
}

TEST(PickerModelLists, DisplaysAreNamedByTheirScreenOrTheirPlaceAndSizedInPoints) {
  const auto items = PickerModel::buildItems(catalog({}, {}));
  const auto& displays = items.at(Tab::displays);
  // Displays keep catalog order; 7 and 9 are first and third, hence Display 1 and Display 3.
  ASSERT_EQ(ids(displays), (std::vector<std::string>{"d7", "d8", "d9"}));
  EXPECT_EQ(displays[0].title, "Display 1");
  EXPECT_EQ(displays[1].title, "Studio Display");
  EXPECT_EQ(displays[2].title, "Display 3");
  // The subtitle is the frame's width × height: display 9's {0, 982, 800, 600} gives 800 × 600,
  // the origin playing no part.
  EXPECT_EQ(displays[0].subtitle, "1512 × 982");
  EXPECT_EQ(displays[2].subtitle, "800 × 600");
  // buildItems gives display rows no picture and no group; pictures only come from load.
  EXPECT_FALSE(displays[0].image);
  EXPECT_FALSE(displays[0].appGroup);
}

// The cases pin these rules: at least 120 × 80, layer 0, an owner, a regular application that is
// not this program; a window with no title, an empty title or only spaces must also be in sight
// and at least 320 wide.
TEST(PickerModelLists, ListsOnlyOrdinaryWindowsOfOrdinaryApplicationsLargeEnough) {
  struct Case {
    const char* what;
    ShareableWindow window;
    bool listed;
  };
  // window() always sets an owner, so the ownerless case removes it afterwards.
  auto ownerless = window(20, kPaint, "Orphan");
  ownerless.owner.reset();
  const std::vector<Case> cases = {
      {"titled at the smallest size", window(1, kPaint, "Canvas", {0, 0, 120, 80}), true},
      {"one point too narrow", window(2, kPaint, "Canvas", {0, 0, 119, 80}), false},
      {"one point too low", window(3, kPaint, "Canvas", {0, 0, 120, 79}), false},
      {"not a normal window", window(4, kPaint, "Menu", {0, 0, 800, 600}, true, 3), false},
      {"an accessory application's", window(5, kHelper, "Helper", {0, 0, 800, 600}), false},
      {"this program's own", window(6, kSelf, "Settings", {0, 0, 800, 600}), false},
      {"without an owner", ownerless, false},
      {"untitled, in sight, large", window(7, kPaint, std::nullopt, {0, 0, 320, 240}), true},
      {"untitled, in sight, small", window(8, kPaint, std::nullopt, {0, 0, 319, 240}), false},
      {"untitled, out of sight", window(9, kPaint, "", {0, 0, 800, 600}, false), false},
      {"titled with spaces, in sight", window(10, kPaint, "  \n", {0, 0, 320, 240}), true},
      {"titled with spaces, small", window(11, kPaint, "  ", {0, 0, 300, 240}), false},
  };
  // A catalog per case with an empty on-screen set, so the count is 0 or 1, in sight comes only
  // from the window's own flag, and a failure names its rule through c.what.
  for (const auto& c : cases) {
    const auto items = PickerModel::buildItems(catalog({c.window}, {}));
    EXPECT_EQ(items.at(Tab::windows).size(), c.listed ? 1u : 0u) << c.what;
  }
}

// Paint's windows 3, 5 and 6 are in the on-screen set and keep their list order, 1 is not and goes
// last; the set is a std::set, so the order it is written in does not matter.
TEST(PickerModelLists, WindowsAreOrderedByApplicationThenInSightFirst) {
  const auto items = PickerModel::buildItems(catalog(
      {
          window(1, kPaint, "Away", {0, 0, 400, 300}, false),
          window(2, kBeta, "Beta doc"),
          window(3, kPaint, "Here"),
          window(4, kNotes, "Note"),
          window(5, kPaint, std::nullopt, {0, 0, 800, 600}),
          window(6, kPaint, "   ", {0, 0, 800, 600}),
      },
      {3, 5, 6, 2, 4}));
  const auto& windows = items.at(Tab::windows);
  // beta sorts before Notes and Paint whatever its letter case.
  ASSERT_EQ(ids(windows), (std::vector<std::string>{"w2", "w4", "w3", "w5", "w6", "w1"}));
  // Subtitles follow onScreenWindowIDs: w3 is in it, w1 is not.
  EXPECT_EQ(windows[2].subtitle, "This Desktop");
  EXPECT_EQ(windows[5].subtitle, "Other Desktops");
  EXPECT_EQ(windows[3].title, "Paint") << "an untitled window shows its application";
  EXPECT_EQ(windows[4].title, "   ") << "a title of spaces is shown as it is";
  EXPECT_EQ(windows[3].appGroup, "Paint");
  ASSERT_TRUE(windows[3].appIcon);
  EXPECT_EQ(windows[3].appIcon->width, kPaint);
  EXPECT_FALSE(windows[1].appIcon) << "an application the desktop no longer knows";
  EXPECT_FALSE(windows[0].image);

  const auto& apps = items.at(Tab::apps);
  // Application rows use the same case-insensitive name order as the window groups: beta, Notes,
  // Paint.
  ASSERT_EQ(ids(apps), (std::vector<std::string>{"a50", "a20", "a10"}));
  EXPECT_EQ(apps[2].title, "Paint");
  EXPECT_EQ(apps[2].subtitle, "app.paint");
  EXPECT_EQ(apps[0].subtitle, "");
  EXPECT_EQ(apps[1].subtitle, "org.notes.Desktop") << "the desktop's name for it";
  ASSERT_TRUE(apps[2].image);
  // Notes has no icon in the catalog, so its application row has no image.
  EXPECT_FALSE(apps[1].image);
}

// Paint renamed beta and beta renamed BETA are equal but for case; the rows then keep the window
// list's order, w1 before w2.
TEST(PickerModelLists, NamesDifferingInCaseKeepTheDesktopsOrder) {
  auto names = catalog({window(1, kPaint, "One"), window(2, kBeta, "Two")}, {});
  names.runningApps[0].localizedName = "beta";
  names.runningApps[4].localizedName = "BETA";
  const auto items = PickerModel::buildItems(names);
  EXPECT_EQ(ids(items.at(Tab::windows)), (std::vector<std::string>{"w1", "w2"}));
}

// An application has one name everywhere: its desktop entry's (the one App Profiles shows), not
// its window class, where the desktop has an entry for it.
TEST(PickerModelLists, AnApplicationIsNamedByItsDesktopEntryNotItsWindowClass) {
  auto paint = window(1, kPaint, std::nullopt, {0, 0, 800, 600});
  paint.owner->name = "Mtpaint";  // the window's class
  auto beta = window(2, kBeta, "Doc");
  auto c = catalog({paint, beta}, {1, 2});
  c.runningApps[0].localizedName = "mtPaint";     // the desktop entry's name
  c.runningApps[4].localizedName = std::nullopt;  // no entry: the class stands
  const auto items = PickerModel::buildItems(c);
  const auto& apps = items.at(Tab::apps);
  ASSERT_EQ(ids(apps), (std::vector<std::string>{"a50", "a10"}));
  EXPECT_EQ(apps[0].title, "beta");
  EXPECT_EQ(apps[1].title, "mtPaint");
  const auto& windows = items.at(Tab::windows);
  ASSERT_EQ(ids(windows), (std::vector<std::string>{"w2", "w1"}));
  EXPECT_EQ(windows[1].title, "mtPaint") << "an untitled window shows its application";
  EXPECT_EQ(windows[1].appGroup, "mtPaint");
  // captureSource takes the display to place the application on; name is the desktop entry's name
  // while bundleID stays app.paint.
  EXPECT_EQ(apps[1].captureSource(9),
            video::CaptureSource::app(
                {.pid = kPaint, .bundleID = "app.paint", .name = "mtPaint", .displayID = 9}));
  // The window source keeps its empty title though the row shows mtPaint, and appName follows the
  // resolved name.
  EXPECT_EQ(windows[1].captureSource(9),
            video::CaptureSource::window(
                {.windowID = 1, .ownerPID = kPaint, .title = "", .appName = "mtPaint"}));
}

TEST(PickerModelLists, AnApplicationWhoseWindowsAreAllUnlistedHasNoRow) {
  const auto items = PickerModel::buildItems(
      catalog({window(1, kNotes, "Tiny", {0, 0, 50, 50}), window(2, kPaint, "Canvas")}, {}));
  // Notes' only window is 50 × 50, under 120 × 80, so Notes gets no application row although it is
  // running.
  EXPECT_EQ(ids(items.at(Tab::apps)), (std::vector<std::string>{"a10"}));
}

TEST(PickerModelSource, EachRowStandsForItsSource) {
  const auto items = PickerModel::buildItems(catalog({window(5, kPaint, "Canvas")}, {5}));
  using video::CaptureSource;
  // A display row ignores the argument: d8 is display 8 whatever is passed, while the application
  // row takes 99 as its displayID.
  EXPECT_EQ(items.at(Tab::displays)[1].captureSource(99), CaptureSource::display(8));
  EXPECT_EQ(items.at(Tab::apps)[0].captureSource(99),
            CaptureSource::app(
                {.pid = kPaint, .bundleID = "app.paint", .name = "Paint", .displayID = 99}));
  EXPECT_EQ(items.at(Tab::windows)[0].captureSource(99),
            CaptureSource::window(
                {.windowID = 5, .ownerPID = kPaint, .title = "Canvas", .appName = "Paint"}));

  // A window shown under its application's name still streams with its own (empty) title.
  PickerModel::Item untitled;
  // A row built by hand with only a payload still yields a source; appName Paint comes from the
  // window's owner.
  untitled.payload = window(6, kPaint, std::nullopt);
  EXPECT_EQ(
      untitled.captureSource(1),
      CaptureSource::window({.windowID = 6, .ownerPID = kPaint, .title = "", .appName = "Paint"}));
}

// A model showing the windows section with scripted lists.
std::shared_ptr<PickerModel> loadedModel() {
  // A new model shows the windows tab (checked in the selection test). Rows come out as w4 (beta),
  // w3 (Notes), w1 (Paint, in sight), w2 (Paint, away).
  auto model = PickerModel::make();
  model->setItems(PickerModel::buildItems(
      catalog({window(1, kPaint, "Canvas"), window(2, kPaint, "Sketch", {0, 0, 400, 300}, false),
               window(3, kNotes, "Shopping list"), window(4, kBeta, "Paint notes")},
              {1, 3, 4})));
  return model;
}

TEST(PickerModelSearch, MatchesTitleOrSubtitleIgnoringCaseNeverTheGroup) {
  const struct {
    Tab tab;
    const char* query;
    std::vector<std::string> matches;
  } cases[] = {
      {Tab::windows, "", {"w4", "w3", "w1", "w2"}},
      {Tab::windows, "THIS DESK", {"w4", "w3", "w1"}},  // every window in sight
      {Tab::windows, "other", {"w2"}},
      {Tab::windows, "notes", {"w4"}},  // not the Notes window by its group
      {Tab::windows, "sHoP", {"w3"}},
      {Tab::windows, "canvas ", {}},  // spaces are not trimmed
      {Tab::windows, "nothing like it", {}},
      {Tab::apps, "APP.PA", {"a10"}},   // by bundle identifier
      {Tab::displays, "1920", {"d8"}},  // by size
      {Tab::displays, "studio", {"d8"}},
  };
  for (const auto& c : cases) {
    // A fresh model per case, since setTab and setQuery leave state behind.
    auto model = loadedModel();
    model->setTab(c.tab);
    model->setQuery(c.query);
    EXPECT_EQ(ids(model->filtered()), c.matches) << "query \"" << c.query << "\"";
  }
}

TEST(PickerModelSearch, LowercasesBeyondAscii) {
  auto model = PickerModel::make();
  // Folding must go past ASCII: É in the title has to match é in the query.
  model->setItems(PickerModel::buildItems(catalog({window(1, kPaint, "ÉTÉ À PARIS")}, {1})));
  model->setQuery("Été à");
  EXPECT_EQ(ids(model->filtered()), (std::vector<std::string>{"w1"}));
}

TEST(PickerModelSelection, MovesWrappingAndResetsOnEveryChangeOfSectionOrQuery) {
  auto model = loadedModel();
  EXPECT_EQ(model->state().tab, Tab::windows);
  // Four window rows: up from row 0 wraps to 3, down from 3 wraps to 0, and two more downs reach
  // row 2, which is w1.
  model->moveSelection(Direction::up);
  EXPECT_EQ(model->state().selectionIndex, 3) << "up on the first row selects the last";
  model->moveSelection(Direction::down);
  EXPECT_EQ(model->state().selectionIndex, 0) << "down on the last row selects the first";
  model->moveSelection(Direction::down);
  model->moveSelection(Direction::down);
  EXPECT_EQ(model->selectedItem()->id, "w1");

  // setQuery and setTab each put the selection back on row 0, even after a move.
  model->setQuery("s");
  EXPECT_EQ(model->state().selectionIndex, 0);
  model->moveSelection(Direction::down);
  model->setTab(Tab::apps);
  EXPECT_EQ(model->state().selectionIndex, 0);
  model->moveSelection(Direction::down);
  // cycleTab also resets the selection; from apps it goes to windows, then displays, then apps
  // again.
  model->cycleTab();
  EXPECT_EQ(model->state().tab, Tab::windows);
  EXPECT_EQ(model->state().selectionIndex, 0);
  model->cycleTab();
  EXPECT_EQ(model->state().tab, Tab::displays) << "the windows section is followed by displays";
  model->cycleTab();
  EXPECT_EQ(model->state().tab, Tab::apps);

  // With no rows, moves leave index 0 and nothing is selected.
  model->setQuery("nothing like it");
  model->moveSelection(Direction::down);
  model->moveSelection(Direction::up);
  EXPECT_EQ(model->state().selectionIndex, 0) << "an empty list changes nothing";
  EXPECT_FALSE(model->selectedItem());
  model->setQuery("");
  // selectedItem is empty for an index past the four rows; the index is not clamped into the list.
  model->setSelectionIndex(7);
  EXPECT_FALSE(model->selectedItem()) << "a selection outside the list chooses nothing";
}

TEST(PickerModelSelection, SectionsByRawValue) {
  // tabFromRaw answers empty for any raw value outside 0 to 2, so callers must check it.
  EXPECT_EQ(PickerModel::tabFromRaw(0), Tab::displays);
  EXPECT_EQ(PickerModel::tabFromRaw(2), Tab::windows);
  EXPECT_FALSE(PickerModel::tabFromRaw(3));
  EXPECT_FALSE(PickerModel::tabFromRaw(-1));
}

TEST(PickerModelImages, APictureReplacesOnlyItsRowAndAnUnknownOneIsDropped) {
  auto model = loadedModel();
  int changes = 0;
  // Counts notifications of any field.
  auto watch = model->subscribe([&](runtime::ModelField) { ++changes; });
  model->setImage(image(320, 200), "w1", Tab::windows);
  EXPECT_EQ(changes, 1);
  // Neither an unknown id nor a known id under the wrong tab notifies or changes any row.
  model->setImage(image(320, 200), "w99", Tab::windows);
  model->setImage(image(320, 200), "w1", Tab::displays);
  EXPECT_EQ(changes, 1);
  // In w4, w3, w1, w2 order w1 is row 2, and row 1 (w3) stays without a picture.
  const auto rows = model->filtered();
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"w4", "w3", "w1", "w2"})) << "nothing moves";
  EXPECT_FALSE(rows[1].image);
  ASSERT_TRUE(rows[2].image);
  EXPECT_EQ(rows[2].image->width, 320);
}

// The desktop as scripted sources: the thumbnails wait until the test lets them go, on a thread
// of their own, while the main loop goes on.
struct ScriptedDesktop {
  // Guards open and shots between the worker's thumbnail calls and the test thread.
  std::mutex mutex;
  std::condition_variable released;
  // Every thumbnail call waits until release sets this.
  bool open = false;
  std::vector<std::string> shots;  // in the order taken
  // Make the full content read or the on-screen-only read fail, each on its own.
  bool contentFails = false, onScreenFails = false;
  // Read when asked, not captured, so a test can change the main display after loading.
  std::uint32_t mainDisplay = 7;

  // Each source works from one base catalog (Paint's Canvas, Notes' Away out of sight, Notes'
  // List) with an empty on-screen set; the on-screen-only read is the full content less window 2,
  // which is what puts window 2 under Other Desktops.
  std::shared_ptr<PickerModel::Sources> sources() {
    auto s = std::make_shared<PickerModel::Sources>();
    const auto base =
        catalog({window(1, kPaint, "Canvas"), window(2, kNotes, "Away", {0, 0, 400, 300}, false),
                 window(3, kNotes, "List")},
                {});
    s->content = [this, base](bool onScreenOnly) -> base::Result<platform::ShareableContent> {
      if (onScreenOnly ? onScreenFails : contentFails)
        return std::unexpected(base::PlatformError{"test", 1, "refused"});
      auto content = base.content;
      if (onScreenOnly)
        std::erase_if(content.windows, [](const ShareableWindow& w) { return w.id == 2; });
      return content;
    };
    // Runs on the worker thread: waits for release, records the shot, then returns an image of the
    // requested size, except for window 3, whose screenshot fails.
    s->thumbnail = [this](const PickerModel::Item::Payload& payload, int w,
                          int h) -> std::optional<base::Image> {
      // The lock is held while recording too; the test reads shots under the same mutex.
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return open; });
      const auto* display = std::get_if<PickerModel::DisplayPayload>(&payload);
      const auto* shown = std::get_if<ShareableWindow>(&payload);
      shots.push_back(display ? "d" + std::to_string(display->id)
                              : "w" + std::to_string(shown->id));
      if (shown && shown->id == 3)
        return std::nullopt;  // this screenshot fails
      return image(w, h);
    };
    s->runningApps = [base] { return base.runningApps; };
    // Checks that the model asks for the icons of every running application it read.
    s->icons = [base](const std::vector<RunningApp>& apps) {
      EXPECT_EQ(apps.size(), base.runningApps.size());
      return base.icons;
    };
    s->screens = [base] { return base.screens; };
    s->ownAppKey = [base] { return base.ownAppKey; };
    s->mainDisplayId = [this] { return mainDisplay; };
    return s;
  }
  // Opens the gate for every waiting and later thumbnail call.
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    released.notify_all();
  }
};

// A main loop, a worker thread and the scripted desktop, for the loading tests.
class PickerModelLoading : public ::testing::Test {
 protected:
  // The main queue runs only when the test drives the loop; the worker is a real SerialQueue on
  // the system clock, so blocked thumbnails hold up only the worker.
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  linux_system::SystemClock clock;
  runtime::SerialQueue worker{"picker-test", clock};
  ScriptedDesktop desktop;
};

TEST_F(PickerModelLoading, ListsShowBeforeAnyThumbnailAndThumbnailsArriveWindowsFirst) {
  auto model = PickerModel::make();
  // A weak reference only, so the test can see whether pending work still keeps the model alive.
  std::weak_ptr<PickerModel> watched = model;
  model->load(desktop.sources(), main, worker);
  EXPECT_TRUE(model->state().loading);
  // The lists arrive while every thumbnail call is still blocked.
  ASSERT_TRUE(loop.runUntil([&] { return !model->state().loading; }, std::chrono::seconds(10)));
  // The screenshots are still held back: the main loop did not wait for them.
  EXPECT_EQ(ids(model->filtered()), (std::vector<std::string>{"w3", "w2", "w1"}));
  EXPECT_EQ(model->filtered()[1].subtitle, "Other Desktops");
  EXPECT_FALSE(model->filtered()[0].image);

  model.reset();  // the picker closes; the pictures still come in
  desktop.release();
  // Drains the thumbnail jobs on the worker, then runs the main-queue work they posted.
  worker.sync([] {});
  loop.runUntilIdle();
  auto kept = watched.lock();
  EXPECT_FALSE(kept) << "the model ends once its work is done";
  std::lock_guard lock(desktop.mutex);
  // Windows in row order first, then displays 7, 8 and 9.
  EXPECT_EQ(desktop.shots, (std::vector<std::string>{"w3", "w2", "w1", "d7", "d8", "d9"}));
}

TEST_F(PickerModelLoading, PicturesLandInTheirRowsAndAFailedOneKeepsItsSymbol) {
  desktop.release();
  auto model = PickerModel::make();
  model->load(desktop.sources(), main, worker);
  // Display 9's is the last shot taken, so once it has landed every picture has.
  ASSERT_TRUE(loop.runUntil(
      [&] {
        const auto& displays = model->state().items;
        return displays.contains(Tab::displays) && displays.at(Tab::displays)[2].image;
      },
      std::chrono::seconds(10)));
  const auto windows = model->filtered();
  EXPECT_FALSE(windows[0].image) << "its screenshot failed";
  ASSERT_TRUE(windows[2].image);
  // The size passed to thumbnail comes back unchanged, so these are the sizes the model asked for.
  EXPECT_EQ(windows[2].image->width, PickerModel::kThumbnailWidth);
  EXPECT_EQ(windows[2].image->height, PickerModel::kThumbnailHeight);
  EXPECT_EQ(model->state().items.at(Tab::apps)[1].image->width, kPaint) << "icons, no pictures";
}

TEST_F(PickerModelLoading, ADesktopThatCannotBeReadLeavesEmptyLists) {
  desktop.release();
  // Only the full content read fails; every tab is then absent, displays included, and no
  // screenshot is asked for.
  desktop.contentFails = true;
  auto model = PickerModel::make();
  model->load(desktop.sources(), main, worker);
  ASSERT_TRUE(loop.runUntil([&] { return !model->state().loading; }, std::chrono::seconds(10)));
  worker.sync([] {});
  loop.runUntilIdle();
  EXPECT_TRUE(model->filtered().empty());
  EXPECT_TRUE(model->state().items.empty());
  EXPECT_TRUE(desktop.shots.empty());
}

TEST_F(PickerModelLoading, WithoutTheWindowsInSightEveryWindowIsElsewhere) {
  desktop.release();
  // Only the on-screen read fails, so no window counts as in sight and each group keeps catalog
  // order: Notes' 2 then 3, then Paint's 1.
  desktop.onScreenFails = true;
  auto model = PickerModel::make();
  model->load(desktop.sources(), main, worker);
  ASSERT_TRUE(loop.runUntil([&] { return !model->state().loading; }, std::chrono::seconds(10)));
  const auto windows = model->filtered();
  ASSERT_EQ(ids(windows), (std::vector<std::string>{"w2", "w3", "w1"}))
      << "one application's windows keep the desktop's order";
  for (const auto& w : windows)
    EXPECT_EQ(w.subtitle, "Other Desktops");
  worker.sync([] {});
}

TEST_F(PickerModelLoading, AnApplicationIsPlacedOnTheMainDisplayOfTheMomentOfChoice) {
  desktop.release();
  auto model = PickerModel::make();
  model->load(desktop.sources(), main, worker);
  ASSERT_TRUE(loop.runUntil([&] { return !model->state().loading; }, std::chrono::seconds(10)));
  // Apps rows are Notes then Paint, so row 0 is Notes.
  model->setTab(Tab::apps);
  desktop.mainDisplay = 8;  // the main display changed after the lists were read
  // selectedSource asks mainDisplayId when called, not when the lists were read.
  const auto source = model->selectedSource();
  ASSERT_TRUE(source);
  const auto* app = source->as<video::CaptureSource::App>();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->target.name, "Notes");
  EXPECT_EQ(app->target.displayID, 8u);
  model->setQuery("nothing like it");
  EXPECT_FALSE(model->selectedSource()) << "no row, no source";
  worker.sync([] {});
}

}  // namespace
}  // namespace qel::host::sources
