// The local network probe's decisions and its 5 s / 15 s cycle, on the fake clock.
#include "server/LocalNetworkPermissionProbe.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/TestLoop.hpp"
#include "platform/standin/ScriptedServiceBrowser.hpp"

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;
using platform::ServiceState;
using State = LocalNetworkState;

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe->onChange = [this](State state) { heard.push_back(state); };
    probe->onRetry = [this] { heard.push_back(std::nullopt); };
  }
  void startProbe() {
    probe->start("_qelhost._tcp", network);
    loop.runUntilIdle();
  }
  std::size_t browses() const { return browser.browses().size(); }
  std::size_t current() const { return browses() - 1; }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& network = loop.makeQueue("qelhost.network");
  standin::ScriptedServiceBrowser browser;
  std::shared_ptr<LocalNetworkPermissionProbe> probe =
      LocalNetworkPermissionProbe::make(main, browser);
  // Each report, and nullopt for each onRetry.
  std::vector<std::optional<State>> heard;
};

TEST_F(ProbeTest, DeniedRetriesEveryFiveSecondsWithOnRetryThenGrantedEveryFifteen) {
  startProbe();
  ASSERT_EQ(browses(), 1u);
  EXPECT_EQ(browser.browses()[0].type, "_qelhost._tcp");
  EXPECT_EQ(browser.browses()[0].domain, "local.");
  browser.reportState(0, ServiceState::Waiting, platform::kDnsSdPolicyDenied);
  loop.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::optional<State>>{State::denied}));

  loop.advanceBy(4999ms);
  EXPECT_EQ(browses(), 1u);
  loop.advanceBy(1ms);
  ASSERT_EQ(browses(), 2u);
  EXPECT_TRUE(browser.browses()[0].cancelled);
  EXPECT_EQ(heard.back(), std::nullopt);  // onRetry, before the new browse

  // The user allowed it: the next browse finds our own service.
  heard.clear();
  browser.reportState(1, ServiceState::Ready);
  loop.runUntilIdle();
  browser.reportResults(1, 1);
  loop.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::optional<State>>{State::denied, State::granted}));

  // That browse's first report found the answer still denied, which fixed its wait at 5 s; no
  // onRetry at its end, since the answer is granted by then.
  heard.clear();
  loop.advanceBy(5s);
  ASSERT_EQ(browses(), 3u);
  EXPECT_TRUE(heard.empty());
  // Granted: the setup state of the new browse keeps the answer, and the wait is 15 s.
  browser.reportState(2, ServiceState::Setup);
  loop.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::optional<State>>{State::granted}));
  loop.advanceBy(14999ms);
  EXPECT_EQ(browses(), 3u);
  loop.advanceBy(1ms);
  EXPECT_EQ(browses(), 4u);
  EXPECT_EQ(heard, (std::vector<std::optional<State>>{State::granted}));
}

TEST_F(ProbeTest, AnswersStayOpenUntilDecidedAndNeverGoBackToChecking) {
  startProbe();
  struct Step {
    ServiceState state;
    std::optional<int> error;
    State expected;
  };
  const Step steps[] = {
      {ServiceState::Ready, std::nullopt, State::checking},  // ready without results
      {ServiceState::Failed, -65568, State::checking},       // another error
      {ServiceState::Failed, platform::kDnsSdPolicyDenied, State::denied},
      {ServiceState::Ready, std::nullopt, State::denied},  // no results: the answer stands
      {ServiceState::Cancelled, std::nullopt, State::denied},
  };
  for (const auto& step : steps) {
    browser.reportState(current(), step.state, step.error);
    loop.runUntilIdle();
    EXPECT_EQ(heard.back(), step.expected) << static_cast<int>(step.state);
  }
  // One retry is pending whatever the number of reports, its wait fixed by the first one (15 s:
  // the answer was open then); denied by its end, it calls onRetry.
  loop.advanceBy(14999ms);
  EXPECT_EQ(browses(), 1u);
  loop.advanceBy(1ms);
  EXPECT_EQ(browses(), 2u);
  EXPECT_EQ(heard.back(), std::nullopt);
}

TEST_F(ProbeTest, NewsOfAReplacedBrowseAndASecondStartAreIgnored) {
  startProbe();
  probe->start("_other._tcp", network);
  EXPECT_EQ(browses(), 1u);
  browser.reportState(0, ServiceState::Ready);
  loop.runUntilIdle();
  loop.advanceBy(15s);
  ASSERT_EQ(browses(), 2u);
  heard.clear();
  browser.reportState(0, ServiceState::Failed, platform::kDnsSdPolicyDenied);
  browser.reportResults(0, 3);
  loop.runUntilIdle();
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(probe->lastKnown(), State::checking);
}

TEST_F(ProbeTest, OnLinuxTheBrowseAnswersGrantedAtOnce) {
  auto granted = standin::ScriptedServiceBrowser::alwaysGranted();
  auto linuxProbe = LocalNetworkPermissionProbe::make(main, *granted);
  std::vector<State> states;
  linuxProbe->onChange = [&](State state) { states.push_back(state); };
  linuxProbe->start("_qelhost._tcp", network);
  loop.runUntilIdle();
  EXPECT_EQ(states, (std::vector<State>{State::checking, State::granted}));
  loop.advanceBy(15s);
  EXPECT_EQ(granted->browses().size(), 2u);
  EXPECT_EQ(states.back(), State::granted);
}

}  // namespace
}  // namespace qel::host::server
