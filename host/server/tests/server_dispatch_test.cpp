// The tablet's messages through the running server: a real tablet over loopback talks to a server
// built on the simulated platform, and what each message changes is read off the server, the
// platform's fakes and what comes back to the tablet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <qel/profile.hpp>
#include <qel/wire_messages.hpp>

#include "DispatchFixture.hpp"

namespace qel::host {
namespace {

using namespace std::chrono_literals;
using testing::DispatchFixture;
using tablet::TabletSim;

constexpr std::int32_t kPaintPid = 31;
constexpr std::string_view kPaintProfile =
    R"({"schema":1,"appKey":"com.example.paint","name":"Paint","updatedAt":"2024-05-01T10:00:00Z",)"
    R"("groups":[]})";

std::string upsertOf(std::string_view profileText) {
  return R"({"profile":)" + std::string(profileText) + "}";
}

ClientSettings penSettings() {
  ClientSettings settings;
  settings.pressureSmoothing = 0.5;
  settings.hideCursorWhileDrawing = true;
  settings.zoomModifiers = Modifiers{Modifiers::command};
  return settings;
}

// One control request: how the tablet sends it, what the test reads to see its effect, and what
// that reads once the request was acted on. `prepare` sets the scene before the tablet connects.
struct RequestCase {
  std::string name;
  std::function<void(DispatchFixture&)> prepare;
  std::function<void(DispatchFixture&)> send;
  std::function<std::string(DispatchFixture&)> observe;
  std::string untouched;
  std::string acted;
};

void PrintTo(const RequestCase& request, std::ostream* out) {
  *out << request.name;
}

template <class N>
std::string countText(N count) {
  return std::to_string(count);
}

const std::vector<RequestCase>& requestCases() {
  static const std::vector<RequestCase> cases = {
      {"selectDisplay", {},
       [](DispatchFixture& f) {
         SelectDisplayMessage message;
         message.displayID = DispatchFixture::kSecondDisplay;
         f.tablet->selectDisplay(message);
       },
       [](DispatchFixture& f) {
         return f.server->published().activeSource ==
                        video::CaptureSource::display(DispatchFixture::kSecondDisplay)
                    ? std::string("second display")
                    : std::string("main display");
       },
       "main display", "second display"},
      {"clientSettings", {}, [](DispatchFixture& f) { f.tablet->clientSettings(penSettings()); },
       [](DispatchFixture& f) {
         return f.server->injector().settings() == penSettings() ? std::string("tablet's")
                                                                 : std::string("defaults");
       },
       "defaults", "tablet's"},
      {"activateApp",
       [](DispatchFixture& f) {
         platform::RunningApp paint;
         paint.pid = kPaintPid;
         paint.appKey = "com.example.paint";
         paint.localizedName = "Paint";
         f.sim.workspace->launch(paint);
       },
       [](DispatchFixture& f) { f.tablet->activateApp("com.example.paint"); },
       [](DispatchFixture& f) { return countText(f.sim.workspace->activations().size()); }, "0",
       "1"},
      {"screenInfo", {},
       [](DispatchFixture& f) { f.tablet->screenInfo({1194, 834}); },
       [](DispatchFixture& f) {
         const auto points = f.server->session().clientScreenPoints();
         const auto aspect = f.server->session().clientAspect();
         if (!points || !aspect)
           return std::string("none");
         return std::to_string(static_cast<int>(points->width)) + "x" +
                std::to_string(static_cast<int>(points->height)) +
                (*aspect == 1194.0 / 834.0 ? " at its aspect" : " at another aspect");
       },
       "none", "1194x834 at its aspect"},
      {"fitToScreen", {}, [](DispatchFixture& f) { f.tablet->fitToScreen(false); },
       [](DispatchFixture& f) {
         return f.server->autoFitEnabled() ? std::string("on") : std::string("off");
       },
       "on", "off"},
      {"profilesSnapshot", {},
       [](DispatchFixture& f) { f.sendText(MessageType::profilesSnapshot, "{}"); },
       // The accepted hello sends one snapshot of its own.
       [](DispatchFixture& f) { return countText(f.countOf(MessageType::profilesSnapshot)); },
       "0", "2"},
      {"profileUpsert", {},
       [](DispatchFixture& f) { f.sendText(MessageType::profileUpsert, upsertOf(kPaintProfile)); },
       [](DispatchFixture& f) {
         return countText(f.profiles.store().user_profiles().size()) + " stored, " +
                countText(f.profiles.saves) + " saved, " +
                countText(f.countOf(MessageType::profileChanged)) + " answered";
       },
       "0 stored, 0 saved, 0 answered", "1 stored, 1 saved, 1 answered"},
      {"profileDelete",
       [](DispatchFixture& f) {
         f.profiles.store().upsert(*profile::decode_profile(kPaintProfile));
       },
       [](DispatchFixture& f) {
         f.sendText(MessageType::profileDelete, R"({"appKey":"com.example.paint"})");
       },
       [](DispatchFixture& f) {
         return countText(f.profiles.store().user_profiles().size()) + " stored, " +
                countText(f.profiles.saves) + " saved, " +
                countText(f.countOf(MessageType::profileChanged)) + " answered";
       },
       "1 stored, 0 saved, 0 answered", "0 stored, 1 saved, 1 answered"},
      {"openSetup", {}, [](DispatchFixture& f) { f.sendText(MessageType::openSetup, "{}"); },
       [](DispatchFixture& f) { return countText(f.setupsOpened); }, "0", "1"},
      {"requestTCPVideo", {}, [](DispatchFixture& f) { f.tablet->requestTCPVideo(); },
       [](DispatchFixture& f) {
         return f.server->forceTCPVideo() ? std::string("control link") : std::string("udp");
       },
       "udp", "control link"},
      {"requestWake", {}, [](DispatchFixture& f) { f.tablet->requestWake(); },
       [](DispatchFixture& f) { return countText(f.sim.events->cursorCalls().size()); }, "0",
       "2"},
  };
  return cases;
}

class ControlRequestTest : public DispatchFixture, public ::testing::WithParamInterface<RequestCase> {
};

// An unpaired or not yet accepted device learns nothing of this computer and changes nothing on
// it; once its hello is accepted the same request acts.
TEST_P(ControlRequestTest, IsActedOnOnlyOnceTheHelloWasAccepted) {
  const auto& request = GetParam();
  if (request.prepare)
    request.prepare(*this);
  connect({"profiles", "openSetup"});
  ASSERT_EQ(request.observe(*this), request.untouched);

  request.send(*this);
  roundTrip();
  EXPECT_EQ(request.observe(*this), request.untouched) << "before the hello";
  EXPECT_EQ(receivedTypes(), std::vector<MessageType>{MessageType::pong})
      << "nothing but the pong goes back before the hello";

  hello();
  request.send(*this);
  roundTrip();
  EXPECT_EQ(request.observe(*this), request.acted) << "after the hello";
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, ControlRequestTest, ::testing::ValuesIn(requestCases()),
                         [](const auto& test) { return test.param.name; });

class ServerDispatchTest : public DispatchFixture {};

TEST_F(ServerDispatchTest, InputCountsOnlyFromTheAcceptedHello) {
  connect();
  sendText(MessageType::text, wire::encode_text({"ab"}));
  roundTrip();
  loop.advanceBy(1s);
  EXPECT_TRUE(sim.events->posted().empty()) << "typed before the hello";

  hello();
  sendText(MessageType::text, wire::encode_text({"ab"}));
  roundTrip();
  loop.advanceBy(1s);
  EXPECT_FALSE(sim.events->posted().empty()) << "typed after the hello";
}

}  // namespace
}  // namespace qel::host
