// The system's front process as the input path sees it: a pen touching down waits for the
// streamed application only while another application is in front.
#include <gtest/gtest.h>

#include "DispatchFixture.hpp"
#include "PenStrokes.hpp"

namespace qel::host {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kSketchPID = 10, kPaintPID = 11;
constexpr std::uint32_t kSketchWindow = 0x5001;

class FrontProcessTest : public testing::DispatchFixture {
 protected:
  FrontProcessTest() {
    sim.workspace->launch({kSketchPID, "org.example.Sketch", "Sketch"});
    sim.workspace->launch({kPaintPID, "org.example.Paint", "Paint"});
    platform::WindowInfo window;
    window.windowId = kSketchWindow;
    window.ownerPid = kSketchPID;
    window.ownerName = "Sketch";
    window.layer = 0;
    window.bounds = platform::RectD{100, 100, 400, 300};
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
};

TEST_F(FrontProcessTest, APenWaitsForTheStreamedApplicationOnlyWhileAnotherIsInFront) {
  connect();
  hello();
  server->setActiveSource(video::CaptureSource::window({.windowID = kSketchWindow,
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

}  // namespace
}  // namespace qel::host
