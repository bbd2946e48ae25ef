// The front application in a session over the simulated workspace: what the tablet is told of
// a source's application and which profile input uses, and the front process as the input path
// sees it.
#include <gtest/gtest.h>

#include <algorithm>

#include "DispatchFixture.hpp"
#include "PenStrokes.hpp"

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kSketchPID = 10, kPaintPID = 11, kTermPID = 12;
constexpr std::uint32_t kSketchWindow = 0x5001;

class FrontAppSessionTest : public server::DispatchFixture {
 protected:
  FrontAppSessionTest() {
    sim.workspace->launch({kSketchPID, "org.example.Sketch", "Sketch"});
    sim.workspace->launch({kPaintPID, "org.example.Paint", "Paint"});
    sim.workspace->launch({kTermPID, std::nullopt, "xterm"});
    platform::WindowInfo window;
    window.windowId = kSketchWindow;
    window.ownerPid = kSketchPID;
    window.ownerName = "Sketch";
    window.layer = 0;
    window.bounds = base::RectD{100, 100, 400, 300};
    window.onScreen = true;
    window.title = "Drawing";
    sim.desktop->addWindow(window);
    sim.workspace->activate(kSketchPID);
    loop.runUntilIdle();
  }

  // The pen touches the middle of the picture and lifts; the server has handled it.
  void touch() {
    const std::vector<tablet::PenPoint> point{{0.5, 0.5}};
    tablet->pencil(tablet::penStroke(point, 0.5f, 1.0, 1.0 / 120));
    roundTrip();
  }

  std::size_t activations() const { return sim.workspace->activations().size(); }
  std::size_t proximityEvents() const {
    return static_cast<std::size_t>(std::ranges::count(sim.events->events(),
                                                       platform::EventType::TabletProximity,
                                                       &platform::SyntheticEvent::type));
  }
};

TEST_F(FrontAppSessionTest, APenWaitsForTheStreamedApplicationOnlyWhileAnotherIsInFront) {
  connect();
  hello();
  server->stream().setActiveSource(video::CaptureSource::window({.windowID = kSketchWindow,
                                                                 .ownerPID = kSketchPID,
                                                                 .title = "Drawing",
                                                                 .appName = "Sketch"}));
  loop.runUntilIdle();
  const auto before = activations();
  touch();
  EXPECT_EQ(activations(), before);  // in front already

  sim.workspace->activate(kPaintPID);
  loop.runUntilIdle();
  loop.advanceBy(1s);  // past the spacing of activations
  const auto paintInFront = activations();
  touch();
  ASSERT_EQ(activations(), paintInFront + 1);
  EXPECT_EQ(sim.workspace->activations().back(), kSketchPID);
}

TEST_F(FrontAppSessionTest, AnotherFrontApplicationHearsOfAPenInRangeAgain) {
  connect();
  hello();
  pencil::PencilSample hover;
  hover.x = 0.5f;
  hover.y = 0.5f;
  const std::vector<pencil::PencilSample> samples{hover};
  tablet->pencil(samples);
  roundTrip();
  const auto inRange = proximityEvents();
  ASSERT_GT(inRange, 0u);
  sim.workspace->activate(kPaintPID);
  loop.runUntilIdle();
  EXPECT_EQ(proximityEvents(), inRange + 1);
}

TEST_F(FrontAppSessionTest, ASourcesApplicationIsNamedAndItsProfileUsed) {
  profile::Profile sketch;
  sketch.app_key = "org.example.Sketch";
  sketch.name = "Sketch profile";
  sketch.updated_at = "2026-01-01T00:00:00Z";
  profiles.store().upsert(sketch);
  connect();
  hello();
  struct Case {
    std::int32_t pid;
    std::string fallbackName;
    std::string sent;  // bundle id, name, app key; "-" for nothing sent
    std::string inputAppKey;
  };
  const std::vector<Case> cases = {
      {kSketchPID, "Sketch app", "org.example.Sketch Sketch org.example.Sketch",
       "org.example.Sketch"},
      // No app key: the fallback name stands for it, and input uses every other app's profile.
      {kTermPID, "XTerm", "XTerm Xterm XTerm", "*"},
      // Not running: nothing is sent and the profile stays.
      {99, "Gone", "-", "*"},
  };
  for (const auto& c : cases) {
    const auto before = textsOf(protocol::MessageType::frontApp).size();
    server->frontApp().sendFrontApp(c.pid, c.fallbackName);
    roundTrip();
    const auto texts = textsOf(protocol::MessageType::frontApp);
    std::string sent = "-";
    if (texts.size() > before) {
      const auto message = wire::decode_front_app(texts.back());
      ASSERT_TRUE(message);
      sent = message->bundle_id + " " + message->name + " " + message->app_key.value_or("(none)");
    }
    EXPECT_EQ(sent, c.sent) << c.pid;
    EXPECT_EQ(server->injector().appKey(), c.inputAppKey) << c.pid;
    EXPECT_EQ(server->injector().profile(), profiles.store().resolve(c.inputAppKey)) << c.pid;
  }
}

}  // namespace
}  // namespace qel::host::server
