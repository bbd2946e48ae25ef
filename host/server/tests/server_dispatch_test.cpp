// The tablet's messages through the running server: a real tablet over loopback talks to a server
// built on the simulated platform, and what each message changes is read off the server, the
// platform's fakes and what comes back to the tablet.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <qel/profile.hpp>
#include <qel/wire_messages.hpp>

#include "DispatchFixture.hpp"
#include "tests/support/server/NetworkOnly.hpp"

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;
using server::DispatchFixture;
using tablet::TabletSim;
using testing::kRealTimeout;

constexpr std::int32_t kPaintPid = 31;
constexpr std::string_view kPaintProfile =
    R"({"schema":1,"appKey":"com.example.paint","name":"Paint","updatedAt":"2024-05-01T10:00:00Z",)"
    R"("groups":[]})";

std::string upsertOf(std::string_view profileText) {
  return R"({"profile":)" + std::string(profileText) + "}";
}

protocol::ClientSettings penSettings() {
  protocol::ClientSettings settings;
  settings.pressureSmoothing = 0.5;
  settings.hideCursorWhileDrawing = true;
  settings.zoomModifiers = protocol::Modifiers{protocol::Modifiers::command};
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

std::string streamedDisplay(DispatchFixture& f) {
  return f.server->published().state().activeSource ==
                 video::CaptureSource::display(DispatchFixture::kSecondDisplay)
             ? "second display"
             : "main display";
}

const std::vector<RequestCase>& requestCases() {
  static const std::vector<RequestCase> cases = {
      {"selectDisplay",
       {},
       [](DispatchFixture& f) {
         protocol::SelectDisplayMessage message;
         message.displayID = DispatchFixture::kSecondDisplay;
         f.tablet->selectDisplay(message);
       },
       streamedDisplay,
       "main display",
       "second display"},
      {"selectSource",
       {},
       [](DispatchFixture& f) {
         protocol::SelectSourceMessage message;
         message.kind = protocol::SelectSourceMessage::Kind::display;
         message.displayID = DispatchFixture::kSecondDisplay;
         f.tablet->selectSource(message);
       },
       streamedDisplay,
       "main display",
       "second display"},
      {"requestSources",
       {},
       [](DispatchFixture& f) { f.tablet->requestSources(); },
       [](DispatchFixture& f) {
         return countText(f.countOf(protocol::MessageType::sourceCatalog));
       },
       "0",
       "1"},
      {"clientSettings",
       {},
       [](DispatchFixture& f) { f.tablet->clientSettings(penSettings()); },
       [](DispatchFixture& f) {
         return f.server->injector().settings() == penSettings() ? std::string("tablet's")
                                                                 : std::string("defaults");
       },
       "defaults",
       "tablet's"},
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
      {"screenInfo",
       {},
       [](DispatchFixture& f) {
         f.tablet->screenInfo({1194, 834});
       },
       [](DispatchFixture& f) {
         const auto points = f.server->connection().handshake().clientScreenPoints();
         const auto aspect = f.server->connection().handshake().clientAspect();
         if (!points || !aspect)
           return std::string("none");
         return std::to_string(static_cast<int>(points->width)) + "x" +
                std::to_string(static_cast<int>(points->height)) +
                (*aspect == 1194.0 / 834.0 ? " at its aspect" : " at another aspect");
       },
       "none",
       "1194x834 at its aspect"},
      {"fitToScreen",
       {},
       [](DispatchFixture& f) { f.tablet->fitToScreen(false); },
       [](DispatchFixture& f) {
         return f.server->input().autoFit().enabled() ? std::string("on") : std::string("off");
       },
       "on",
       "off"},
      {"profilesSnapshot",
       {},
       [](DispatchFixture& f) { f.sendText(protocol::MessageType::profilesSnapshot, "{}"); },
       // The accepted hello sends one snapshot of its own.
       [](DispatchFixture& f) {
         return countText(f.countOf(protocol::MessageType::profilesSnapshot));
       },
       "0",
       "2"},
      {"profileUpsert",
       {},
       [](DispatchFixture& f) {
         f.sendText(protocol::MessageType::profileUpsert, upsertOf(kPaintProfile));
       },
       [](DispatchFixture& f) {
         return countText(f.profiles.store().user_profiles().size()) + " stored, " +
                countText(f.profiles.saves) + " saved, " +
                countText(f.countOf(protocol::MessageType::profileChanged)) + " answered";
       },
       "0 stored, 0 saved, 0 answered",
       "1 stored, 1 saved, 1 answered"},
      {"profileDelete",
       [](DispatchFixture& f) {
         f.profiles.store().upsert(*profile::decode_profile(kPaintProfile));
       },
       [](DispatchFixture& f) {
         f.sendText(protocol::MessageType::profileDelete, R"({"appKey":"com.example.paint"})");
       },
       [](DispatchFixture& f) {
         return countText(f.profiles.store().user_profiles().size()) + " stored, " +
                countText(f.profiles.saves) + " saved, " +
                countText(f.countOf(protocol::MessageType::profileChanged)) + " answered";
       },
       "1 stored, 0 saved, 0 answered", "0 stored, 1 saved, 1 answered"},
      {"openSetup",
       {},
       [](DispatchFixture& f) { f.sendText(protocol::MessageType::openSetup, "{}"); },
       [](DispatchFixture& f) { return countText(f.setupsOpened); },
       "0",
       "1"},
      {"requestTCPVideo",
       {},
       [](DispatchFixture& f) { f.tablet->requestTCPVideo(); },
       [](DispatchFixture& f) {
         return f.server->connection().tcpVideoForced() ? std::string("control link")
                                                        : std::string("udp");
       },
       "udp",
       "control link"},
      {"requestWake",
       {},
       [](DispatchFixture& f) { f.tablet->requestWake(); },
       [](DispatchFixture& f) { return countText(f.sim.events->cursorCalls().size()); },
       "0",
       "2"},
  };
  return cases;
}

class ControlRequestTest : public DispatchFixture,
                           public ::testing::WithParamInterface<RequestCase> {};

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
  EXPECT_EQ(receivedTypes(), std::vector<protocol::MessageType>{protocol::MessageType::pong})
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
  sendText(protocol::MessageType::text, wire::encode_text({"ab"}));
  roundTrip();
  loop.advanceBy(1s);
  EXPECT_TRUE(sim.events->posted().empty()) << "typed before the hello";

  hello();
  sendText(protocol::MessageType::text, wire::encode_text({"ab"}));
  roundTrip();
  loop.advanceBy(1s);
  EXPECT_FALSE(sim.events->posted().empty()) << "typed after the hello";
}

// The round trip the tablet measures never waits for the main thread or for its hello.
TEST_F(ServerDispatchTest, APingIsAnsweredWithItsOwnPayload) {
  connect();
  const base::Bytes payloads[] = {{}, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (const auto& payload : payloads) {
    tablet->ping(payload);
    EXPECT_TRUE(tablet->waitFor(
        protocol::MessageType::pong,
        [&](const auto& message) { return message.payload == payload; }, testing::kRealTimeout));
  }
  EXPECT_EQ(countOf(protocol::MessageType::pong), 2u);
}

TEST_F(ServerDispatchTest, AVirtualDisplayOfTheDefaultSizeIsStreamedOnceItHasSettled) {
  connect();
  hello();
  protocol::SelectDisplayMessage message;
  message.mode = protocol::SelectDisplayMessage::Mode::virtualExtend;
  tablet->selectDisplay(message);
  roundTrip();
  const auto made = sim.virtualDisplays->displays();
  ASSERT_EQ(made.size(), 1u);
  ASSERT_FALSE(made[0].settings.modes.empty());
  EXPECT_EQ(made[0].settings.modes[0].width, 2732u);
  EXPECT_EQ(made[0].settings.modes[0].height, 2048u);
  EXPECT_TRUE(made[0].settings.hiDPI);

  const auto mainDisplay = video::CaptureSource::display(7);
  loop.advanceBy(599ms);
  EXPECT_EQ(server->published().state().activeSource, mainDisplay);
  loop.advanceBy(1ms);
  EXPECT_EQ(server->published().state().activeSource, video::CaptureSource::display(made[0].id));
  const auto& displays = server->published().state().displays;
  EXPECT_TRUE(std::ranges::any_of(displays, [&](const protocol::DisplayInfo& display) {
    return display.id == made[0].id && display.isVirtual;
  }));
}

TEST_F(ServerDispatchTest, AVirtualDisplayThatCannotBeMadeIsReportedInTheState) {
  sim.virtualDisplays->failCreation(true);
  // The state carries an error only while nothing streams.
  sim.screenCapture->setScript(
      7, {doubles::SimCaptureScript::Kind::FailStart, {"capture", 1, "No capture."}, 0});
  connect();
  hello();
  protocol::SelectDisplayMessage message;
  message.mode = protocol::SelectDisplayMessage::Mode::virtualExtend;
  message.pixelsWide = 1194;
  message.pixelsHigh = 834;
  tablet->selectDisplay(message);
  roundTrip();
  EXPECT_EQ(server->published().state().lastError, "Could not create the virtual display.");
  const auto state = tablet->lastServerState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->errorDescription, "Could not create the virtual display.");
  loop.advanceBy(1s);
  EXPECT_EQ(server->published().state().activeSource, video::CaptureSource::display(7));
}

// The tablet's screen over the content decides how far a two-finger pan moves; a screen without a
// size leaves everything as it was.
TEST_F(ServerDispatchTest, TheTabletsScreenSetsThePanScale) {
  struct Case {
    base::SizeD screen;
    double panScale;
    std::optional<double> aspect;  // none: left as it was
  };
  const Case cases[] = {
      {{1194, 834}, 2.0, 1194.0 / 834.0},
      {{2388, 1668}, 1.0, 2388.0 / 1668.0},
      {{0, 834}, 1.0, std::nullopt},
      {{1194, 0}, 1.0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
    tablet.reset();
    loop.runUntilIdle();
    server->injector().setPanScale(1.0);
    connect();
    hello();
    protocol::SelectDisplayMessage message;
    message.displayID = kSecondDisplay;  // 2388 x 1668 points
    tablet->selectDisplay(message);
    roundTrip();
    // What every successful start of the stream does.
    server->input().updateContentRect();
    const auto aspectBefore = server->connection().handshake().clientAspect();
    tablet->screenInfo(c.screen);
    roundTrip();
    EXPECT_DOUBLE_EQ(server->injector().panScale(), c.panScale);
    EXPECT_EQ(server->connection().handshake().clientAspect(), c.aspect ? c.aspect : aspectBefore);
  }
}

// Auto-fit as the tablet switches it: on, the streamed window takes the tablet's shape, also
// when that shape changes; off, the window is left alone.
TEST_F(ServerDispatchTest, TheTabletsAutoFitShapesTheStreamedWindow) {
  constexpr std::uint32_t kWindow = 501;
  sim.desktop->addWindow(
      {kWindow, kPaintPid, "Paint", 0, base::RectD{100, 100, 800, 300}, true, "Canvas"});
  sim.windowControl->setFocusedWindow(kPaintPid, kWindow);
  connect({}, base::SizeD{1194, 834});
  hello();
  server->stream().setActiveSource(
      video::CaptureSource::window({kWindow, kPaintPid, "Canvas", "Paint"}));
  const auto aspect = [&] {
    const auto frame = sim.windowControl->frame(kWindow);
    return frame ? frame->width / frame->height : 0.0;
  };

  tablet->fitToScreen(false);
  roundTrip();
  EXPECT_TRUE(sim.windowControl->requests().empty());
  EXPECT_FALSE(server->input().autoFit().enabled());

  tablet->fitToScreen(true);
  roundTrip();
  EXPECT_TRUE(server->input().autoFit().enabled());
  EXPECT_NEAR(aspect(), 1194.0 / 834.0, 0.01);

  tablet->screenInfo({834, 1194});
  roundTrip();
  EXPECT_NEAR(aspect(), 834.0 / 1194.0, 0.01);
  EXPECT_EQ(countOf(protocol::MessageType::fitToScreen), 0u) << "the tablet knows its own choice";
}

TEST_F(ServerDispatchTest, TheTabletLearnsWhatAppliesAfterItsProfileEdits) {
  // A newer profile of the host's own for the application.
  constexpr std::string_view kNewer =
      R"({"schema":1,"appKey":"com.example.paint","name":"Paint","updatedAt":"2025-01-01T00:00:00Z",)"
      R"("groups":[]})";
  profiles.store().upsert(*profile::decode_profile(kNewer));
  connect({"profiles"});
  hello();

  // An older edit changes nothing and is answered with the host's profile.
  sendText(protocol::MessageType::profileUpsert, upsertOf(kPaintProfile));
  roundTrip();
  EXPECT_EQ(profiles.saves, 0);
  auto answers = textsOf(protocol::MessageType::profileChanged);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].find("2025-01-01T00:00:00Z"), std::string::npos) << answers[0];

  // Removing the user's profile of an application with a preset brings the preset back, and a
  // full snapshot with it.
  constexpr std::string_view kAffinity =
      R"({"schema":1,"appKey":"com.canva.affinity","name":"Mine","updatedAt":"2025-01-01T00:00:00Z",)"
      R"("groups":[]})";
  sendText(protocol::MessageType::profileUpsert, upsertOf(kAffinity));
  roundTrip();
  EXPECT_EQ(profiles.saves, 1);
  const auto snapshotsBefore = countOf(protocol::MessageType::profilesSnapshot);
  sendText(protocol::MessageType::profileDelete, R"({"appKey":"com.canva.affinity"})");
  roundTrip();
  EXPECT_EQ(profiles.saves, 2);
  answers = textsOf(protocol::MessageType::profileChanged);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_NE(answers[2].find(R"("preset":"affinity")"), std::string::npos) << answers[2];
  EXPECT_EQ(countOf(protocol::MessageType::profilesSnapshot), snapshotsBefore + 1);
  const auto types = receivedTypes();
  const auto lastChange =
      std::ranges::find(types.rbegin(), types.rend(), protocol::MessageType::profileChanged);
  EXPECT_NE(std::find(lastChange.base(), types.end(), protocol::MessageType::profilesSnapshot),
            types.end())
      << "the snapshot follows the change";
  EXPECT_EQ(profiles.reloads, 3);
}

// A tablet being served gets its stream and a fresh state back half a second after the screen is
// unlocked; every change of the session reaches it as a state of its own.
TEST_F(ServerDispatchTest, AnUnlockResumesTheTabletsStream) {
  connect();
  hello();
  const auto availabilities = [&] {
    std::vector<std::string> seen;
    for (const auto& message : tablet->received()) {
      if (message.type != protocol::MessageType::serverState)
        continue;
      if (auto state = protocol::decodeRecord<protocol::ServerState>(message.payload))
        seen.push_back(state->availability);
    }
    return seen;
  };
  // The states of the session's changes, after those of the stream's start.
  const auto before = availabilities().size();
  const auto since = [&] {
    const auto all = availabilities();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  };
  sim.sessionEvents->fireScreenLocked();
  roundTrip();
  EXPECT_TRUE(server->connection().videoSuspended());
  sim.sessionEvents->fireScreenUnlocked();
  roundTrip();
  EXPECT_FALSE(server->connection().videoSuspended());
  EXPECT_EQ(since(), (std::vector<std::string>{"locked", "ready"}));

  const auto startsBefore = sim.screenCapture->started().size();
  loop.advanceBy(500ms);
  roundTrip();
  EXPECT_EQ(sim.screenCapture->started().size(), startsBefore + 1) << "the stream restarts";
  const auto after = since();
  ASSERT_GT(after.size(), 2u) << "the resumed stream's state";
  EXPECT_TRUE(std::ranges::all_of(after.begin() + 2, after.end(),
                                  [](const std::string& a) { return a == "ready"; }));
}

platform::RunningApp runningApp(std::int32_t pid, std::string appKey, std::string name) {
  platform::RunningApp app;
  app.pid = pid;
  app.appKey = std::move(appKey);
  app.localizedName = std::move(name);
  return app;
}

// Bringing an application forward follows what streams: inside a streamed display it only comes
// forward; while an application streams, the stream moves to the one asked for.
TEST_F(ServerDispatchTest, ActivateAppMovesAnApplicationsStreamButNotADisplays) {
  sim.workspace->launch(runningApp(kPaintPid, "com.example.paint", "Paint 3.1"));
  sim.workspace->launch(runningApp(32, "com.example.sketch", "Sketch"));
  connect();
  hello();
  tablet->activateApp("com.example.paint");
  roundTrip();
  EXPECT_EQ(sim.workspace->activations(), std::vector<std::int32_t>{kPaintPid});
  EXPECT_EQ(server->published().state().activeSource, video::CaptureSource::display(7));

  server->stream().setActiveSource(video::CaptureSource::app(
      {.pid = 32, .bundleID = "com.example.sketch", .name = "Sketch", .displayID = 7}));
  roundTrip();
  tablet->activateApp("com.example.paint");
  roundTrip();
  const auto* app = server->published().state().activeSource.as<video::CaptureSource::App>();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->target.pid, kPaintPid);
  EXPECT_EQ(app->target.bundleID, "com.example.paint");
  EXPECT_EQ(app->target.name, "Paint") << "named as the tablet shows names";

  const auto source = server->published().state().activeSource;
  const auto activations = sim.workspace->activations().size();
  tablet->activateApp("com.example.gone");
  roundTrip();
  EXPECT_EQ(server->published().state().activeSource, source);
  EXPECT_EQ(sim.workspace->activations().size(), activations);
}

// Typing into a streamed application that went to the background brings it forward first, and
// the text follows once it had the time to get there.
TEST_F(ServerDispatchTest, InputForAStreamedApplicationInTheBackgroundBringsItForward) {
  constexpr std::int32_t kOtherPid = 12;
  sim.workspace->launch(runningApp(kPaintPid, "com.example.paint", "Paint"));
  sim.workspace->launch(runningApp(kOtherPid, "com.example.other", "Other"));
  connect();
  hello();
  server->stream().setActiveSource(video::CaptureSource::app(
      {.pid = kPaintPid, .bundleID = "com.example.paint", .name = "Paint", .displayID = 7}));
  roundTrip();
  sim.workspace->activate(kOtherPid);
  loop.runUntilIdle();
  const auto activations = sim.workspace->activations().size();

  sendText(protocol::MessageType::text, wire::encode_text({"ab"}));
  roundTrip();
  ASSERT_EQ(sim.workspace->activations().size(), activations + 1);
  EXPECT_EQ(sim.workspace->activations().back(), kPaintPid);
  EXPECT_TRUE(sim.events->posted().empty()) << "the text waits for the application";
  loop.advanceBy(150ms);
  EXPECT_FALSE(sim.events->posted().empty());
}

// Without a tablet being served an unlock captures nothing: not after the tablet left, and not
// for one whose hello was never accepted.
TEST_F(ServerDispatchTest, AnUnlockStartsNoCaptureWithoutATabletBeingServed) {
  connect();
  hello();
  tablet->close();
  ASSERT_TRUE(loop.runUntil([&] { return server->connection().acceptor().peer() == nullptr; },
                            testing::kRealTimeout));
  connect();
  const auto starts = sim.screenCapture->started().size();
  sim.sessionEvents->fireScreenLocked();
  loop.runUntilIdle();
  sim.sessionEvents->fireScreenUnlocked();
  loop.runUntilIdle();
  loop.advanceBy(1s);
  roundTrip();
  EXPECT_EQ(sim.screenCapture->started().size(), starts);
  EXPECT_EQ(receivedTypes(), std::vector<protocol::MessageType>{protocol::MessageType::pong});
}

// While a window streams it is watched: a resize by hand of more than 8 points restarts the
// stream at the new size and switches auto-fit off, which the tablet is told; 8 points do nothing.
TEST_F(ServerDispatchTest, AWindowResizedByHandRestartsItsStreamAndEndsAutoFit) {
  constexpr std::uint32_t kWindow = 501;
  sim.desktop->addWindow(
      {kWindow, kPaintPid, "Paint", 0, base::RectD{100, 100, 800, 300}, true, "Canvas"});
  connect();
  hello();
  server->stream().setActiveSource(
      video::CaptureSource::window({kWindow, kPaintPid, "Canvas", "Paint"}));
  roundTrip();
  ASSERT_TRUE(server->published().state().isStreaming);
  const auto starts = sim.screenCapture->started().size();

  sim.desktop->moveWindow(kWindow, {100, 100, 808, 300});
  loop.advanceBy(500ms);
  roundTrip();
  EXPECT_EQ(sim.screenCapture->started().size(), starts) << "8 points";
  EXPECT_TRUE(server->input().autoFit().enabled());

  sim.desktop->moveWindow(kWindow, {100, 100, 808, 309});
  loop.advanceBy(500ms);
  roundTrip();
  EXPECT_EQ(sim.screenCapture->started().size(), starts + 1) << "9 points";
  EXPECT_FALSE(server->input().autoFit().enabled());
  EXPECT_EQ(textsOf(protocol::MessageType::fitToScreen),
            std::vector<std::string>{R"({"enabled":false})"});
}

TEST_F(ServerDispatchTest, AMirrorChoiceWithoutADisplayStreamsTheMainOne) {
  connect();
  hello();
  protocol::SelectDisplayMessage message;
  message.displayID = kSecondDisplay;
  tablet->selectDisplay(message);
  roundTrip();
  ASSERT_EQ(server->published().state().activeSource,
            video::CaptureSource::display(kSecondDisplay));
  tablet->selectDisplay(protocol::SelectDisplayMessage{});
  roundTrip();
  EXPECT_EQ(server->published().state().activeSource, video::CaptureSource::display(7));
}

// Only a request for the snapshot is answered, and only to a tablet that takes profiles; the
// setup checklist opens only for a tablet that said it can ask for it; what a host never expects
// from a tablet changes nothing.
TEST_F(ServerDispatchTest, RequestsATabletCannotMakeChangeNothing) {
  struct Case {
    std::vector<std::string> capabilities;
    protocol::MessageType type;
    std::string body;
    std::size_t answers;  // messages of `type` sent back for it
  };
  const Case cases[] = {
      {{"profiles"}, protocol::MessageType::profilesSnapshot, "", 1},
      {{"profiles"}, protocol::MessageType::profilesSnapshot, "{}", 1},
      {{"profiles"},
       protocol::MessageType::profilesSnapshot,
       R"({"schema":1,"revision":9,"profiles":[)" + std::string(kPaintProfile) + "]}",
       0},
      {{}, protocol::MessageType::profilesSnapshot, "{}", 0},
      {{}, protocol::MessageType::openSetup, "{}", 0},
      {{}, protocol::MessageType::goodbye, "", 0},
      {{}, protocol::MessageType::pong, "", 0},
      {{},
       protocol::MessageType::frontApp,
       R"({"bundleID":"com.example.paint","name":"Paint"})",
       0},
      {{}, protocol::MessageType::serverState, "{}", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(protocol::messageTypeName(c.type)) + " " + c.body);
    tablet.reset();
    loop.runUntilIdle();
    connect(c.capabilities);
    hello();
    const auto before = receivedTypes();
    const auto sent = countOf(c.type);
    const auto source = server->published().state().activeSource;
    sendText(c.type, c.body);
    roundTrip();
    // The round trip's own pong aside.
    EXPECT_EQ(countOf(c.type),
              sent + c.answers + (c.type == protocol::MessageType::pong ? 1u : 0u));
    EXPECT_EQ(receivedTypes().size(), before.size() + c.answers + 1) << "and the pong";
    EXPECT_EQ(server->published().state().activeSource, source);
    EXPECT_EQ(setupsOpened, 0);
    EXPECT_TRUE(profiles.store().user_profiles().empty());
  }
}

// A tablet that asks for the source list far faster than the main thread answers, and then goes:
// the link reads no further ahead than its errands allow, and nothing it asked for runs once it
// has gone.
TEST_F(ServerDispatchTest, ARequestFloodEndsWithItsLink) {
  connect();
  hello();
  roundTrip();
  const int queriesBefore = sim.screenCapture->contentQueries();
  for (int i = 0; i < 20'000; ++i)
    tablet->requestSources();
  // The tablet's writes and the network queue alone, as if the main thread were busy elsewhere.
  const auto runNetworkOnly = [&] { testing::runNetworkOnly(tabletIO, queues["qelhost.network"]); };
  runNetworkOnly();
  EXPECT_EQ(sim.screenCapture->contentQueries(), queriesBefore);

  // The tablet resets its link; the network queue sees it before the main thread gets round to
  // what the link asked for.
  tablet->closeAbruptly();
  runNetworkOnly();
  ASSERT_TRUE(loop.runUntil([&] { return server->connection().acceptor().peer() == nullptr; },
                            kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(sim.screenCapture->contentQueries(), queriesBefore);
}

}  // namespace
}  // namespace qel::host::server
