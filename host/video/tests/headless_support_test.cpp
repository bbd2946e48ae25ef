// Headless support over the simulated desktop, power assertions and login item.
#include "video/HeadlessSupport.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/SimLoginItem.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "platform/standin/RecordedPowerAssertions.hpp"

namespace qel::host::video {
namespace {

using base::RectD;
using doubles::SimDisplay;
using platform::AssertionType;
using Held = standin::RecordedPowerAssertions::Held;

// The vendor and model values that mark a display as virtual, but only when both appear together.
// The cases below check each one alone.
constexpr std::uint32_t kUnkn = 0x756E6B6E, kVirt = 0x76697274;

// Builds a simulated display with the given vendor and model. The defaults of 0 stand for a screen
// that reports neither, which the headless rule treats as real.
SimDisplay display(std::uint32_t id, RectD bounds, std::uint32_t vendor = 0,
                   std::uint32_t model = 0) {
  auto d = SimDisplay::make(id, bounds);
  d.vendor = vendor;
  d.model = model;
  return d;
}

// Holds one simulated desktop and catalog, plus in-memory defaults, recorded power assertions, a
// simulated login item and a log sink. make() builds a HeadlessSupport over them, and each test
// reads the doubles afterwards to see what it did.
class HeadlessSupportTest : public ::testing::Test {
 protected:
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimDesktop desktop;
  doubles::SimDisplayCatalog catalog{desktop, main};
  standin::MemoryDefaults defaults;
  standin::RecordedPowerAssertions power;
  doubles::SimLoginItem loginItem;
  doubles::RecordingLogSink logs;
  int entitlementChecks = 0;
  bool entitled = false;

  // Each call builds a new HeadlessSupport. The entitlement callback counts its calls and returns
  // the current value of entitled, so a test can check how often it is asked and with which
  // answer.
  std::unique_ptr<HeadlessSupport> make() {
    return std::make_unique<HeadlessSupport>(
        defaults, power, loginItem,
        [this] {
          ++entitlementChecks;
          return entitled;
        },
        runtime::Logger(logs, "com.vosk.qelhost", "session"));
  }

  // Collects display bounds in the desktop's own order, so whole layouts can be compared before
  // and after a rearrangement.
  std::vector<RectD> bounds() {
    std::vector<RectD> out;
    for (const auto& d : desktop.displays())
      out.push_back(d.bounds);
    return out;
  }
};

// The machine is headless when no display is left or every display left carries both kUnkn and
// kVirt. The display named by excluding is skipped. For example, the seventh case lists only
// display 9 and excludes it, which leaves nothing, so it is headless. The last case excludes the
// virtual display 9 and keeps display 2, which reports no vendor, so it is not headless.
TEST_F(HeadlessSupportTest, OnlyVirtualDisplaysOrNoneMakeTheMachineHeadless) {
  struct Case {
    const char* what;
    std::vector<SimDisplay> displays;
    std::optional<std::uint32_t> excluding;
    bool headless;
  };
  const Case cases[] = {
      {"no display at all", {}, std::nullopt, true},
      {"only virtual displays",
       {display(1, {0, 0, 100, 100}, kUnkn, kVirt), display(2, {100, 0, 100, 100}, kUnkn, kVirt)},
       std::nullopt,
       true},
      {"a real screen beside a virtual one",
       {display(1, {0, 0, 100, 100}, kUnkn, kVirt), display(2, {100, 0, 100, 100}, 0x10AC, 7)},
       std::nullopt,
       false},
      {"a screen that does not say what it is",
       {display(1, {0, 0, 100, 100})},
       std::nullopt,
       false},
      {"vendor 'unkn' of another model",
       {display(1, {0, 0, 100, 100}, kUnkn, 1)},
       std::nullopt,
       false},
      {"model 'virt' of another vendor",
       {display(1, {0, 0, 100, 100}, 1, kVirt)},
       std::nullopt,
       false},
      {"the only display is the one left out", {display(9, {0, 0, 100, 100})}, 9, true},
      {"a real screen besides the one left out",
       {display(9, {0, 0, 100, 100}, kUnkn, kVirt), display(2, {100, 0, 100, 100})},
       9,
       false},
  };
  // Each case gets its own desktop and catalog, so displays from one case never reach the next.
  // The fixture's defaults are shared, but nothing sets forceHeadless here.
  for (const auto& c : cases) {
    doubles::SimDesktop scripted;
    for (const auto& d : c.displays)
      scripted.addDisplay(d);
    doubles::SimDisplayCatalog displays(scripted, main);
    EXPECT_EQ(HeadlessSupport::isHeadless(displays, defaults, c.excluding), c.headless) << c.what;
  }
}

// forceHeadless acts only when it is stored as a boolean. An integer 1 and the string "true" both
// leave the result false.
TEST_F(HeadlessSupportTest, ForceHeadlessWinsAndAFailingDisplayListCountsAsAScreen) {
  desktop.addDisplay(display(1, {0, 0, 1440, 900}, 0x10AC, 7));
  EXPECT_FALSE(HeadlessSupport::isHeadless(catalog, defaults, std::nullopt));
  for (auto notABoolean : {platform::DefaultsValue(1), platform::DefaultsValue("true")}) {
    defaults.set("forceHeadless", notABoolean);
    EXPECT_FALSE(HeadlessSupport::isHeadless(catalog, defaults, std::nullopt));
  }
  defaults.set("forceHeadless", true);
  EXPECT_TRUE(HeadlessSupport::isHeadless(catalog, defaults, std::nullopt));

  // With no display and a failing list, forceHeadless=true still gives headless. Without it, the
  // failing list counts as a screen.
  desktop.removeDisplay(1);
  desktop.failDisplayQueries(base::PlatformError{"sim", 1, "no list"});
  EXPECT_TRUE(HeadlessSupport::isHeadless(catalog, defaults, std::nullopt));
  defaults.set("forceHeadless", false);
  EXPECT_FALSE(HeadlessSupport::isHeadless(catalog, defaults, std::nullopt))
      << "without a list nothing says the machine has no screen";
}

// makeMainDisplay shifts every display, visible frame included, by minus the target's origin, all
// within one configuration. For example, display 2 at (2560, 0) moves to the origin. Display 1
// moves from (0, 0) to (-2560, 0), and its visible frame keeps its 25-pixel offset at (-2560, 25).
// Display 3 moves from (-1920, 200) to (-4480, 200).
TEST_F(HeadlessSupportTest, MakingADisplayMainMovesEveryDisplayRelativeToIt) {
  auto withPanel = display(1, {0, 0, 2560, 1440});
  withPanel.visibleFrame = RectD{0, 25, 2560, 1415};
  desktop.addDisplay(withPanel);
  desktop.addDisplay(display(2, {2560, 0, 1280, 960}, kUnkn, kVirt));
  desktop.addDisplay(display(3, {-1920, 200, 1920, 1080}));
  HeadlessSupport::makeMainDisplay(catalog, 2);
  EXPECT_EQ(catalog.mainDisplayId(), 2u);
  EXPECT_EQ(desktop.displays()[0].visibleFrame, (RectD{-2560, 25, 2560, 1415}));
  EXPECT_EQ(bounds(), (std::vector<RectD>{
                          {-2560, 0, 2560, 1440}, {0, 0, 1280, 960}, {-4480, 200, 1920, 1080}}));
  EXPECT_EQ(desktop.configurationCount(), 1);

  // Display 3 now sits at (-4480, 200), so every display moves by (+4480, -200). Display 1 goes
  // from -2560 to 1920, and display 2 from 0 to 4480.
  HeadlessSupport::makeMainDisplay(catalog, 3);
  EXPECT_EQ(catalog.mainDisplayId(), 3u);
  EXPECT_EQ(bounds(), (std::vector<RectD>{
                          {1920, -200, 2560, 1440}, {4480, -200, 1280, 960}, {0, 0, 1920, 1080}}));
}

TEST_F(HeadlessSupportTest, MakingADisplayMainChangesNothingWhenItCannot) {
  desktop.addDisplay(display(1, {0, 0, 2560, 1440}));
  desktop.addDisplay(display(2, {2560, 0, 1280, 960}));
  const auto before = bounds();

  // Neither the current main display nor an unknown id starts a configuration, so
  // configurationCount stays 0.
  HeadlessSupport::makeMainDisplay(catalog, 1);   // the main display already
  HeadlessSupport::makeMainDisplay(catalog, 77);  // no such display
  EXPECT_EQ(desktop.configurationCount(), 0);

  // A configuration that fails leaves both the positions and the main id as they were.
  desktop.failConfigurations(true);
  HeadlessSupport::makeMainDisplay(catalog, 2);
  EXPECT_EQ(bounds(), before);
  EXPECT_EQ(catalog.mainDisplayId(), 1u);

  desktop.failConfigurations(false);
  // When the display list cannot be read, makeMainDisplay gives up before it opens a
  // configuration.
  desktop.failDisplayQueries(base::PlatformError{"sim", 1, "no list"});
  HeadlessSupport::makeMainDisplay(catalog, 2);
  EXPECT_EQ(bounds(), before);
  EXPECT_EQ(desktop.configurationCount(), 0);
}

// idleSleepAssertion() is 0 while no assertion is held. setKeepAvailable(true) takes one
// PreventUserIdleSystemSleep assertion and stores the choice under keepAvailable.
TEST_F(HeadlessSupportTest, KeepAvailableHoldsOneIdleSleepAssertion) {
  auto headless = make();
  EXPECT_FALSE(headless->published().state().keepAvailable);
  EXPECT_EQ(headless->idleSleepAssertion(), 0u);
  std::vector<runtime::ModelField> heard;
  auto subscription = headless->published().subscribe([&](auto field) { heard.push_back(field); });

  headless->setKeepAvailable(true);
  // The repeated true reuses the held assertion, so createdCount stays 1.
  headless->setKeepAvailable(true);
  EXPECT_EQ(
      power.held(),
      (std::vector<Held>{{headless->idleSleepAssertion(), AssertionType::PreventUserIdleSystemSleep,
                          "Qelhost keeps this computer available for Qeltab"}}));
  EXPECT_EQ(power.createdCount(), 1);
  EXPECT_EQ(defaults.object("keepAvailable"), platform::DefaultsValue(true));

  const auto first = headless->idleSleepAssertion();
  // Turning the setting off releases the assertion, resets the id to 0 and stores false.
  headless->setKeepAvailable(false);
  EXPECT_EQ(headless->idleSleepAssertion(), 0u);
  EXPECT_TRUE(power.held().empty());
  EXPECT_EQ(defaults.object("keepAvailable"), platform::DefaultsValue(false));
  // Turning the setting on again creates a new assertion with a new id, so createdCount becomes 2.
  headless->setKeepAvailable(true);
  EXPECT_NE(headless->idleSleepAssertion(), first);
  EXPECT_EQ(power.createdCount(), 2);
  // The subscriber hears a keepAvailable change for each of the four calls, including the repeated
  // true that changed nothing.
  EXPECT_EQ(heard, std::vector<runtime::ModelField>(
                       4, runtime::modelField<&HeadlessSupport::PublishedState::keepAvailable>));
}

// The constructor applies the stored keepAvailable only when it is a boolean. An integer 1 leaves
// it off and creates no assertion.
TEST_F(HeadlessSupportTest, TheStoredSettingIsAppliedAtStartOnlyWhenItIsABoolean) {
  defaults.set("keepAvailable", 1);
  EXPECT_FALSE(make()->published().state().keepAvailable);
  EXPECT_EQ(power.createdCount(), 0);

  defaults.set("keepAvailable", true);
  auto headless = make();
  EXPECT_TRUE(headless->published().state().keepAvailable);
  EXPECT_NE(headless->idleSleepAssertion(), 0u);
  EXPECT_EQ(power.held().size(), 1u);
}

// When creation fails, the id stays 0. The next true is not taken as already on: it tries again
// and succeeds.
TEST_F(HeadlessSupportTest, AFailedAssertionIsTriedAgainOnTheNextSwitch) {
  auto headless = make();
  power.failCreation(true);
  headless->setKeepAvailable(true);
  EXPECT_EQ(headless->idleSleepAssertion(), 0u);
  power.failCreation(false);
  headless->setKeepAvailable(true);
  EXPECT_NE(headless->idleSleepAssertion(), 0u);
}

// Destroying the object releases both the idle-sleep assertion taken from the stored setting and
// the one taken by holdDisplayAwake.
TEST_F(HeadlessSupportTest, TheEndReleasesTheAssertionsStillHeld) {
  defaults.set("keepAvailable", true);
  auto headless = make();
  headless->holdDisplayAwake(true);
  EXPECT_EQ(power.held().size(), 2u);
  headless.reset();
  EXPECT_TRUE(power.held().empty());
}

// After each change attempt, opensAtLogin is read back from the login item rather than taken from
// the request. loginItemError keeps the last failure message until a change succeeds, which sets
// it back to nullopt.
TEST_F(HeadlessSupportTest, TheLoginItemShowsItsRealStateAndTheLastFailure) {
  loginItem.setState(true);
  auto headless = make();
  EXPECT_TRUE(headless->published().state().opensAtLogin);
  std::vector<runtime::ModelField> heard;
  auto subscription = headless->published().subscribe([&](auto field) { heard.push_back(field); });

  loginItem.failChanges("The login item is managed elsewhere");
  headless->setOpensAtLogin(false);
  EXPECT_TRUE(headless->published().state().opensAtLogin)
      << "the real state, not the requested one";
  EXPECT_EQ(headless->published().state().loginItemError, "The login item is managed elsewhere");

  loginItem.failChanges(std::nullopt);
  headless->setOpensAtLogin(false);
  EXPECT_FALSE(headless->published().state().opensAtLogin);
  EXPECT_EQ(headless->published().state().loginItemError, std::nullopt);
  headless->setOpensAtLogin(true);
  EXPECT_TRUE(loginItem.enabled());
  EXPECT_TRUE(headless->published().state().opensAtLogin);
  using P = HeadlessSupport::PublishedState;
  const auto error = runtime::modelField<&P::loginItemError>;
  const auto opens = runtime::modelField<&P::opensAtLogin>;
  // Each of the three setOpensAtLogin calls publishes loginItemError and then opensAtLogin,
  // whether it failed or not.
  EXPECT_EQ(heard, (std::vector<runtime::ModelField>{error, opens, error, opens, error, opens}));
}

// The entitlement callback is asked once, at construction, and its answer is logged once at Info.
// Later calls to hasPersistentContentCapture return the stored answer without asking again.
TEST_F(HeadlessSupportTest, TheEntitlementIsAskedOnceAndLoggedAtStart) {
  for (bool value : {false, true}) {
    logs.clear();
    entitlementChecks = 0;
    entitled = value;
    auto headless = make();
    EXPECT_EQ(headless->hasPersistentContentCapture(), value);
    EXPECT_EQ(headless->hasPersistentContentCapture(), value);
    EXPECT_EQ(entitlementChecks, 1);
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0],
              (runtime::LogRecord{"com.vosk.qelhost", "session", runtime::LogLevel::Info,
                                  value ? "headless: persistent content capture on"
                                        : "headless: persistent content capture off"}));
  }
  // A null callback is accepted and reads as having no persistent content capture.
  HeadlessSupport without(defaults, power, loginItem, nullptr,
                          runtime::Logger(logs, "com.vosk.qelhost", "session"));
  EXPECT_FALSE(without.hasPersistentContentCapture());
}

}  // namespace
}  // namespace qel::host::video
