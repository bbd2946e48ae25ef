// The way in for the tablet's messages on the network queue: input decoded there and handed to
// the injector in arrival order, only from a tablet that has been let in; the streamed
// application brought forward first, with the fixed waits and the spacing between activations,
// all on the fake clock with the recording sink as the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/SimLinkTypes.hpp"
#include "doubles/platform/SimWindowControl.hpp"
#include "input/InputInjector.hpp"
#include "link/PeerConnection.hpp"
#include "server/ActivationGate.hpp"
#include "server/ActiveLinkFastPath.hpp"
#include "server/ContentRectShare.hpp"
#include "tests/support/input/InjectionWorld.hpp"

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;
using platform::EventType;
using testing::describeKeys;

constexpr std::int32_t kSourcePid = 77;
constexpr std::int32_t kOtherPid = 12;

base::Bytes bytesOf(std::string_view text) {
  return protocol::Bytes(text.begin(), text.end());
}

base::Bytes keyPacket(bool down, std::uint16_t usage = 4) {
  const auto encoded = wire::encode_key_packet(wire::KeyPacket{down, usage, 0});
  return protocol::Bytes(encoded->begin(), encoded->end());
}

base::Bytes pencilPacket(std::initializer_list<pencil::PencilPhase> phases) {
  std::vector<pencil::PencilSample> samples;
  for (const auto phase : phases) {
    pencil::PencilSample sample;
    sample.phase = phase;
    sample.x = 0.5F;
    sample.y = 0.5F;
    sample.force = 0.5F;
    sample.altitude = 1.5F;
    samples.push_back(sample);
  }
  return *pencil::encode_pencil_packet(samples, true);
}

base::Bytes clickGesture() {
  return bytesOf(R"({"kind":"click","phase":"tap","x":0.5,"y":0.5,"button":"left"})");
}

base::Bytes shortcut(std::uint16_t usage, int modifiers) {
  return bytesOf(R"({"combo":{"hidUsage":)" + std::to_string(usage) + R"(,"modifiers":)" +
                 std::to_string(modifiers) + R"(},"tap":true})");
}

struct FastPathWorld : testing::InjectionWorld {
  FastPathWorld() {
    // The active link, on whose behalf the main thread's part of a message runs.
    client.connect(listener.local_endpoint());
    link = link::PeerConnection::make(listener.accept(), network, linkTypes, logs);
    route.update([this](link::OutputRoute& value) { value.peer = link; });
    share.setContentRect({0, 0, 1000, 800});
    gate->hooks.activateApp = [this](std::int32_t pid) {
      activations.push_back({pid, loop.clock().now()});
      return appRunning;
    };
    setAccepted(true);
    path->hooks.handleMessage = [this](protocol::MessageType type, const base::Bytes& payload) {
      mainLog.push_back("message " + std::string(messageTypeName(type)) + " " +
                        std::to_string(payload.size()));
    };
    path->hooks.kickKeyframe = [this] { mainLog.push_back("kick"); };
    path->hooks.forceKeyframe = [this] { networkLog.push_back("force"); };
    path->hooks.ackLTR = [this](std::uint32_t token) {
      networkLog.push_back("ack " + std::to_string(token));
    };
  }

  // The streamed application's window is a source, and another application is in front.
  void streamWindowInBackground() {
    share.setSourceWindow(kSourcePid, {5, "Canvas"});
    share.setFrontmostPID(kOtherPid);
  }

  void setAccepted(bool accepted) {
    route.update([accepted](link::OutputRoute& value) { value.handshakeDone = accepted; });
  }

  void arrive(protocol::MessageType type, const base::Bytes& payload) {
    network.post([this, type, payload] { path->handleIncoming(type, payload); });
    loop.runUntilIdle();
  }

  double secondsSinceStart(base::MonoTime time) const {
    return std::chrono::duration<double>(time - start).count();
  }
  std::vector<double> postTimes() const {
    std::vector<double> times;
    for (const auto& posted : sink.posted())
      times.push_back(secondsSinceStart(posted.time));
    return times;
  }

  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& network = loop.makeQueue("qelhost.network");
  asio::ip::tcp::acceptor listener{network.io(), {asio::ip::address_v4::loopback(), 0}};
  asio::ip::tcp::socket client{network.io()};
  doubles::SimLinkTypes linkTypes;
  std::shared_ptr<link::PeerConnection> link;
  input::InputInjector injector{layout, inject, sink};
  ContentRectShare share;
  link::SharedOutputRoute route;
  doubles::SimDesktop desktop;
  doubles::SimWindowControl windows{desktop};
  std::shared_ptr<ActivationGate> gate = ActivationGate::make(main, share, windows);
  std::shared_ptr<ActiveLinkFastPath> path =
      ActiveLinkFastPath::make({main, injector, share, route, *gate, logs});

  bool appRunning = true;
  struct Activation {
    std::int32_t pid;
    base::MonoTime time;
  };
  std::vector<Activation> activations;
  std::vector<std::string> mainLog;
  std::vector<std::string> networkLog;
  base::MonoTime start = loop.clock().now();
};

TEST(ActiveLinkFastPathTest, InputCountsOnlyWhileTheActiveLinksHelloIsAccepted) {
  FastPathWorld world;
  world.streamWindowInBackground();
  world.setAccepted(false);
  const std::pair<protocol::MessageType, base::Bytes> inputs[] = {
      {protocol::MessageType::key, keyPacket(true)},
      {protocol::MessageType::text, bytesOf(R"({"text":"a"})")},
      {protocol::MessageType::pencil, pencilPacket({pencil::PencilPhase::Down})},
      {protocol::MessageType::gesture, clickGesture()},
      {protocol::MessageType::shortcut, shortcut(4, 8)},
      {protocol::MessageType::keyShortcut, bytesOf(R"({"key":{"char":"a"}})")},
  };
  for (const auto& [type, payload] : inputs)
    world.arrive(type, payload);
  world.loop.advanceBy(1s);
  EXPECT_TRUE(world.sink.posted().empty()) << "nothing before the hello is accepted";
  EXPECT_TRUE(world.activations.empty()) << "nor is anything brought forward for it";

  world.setAccepted(true);
  world.arrive(protocol::MessageType::key, keyPacket(true));
  world.loop.advanceBy(1s);
  EXPECT_EQ(world.sink.posted().size(), 1U);

  // The session ended, or another tablet's link became the active candidate: not yet accepted.
  world.setAccepted(false);
  world.arrive(protocol::MessageType::key, keyPacket(false));
  world.loop.advanceBy(1s);
  EXPECT_EQ(world.sink.posted().size(), 1U);
}

TEST(ActiveLinkFastPathTest, InputThatMayReachTheApplicationWaitsWhileItIsBroughtForward) {
  struct Case {
    const char* what;
    protocol::MessageType type;
    base::Bytes payload;
    double wait;
  };
  const Case cases[] = {
      {"pen down", protocol::MessageType::pencil,
       pencilPacket({pencil::PencilPhase::Hover, pencil::PencilPhase::Down}), 0.2},
      {"key down", protocol::MessageType::key, keyPacket(true), 0.15},
      {"gesture", protocol::MessageType::gesture, clickGesture(), 0.15},
      {"shortcut", protocol::MessageType::shortcut, shortcut(4, 8), 0.15},
      {"text", protocol::MessageType::text, bytesOf(R"({"text":"a"})"), 0.15},
      {"key shortcut tap", protocol::MessageType::keyShortcut, bytesOf(R"({"key":{"char":"a"}})"),
       0.15},
      {"hover only", protocol::MessageType::pencil,
       pencilPacket({pencil::PencilPhase::Hover, pencil::PencilPhase::Moved}), 0},
      {"key up", protocol::MessageType::key, keyPacket(false), 0},
      {"key shortcut up", protocol::MessageType::keyShortcut,
       bytesOf(R"({"key":{"char":"a"},"phase":"up"})"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FastPathWorld world;
    world.streamWindowInBackground();
    world.arrive(c.type, c.payload);
    EXPECT_EQ(world.activations.size(), c.wait > 0 ? 1U : 0U);
    if (c.wait > 0) {
      EXPECT_EQ(world.activations[0].pid, kSourcePid);
    }
    world.loop.advanceBy(1s);
    ASSERT_FALSE(world.sink.posted().empty());
    EXPECT_NEAR(world.postTimes().front(), c.wait, 1e-9);
  }
}

TEST(ActiveLinkFastPathTest, NothingWaitsWhileTheApplicationIsInFrontOrNoApplicationIsStreamed) {
  FastPathWorld inFront;
  inFront.share.setSourceWindow(kSourcePid, {5, "Canvas"});
  inFront.share.setFrontmostPID(kSourcePid);
  FastPathWorld display;
  display.share.setFrontmostPID(kOtherPid);
  for (auto* world : {&inFront, &display}) {
    world->arrive(protocol::MessageType::key, keyPacket(true));
    world->loop.runUntilIdle();
    EXPECT_TRUE(world->activations.empty());
    ASSERT_EQ(world->sink.posted().size(), 1U);
    EXPECT_EQ(world->postTimes().front(), 0);
  }
}

TEST(ActiveLinkFastPathTest, TheApplicationIsBroughtForwardAtMostOnceIn800Milliseconds) {
  FastPathWorld world;
  world.streamWindowInBackground();
  // Gestures at 0, 0.5, 0.8 (exactly the spacing after the first) and 0.81 s; the application
  // stays behind, so each of them waits.
  for (const auto at : {0ms, 500ms, 300ms, 10ms}) {
    world.loop.advanceBy(at);
    world.arrive(protocol::MessageType::gesture, clickGesture());
  }
  world.loop.advanceBy(1s);
  ASSERT_EQ(world.activations.size(), 2U);
  EXPECT_EQ(world.secondsSinceStart(world.activations[0].time), 0);
  EXPECT_NEAR(world.secondsSinceStart(world.activations[1].time), 0.81, 1e-9);
  EXPECT_EQ(world.gate->lastActivationRequest(), world.activations[1].time);

  // Each click is a down and an up; every one of them waited its 0.15 s.
  const auto times = world.postTimes();
  ASSERT_EQ(times.size(), 8U);
  const double expected[] = {0.15, 0.65, 0.95, 0.96};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(times[2 * i], expected[i], 1e-9) << "click " << i;
}

TEST(ActiveLinkFastPathTest, AKeyUpRightAfterAWaitingPenDownIsPostedAfterThePenSamples) {
  FastPathWorld world;
  world.streamWindowInBackground();
  world.arrive(protocol::MessageType::pencil, pencilPacket({pencil::PencilPhase::Down}));
  world.arrive(protocol::MessageType::key, keyPacket(false));
  world.loop.advanceBy(100ms);
  EXPECT_TRUE(world.sink.posted().empty()) << "the key-up waits behind the pen";
  world.loop.advanceBy(1s);
  const auto posted = world.sink.posted();
  ASSERT_GE(posted.size(), 2U);
  EXPECT_EQ(posted.back().event.type, EventType::KeyUp);
  for (std::size_t i = 0; i + 1 < posted.size(); ++i)
    EXPECT_NE(posted[i].event.type, EventType::KeyUp) << "pen events come first";
  // The pen's wait, then the pause that lets the proximity settle before the press.
  EXPECT_NEAR(world.secondsSinceStart(posted.back().time),
              0.2 + input::InputInjector::kSettleSeconds, 1e-9);
}

TEST(ActiveLinkFastPathTest, ActivationRaisesTheStreamedWindowByItsTitle) {
  FastPathWorld world;
  for (const std::uint32_t id : {3U, 5U, 6U})
    world.desktop.addWindow({id, kSourcePid, "Sketch", 0, base::RectD{0, 0, 100, 100}, true,
                             id == 5 ? "Canvas" : "Palette"});
  // In front, but its window is on another workspace.
  world.share.setSourceWindow(kSourcePid, {5, "Canvas"});
  world.share.setFrontmostPID(kSourcePid);
  world.share.setSourceWindowOnActiveSpace(false);
  world.arrive(protocol::MessageType::key, keyPacket(true));
  ASSERT_EQ(world.activations.size(), 1U);
  using Request = doubles::SimWindowControl::Request;
  EXPECT_EQ(world.windows.requests(),
            (std::vector<Request>{{Request::Kind::Raise, 5, base::RectD{}}}));

  // Several windows and no title to tell them apart by: none is raised.
  world.windows.clearRequests();
  world.loop.advanceBy(1s);
  world.share.setSourceWindow(kSourcePid, {5, ""});
  world.share.setSourceWindowOnActiveSpace(false);
  world.arrive(protocol::MessageType::key, keyPacket(true));
  EXPECT_EQ(world.activations.size(), 2U);
  EXPECT_TRUE(world.windows.requests().empty());

  // The owner no longer runs: nothing is raised, the input still waits.
  world.loop.advanceBy(1s);
  world.appRunning = false;
  world.share.setSourceWindow(kSourcePid, {5, "Canvas"});
  world.share.setSourceWindowOnActiveSpace(false);
  world.sink.clear();
  const auto sent = world.loop.clock().now();
  world.arrive(protocol::MessageType::key, keyPacket(true));
  world.loop.advanceBy(1s);
  EXPECT_TRUE(world.windows.requests().empty());
  ASSERT_EQ(world.sink.posted().size(), 1U);
  EXPECT_EQ(world.sink.posted()[0].time - sent, 150ms);
}

TEST(ActiveLinkFastPathTest, AShortcutIsOneCompletePressWithTheModifiersFlags) {
  FastPathWorld world;
  // Command and shift with A (usage 4, key code 0).
  world.arrive(protocol::MessageType::shortcut, shortcut(4, 9));
  world.loop.runUntilIdle();
  EXPECT_EQ(describeKeys(world.sink.events()),
            (std::vector<std::string>{"down 55 100000", "down 56 120000", "down 0 120000",
                                      "up 0 120000", "up 56 100000", "up 55 0"}));
  for (const auto& event : world.sink.events())
    EXPECT_EQ(event.source, platform::SourceState::Private);

  // A usage without a key code posts nothing, not even the modifiers.
  world.sink.clear();
  world.arrive(protocol::MessageType::shortcut, shortcut(0xFFF, 9));
  world.loop.runUntilIdle();
  EXPECT_TRUE(world.sink.events().empty());
}

TEST(ActiveLinkFastPathTest, AMessageThatDoesNotDecodeIsDroppedWithoutWaiting) {
  FastPathWorld world;
  world.streamWindowInBackground();
  world.arrive(protocol::MessageType::key, base::Bytes{1});
  world.arrive(protocol::MessageType::shortcut, bytesOf("{"));
  world.loop.advanceBy(1s);
  EXPECT_TRUE(world.sink.posted().empty());
  EXPECT_TRUE(world.activations.empty());
  const auto records = world.logs.records();
  EXPECT_EQ(std::ranges::count_if(records,
                                  [](const runtime::LogRecord& record) {
                                    return record.category == "wire" &&
                                           record.level == runtime::LogLevel::Error;
                                  }),
            2);
}

TEST(ActiveLinkFastPathTest, VideoFeedbackAndOtherMessagesGoWhereTheyBelongInArrivalOrder) {
  FastPathWorld world;
  world.setAccepted(false);  // none of these needs an accepted hello
  world.network.post([&] {
    auto& path = *world.path;
    path.handleIncoming(protocol::MessageType::requestKeyframe, {});
    path.handleIncoming(protocol::MessageType::screenInfo, bytesOf("{}"));
    path.handleIncoming(protocol::MessageType::nack, base::Bytes{1, 0, 0, 0, 3, 7, 0, 9, 1});
    path.handleIncoming(protocol::MessageType::nack, protocol::Bytes{1, 0, 0, 0});
    path.handleIncoming(protocol::MessageType::nack, protocol::Bytes{2, 0, 0, 0, 0});
    path.handleIncoming(protocol::MessageType::ltrAck, protocol::Bytes{0x10, 0, 0, 0, 0xAA, 0xBB});
    path.handleIncoming(protocol::MessageType::ltrAck, protocol::Bytes{1, 2, 3});
    path.handleIncoming(protocol::MessageType::requestTCPVideo, {});
    path.handleIncoming(protocol::MessageType::requestWake, {});
    path.handleIncoming(protocol::MessageType::clientSettings, bytesOf("{}"));
    EXPECT_EQ(world.networkLog, (std::vector<std::string>{"force", "ack 16"}));
    EXPECT_TRUE(world.mainLog.empty()) << "the main thread's part waits for the main thread";
  });
  world.loop.runUntilIdle();
  // Video feedback that moves things on this computer is the main thread's, behind its gate.
  EXPECT_EQ(world.mainLog, (std::vector<std::string>{
                               "kick", "message screenInfo 2", "message nack 9", "message nack 4",
                               "message nack 5", "message requestTCPVideo 0",
                               "message requestWake 0", "message clientSettings 2"}));
}

TEST(ActiveLinkFastPathTest, WhatTheHostOnlySendsIsDroppedOnArrival) {
  FastPathWorld world;
  for (const auto type : {protocol::MessageType::serverState, protocol::MessageType::pong,
                          protocol::MessageType::videoFrame, protocol::MessageType::goodbye})
    world.arrive(type, base::Bytes{1});
  EXPECT_TRUE(world.mainLog.empty());
  EXPECT_TRUE(world.networkLog.empty());
}

// How far a two-finger pan through the fast path drags, under the pan scale the server handed
// to the injector before it.
double panDistance(double panScale) {
  FastPathWorld world;
  world.injector.setProfile(testing::middleDragProfile(), "org.kde.krita");
  world.injector.ordered().enqueue(0, [&] { world.injector.setPanScale(panScale); });
  auto pan = testing::panBegan(0, 0.5, 0.5);
  world.arrive(protocol::MessageType::gesture, bytesOf(wire::encode_gesture(pan)));
  pan.phase = wire::GesturePhase::Changed;
  pan.dx = 30;
  world.arrive(protocol::MessageType::gesture, bytesOf(wire::encode_gesture(pan)));
  world.loop.runUntilIdle();
  std::optional<base::PointD> down, dragged;
  for (const auto& event : world.sink.events()) {
    if (event.type == EventType::OtherDown)
      down = event.location;
    if (event.type == EventType::OtherDragged)
      dragged = event.location;
  }
  if (!down || !dragged)
    return -1;
  return std::hypot(dragged->x - down->x, dragged->y - down->y);
}

TEST(ActiveLinkFastPathTest, APanMovesByThePanScale) {
  const double one = panDistance(1);
  ASSERT_GT(one, 0);
  EXPECT_DOUBLE_EQ(panDistance(2), 2 * one);
}

TEST(ActiveLinkFastPathTest, WakingTheDisplaysNudgesThePointerUnlessTheScreenIsLocked) {
  FastPathWorld world;
  world.sink.setCursorLocation(base::PointD{40, 30});
  world.path->wakeDisplays(true);
  world.loop.runUntilIdle();
  EXPECT_TRUE(world.sink.cursorCalls().empty());

  world.path->wakeDisplays(false);
  world.loop.runUntilIdle();
  using Call = doubles::RecordingEventSink::CursorCall;
  EXPECT_EQ(world.sink.cursorCalls(), (std::vector<Call>{{{}, Call::Kind::Warp, {41, 30}},
                                                         {{}, Call::Kind::Warp, {40, 30}}}));
}

TEST(ActiveLinkFastPathTest, WorkHandedOutDoesNothingOnceTheFastPathIsGone) {
  FastPathWorld world;
  world.streamWindowInBackground();
  world.arrive(protocol::MessageType::key, keyPacket(true));
  world.path.reset();
  world.loop.advanceBy(1s);
  EXPECT_TRUE(world.sink.posted().empty());
}

}  // namespace
}  // namespace qel::host::server
