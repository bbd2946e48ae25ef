// The Android row of the setup checklist in each state, with the download's progress and outcome,
// and the sheet that asks before downloading. Pictures in every look.
#include <QLayout>

#include <gtest/gtest.h>

#include "tests/widgets/WidgetTest.hpp"
#include "ui/tests/SetupWorld.hpp"
#include "widgets/Look.hpp"
#include "widgets/Painting.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {
namespace {

using widgets::StatusSymbol;
using Result = android::ADBDownloadResult;

// The row starts with no tablet and shares the world's download model, so a download started on
// the model or through the row's button shows on the row; opened collects each address the row
// asks to open.
class AndroidUSBRowTest : public testing::WidgetTest {
 protected:
  ui::SetupWorld world;
  std::vector<std::string> opened;
  android::AndroidUSBRow row{android::AndroidUSBState::none(), world.download,
                             [this](std::string_view url) { opened.emplace_back(url); }};

  // A fixed width of 760 keeps wrapped text comparable between runs; the height is set again for
  // each look in picture.
  AndroidUSBRowTest() { row.resize(760, 10); }
  // The row on its window's background, at the height its content takes in each look.
  void picture(const std::string& name) {
    // Without a filled background the snapshot would not include the window's background colour
    // behind the row.
    row.setAutoFillBackground(true);
    for (const auto& look : testing::kEveryLook) {
      widgets::applyLook(row, look);
      // Events run before the layout is activated so the look just applied has taken effect; the
      // height then comes from the layout at the same width of 760, so a look with larger text
      // gives a taller picture.
      processEvents();
      row.layout()->activate();
      row.resize(760, row.layout()->totalHeightForWidth(760));
      snapshot(row, name, look);
    }
  }
  // Completes the most recent fetch the download model started, with the given result, then runs
  // the loop until idle so the outcome reaches the model and the row. The callback is moved out
  // and popped before it is called, so a fetch started from inside it is not the one removed.
  void finishDownload(Result result) {
    ASSERT_FALSE(world.fetches.empty());
    auto done = std::move(world.fetches.back());
    world.fetches.pop_back();
    done(result);
    world.loop.runUntilIdle();
  }
};

TEST_F(AndroidUSBRowTest, EachStateShowsItsIconButtonsAndSteps) {
  struct Case {
    const char* name;
    android::AndroidUSBState state;
    bool attention;
    StatusSymbol symbol;
    QString spoken;
    // download tells whether the download button shows, redShowHow whether the show-how button's
    // style sheet carries the accent red, and steps whether the row lists its steps.
    bool download, redShowHow, steps;
  };
  const Case cases[] = {
      {"needs-adb", android::AndroidUSBState::needsADB("Pixel Tablet", true), true,
       StatusSymbol::exclamation, "Needs adb", true, false, true},
      {"debugging-off", android::AndroidUSBState::debuggingOff("Galaxy Tab S9"), true,
       StatusSymbol::exclamation, "Needs a step on the tablet", false, true, true},
      {"unauthorized", android::AndroidUSBState::unauthorized("Galaxy Tab S9"), true,
       StatusSymbol::exclamation, "Needs a step on the tablet", false, true, false},
      {"offline", android::AndroidUSBState::offline("Galaxy Tab S9"), true,
       StatusSymbol::exclamation, "Needs a step on the tablet", false, true, false},
      {"held", android::AndroidUSBState::heldByOtherADB("Galaxy Tab S9"), true,
       StatusSymbol::exclamation, "Needs a step on this computer", false, true, false},
      {"no-permissions", android::AndroidUSBState::noPermissions("Galaxy Tab S9"), true,
       StatusSymbol::exclamation, "Needs a step on this computer", false, true, false},
      {"connected", android::AndroidUSBState::connected("Pixel Tablet"), false,
       StatusSymbol::checkmark, "Connected", false, false, false},
      {"no-adb", android::AndroidUSBState::noADB(), false, StatusSymbol::cable, "Optional", true,
       false, true},
      {"none", android::AndroidUSBState::none(), false, StatusSymbol::cable, "Optional", false,
       false, true},
  };
  // Every state is set on the same row in turn, so anything left over from the previous state
  // would show up in the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    row.setState(c.state);
    EXPECT_EQ(row.needsAttention(), c.attention);
    EXPECT_EQ(row.symbol().symbol(), c.symbol);
    EXPECT_EQ(row.symbol().accessibleName(), c.spoken);
    EXPECT_EQ(row.sentence(), widgets::text(android::stateText(c.state)));
    EXPECT_EQ(!row.downloadButton()->isHidden(), c.download);
    if (c.download) {
      EXPECT_EQ(row.downloadButton()->text(), QString::fromUtf8("Download…"));
      EXPECT_TRUE(row.downloadButton()->isEnabled());
    }
    // The red is checked by looking for the colour's name inside the button's style sheet, not by
    // painting it.
    EXPECT_EQ(row.showHowButton().styleSheet().contains(widgets::accentRed().name()), c.redShowHow);
    EXPECT_EQ(row.showsSteps(), c.steps);
    // No download has run in this test, so no state carries a message.
    EXPECT_TRUE(row.message().isEmpty());
    // Only a tablet adb may not open gets the udev rule and the group to copy.
    const bool refused = c.state.kind() == android::AndroidUSBState::Kind::noPermissions;
    EXPECT_EQ(row.permissionCommands().isEmpty(), !refused);
    if (refused) {
      EXPECT_TRUE(row.permissionCommands().contains("/etc/udev/rules.d/51-android.rules"));
      EXPECT_TRUE(row.permissionCommands().contains("usermod -aG plugdev"));
    }
    picture(c.name);
  }
  // After the loop the row holds the last case's state; one click opens the guide address once.
  row.showHowButton().click();
  EXPECT_EQ(opened, std::vector<std::string>{android::kAndroidGuideAddress});
}

TEST_F(AndroidUSBRowTest, ADownloadShowsProgressThenItsOutcome) {
  row.setState(android::AndroidUSBState::unauthorized("Galaxy Tab S9"));
  // Starting on the shared model rather than with the button skips the sheet, and the row still
  // shows the download even though this state has no download button of its own.
  world.download.downloadADB();
  // While it runs the button shows in any state, and cannot be pressed.
  ASSERT_FALSE(row.downloadButton()->isHidden());
  EXPECT_EQ(row.downloadButton()->text(), QString::fromUtf8("Downloading…"));
  EXPECT_FALSE(row.downloadButton()->isEnabled());
  picture("downloading");

  // The state changes before the result arrives, so the message that follows comes from the result
  // and not from the state.
  row.setState(android::AndroidUSBState::noADB());
  finishDownload(Result::installed);
  EXPECT_EQ(row.message(),
            "adb is ready. Plug in your Android tablet or phone with USB debugging on.");
  picture("installed");
  // Once the bridge publishes a tablet the message goes, though the result stays.
  row.setState(android::AndroidUSBState::connected("Pixel Tablet"));
  EXPECT_TRUE(row.message().isEmpty());

  const std::pair<Result, QString> failures[] = {
      {Result::networkFailed,
       "Qelhost couldn't download adb from Google. Check this computer's internet connection, then "
       "try again."},
      {Result::checksumMismatch,
       "The download wasn't the adb Qelhost expects, so Qelhost didn't keep it. Try again "
       "later."},
      {Result::writeFailed,
       "Qelhost couldn't set up adb in /tmp/qelhost-adb, so the cable still can't work. Try "
       "again."},
  };
  row.setState(android::AndroidUSBState::needsADB("Pixel Tablet", true));
  // Each round starts a new download first, which clears the previous failure's message; the
  // message checked afterwards belongs to this round's result.
  for (const auto& [result, message] : failures) {
    world.download.downloadADB();
    EXPECT_TRUE(row.message().isEmpty()) << "no message while the next download runs";
    finishDownload(result);
    EXPECT_EQ(row.message(), message);
  }
  picture("failed");
}

// The download button only opens a sheet; a fetch starts only from the sheet's own download
// button, and either of the sheet's buttons closes it.
TEST_F(AndroidUSBRowTest, TheSheetAsksFirstAndOnlyDownloadStarts) {
  row.setState(android::AndroidUSBState::needsADB("Pixel Tablet", true));
  row.downloadButton()->click();
  ASSERT_TRUE(row.sheet());
  auto* sheet = row.sheet();
  for (const auto& look : testing::kEveryLook) {
    sheet->adjustSize();
    snapshot(*sheet, "sheet", look);
  }
  sheet->cancelButton().click();
  // Events run before the check so that anything the click queued has run.
  processEvents();
  EXPECT_FALSE(row.sheet());
  EXPECT_TRUE(world.fetches.empty()) << "Cancel starts nothing";

  row.downloadButton()->click();
  ASSERT_TRUE(row.sheet());
  row.sheet()->downloadButton().click();
  processEvents();
  EXPECT_FALSE(row.sheet());
  // finishDownload is never called here, so exactly one fetch stays pending and the model still
  // reports downloading.
  EXPECT_EQ(world.fetches.size(), 1u);
  EXPECT_TRUE(world.download.published().state().isDownloading);
}

// A direction set on the row is carried over to a sheet opened with askToDownload, not only to one
// opened with the button.
TEST_F(AndroidUSBRowTest, TheSheetTakesTheRowsDirection) {
  row.setLayoutDirection(Qt::RightToLeft);
  row.askToDownload();
  ASSERT_TRUE(row.sheet());
  EXPECT_EQ(row.sheet()->layoutDirection(), Qt::RightToLeft);
}

}  // namespace
}  // namespace qel::host::ui
