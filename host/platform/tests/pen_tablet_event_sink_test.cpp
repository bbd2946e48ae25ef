// Which way each event takes when the pen has a tablet device: pen events to the device, the rest
// to the desktop's own sink, and a wait for the way just used wherever the events change ways.
#include "platform/linux/input/PenTabletEventSink.hpp"

#include <gtest/gtest.h>

#include "doubles/input/RecordingDeviceFile.hpp"

namespace qel::host::platform {
namespace {

// The desktop's sink, writing what reaches it into the journal the device writes into too.
class JournalSink final : public EventSink {
 public:
  explicit JournalSink(std::vector<std::string>& journal) : m_journal(journal) {}
  void post(const SyntheticEvent& event) override {
    m_journal.push_back("desktop " + std::to_string(static_cast<int>(event.type)));
  }
  void setCursorHidden(bool hidden) override {
    m_journal.push_back(hidden ? "desktop hide" : "desktop show");
  }
  std::optional<base::PointD> cursorLocation() override { return base::PointD{7, 8}; }
  void warpCursor(base::PointD) override { m_journal.push_back("desktop warp"); }
  std::pair<double, double> keyRepeatDelayInterval() override { return {0.4, 0.03}; }

 private:
  std::vector<std::string>& m_journal;
};

SyntheticEvent penPoint(EventType type, base::PointD location, double pressure = 0) {
  SyntheticEvent event;
  event.type = type;
  event.location = location;
  event.ints.set(field::kSubtype, kSubtypeTabletPoint);
  event.doubles.set(field::kTabletPointPressure, pressure);
  return event;
}

SyntheticEvent proximity(bool entering, base::PointD location) {
  SyntheticEvent event;
  event.type = EventType::TabletProximity;
  event.location = location;
  event.ints.set(field::kProximityPointerType, 1);
  event.ints.set(field::kProximityEnterProximity, entering ? 1 : 0);
  return event;
}

SyntheticEvent plain(EventType type) {
  SyntheticEvent event;
  event.type = type;
  return event;
}

class PenTabletEventSinkTest : public ::testing::Test {
 protected:
  PenTabletEventSinkTest() {
    auto device = std::make_unique<doubles::RecordingDeviceFile>();
    device->onWrite = [this](const std::vector<std::string>& reports) {
      for (const auto& report : reports)
        journal.push_back("device " + report);
    };
    sink = std::make_unique<linux_input::PenTabletEventSink>(
        std::make_unique<JournalSink>(journal), std::move(device),
        linux_input::PenTabletGeometry{640, 480},
        linux_input::PenTabletEventSink::Hooks{
            .awaitDesktop = [this] { journal.push_back("await desktop"); },
            .awaitDevice = [this](base::MonoTime) { journal.push_back("await device"); },
            .screenSize = [this] { return screen; }});
  }
  std::vector<std::string> take() { return std::exchange(journal, {}); }

  std::vector<std::string> journal;
  base::SizeD screen{640, 480};
  std::unique_ptr<linux_input::PenTabletEventSink> sink;
};

TEST_F(PenTabletEventSinkTest, PenEventsGoToTheDeviceAndEverythingElseToTheDesktop) {
  using J = std::vector<std::string>;
  // The mouse event of a proximity announcement says nothing the device does not.
  SyntheticEvent proximityMouse = plain(EventType::MouseMoved);
  proximityMouse.ints.set(field::kSubtype, kSubtypeTabletProximity);
  sink->post(proximityMouse);
  EXPECT_EQ(take(), J{});
  sink->post(proximity(true, {10, 20}));
  sink->post(penPoint(EventType::LeftDown, {10, 20}, 0.5));
  EXPECT_EQ(take(), (J{"device BTN_TOOL_PEN 1, ABS_X 160, ABS_Y 320",
                       "device ABS_PRESSURE 34734, BTN_TOUCH 1"}));
  // A plain click (a click gesture), a scroll and keys: the desktop's, as are the cursor's calls.
  for (const auto type : {EventType::LeftDown, EventType::LeftUp, EventType::ScrollWheel,
                          EventType::KeyDown, EventType::Gesture})
    sink->post(plain(type));
  sink->setCursorHidden(true);
  sink->warpCursor({1, 2});
  EXPECT_EQ(take(), (J{"await device", "desktop 1", "desktop 2", "desktop 22", "desktop 10",
                       "desktop 29", "desktop hide", "desktop warp"}));
  EXPECT_EQ(sink->cursorLocation(), (base::PointD{7, 8}));
  EXPECT_EQ(sink->keyRepeatDelayInterval(), (std::pair{0.4, 0.03}));
}

TEST_F(PenTabletEventSinkTest, ChangingWaysWaitsForTheWayJustUsed) {
  using J = std::vector<std::string>;
  sink->post(plain(EventType::KeyDown));  // a modifier held for the stroke
  sink->post(proximity(true, {10, 20}));
  sink->post(penPoint(EventType::LeftDown, {10, 20}, 1));
  sink->post(penPoint(EventType::LeftUp, {10, 20}));
  sink->post(plain(EventType::KeyDown));  // the undo after a cancelled stroke
  sink->post(plain(EventType::KeyUp));
  EXPECT_EQ(take(),
            (J{"desktop 10", "await desktop", "device BTN_TOOL_PEN 1, ABS_X 160, ABS_Y 320",
               "device ABS_PRESSURE 65535, BTN_TOUCH 1", "device ABS_PRESSURE 0, BTN_TOUCH 0",
               "await device", "desktop 10", "desktop 11"}));
  // A pen event that changes nothing writes nothing, and so is no change of ways.
  sink->post(penPoint(EventType::MouseMoved, {10, 20}));
  sink->post(plain(EventType::KeyDown));
  EXPECT_EQ(take(), (J{"desktop 10"}));
}

TEST_F(PenTabletEventSinkTest, APointOffTheScreenStaysOnItsEdge) {
  // The device's range is the screen: a point beyond it would be a point the range cannot hold.
  sink->post(penPoint(EventType::MouseMoved, {-5, 10000}));
  sink->post(penPoint(EventType::MouseMoved, {700, -0.01}));
  EXPECT_EQ(take(), (std::vector<std::string>{"device BTN_TOOL_PEN 1, ABS_Y 7679",
                                              "device ABS_X 10239, ABS_Y 0"}));
}

TEST_F(PenTabletEventSinkTest, AScreenThatGrewKeepsThePointsWhereTheyBelong) {
  // A display joined on the right: the server spreads the device's 640 pixels' range over 1280.
  screen = {1280, 480};
  sink->post(penPoint(EventType::MouseMoved, {640, 240}));
  sink->post(penPoint(EventType::MouseMoved, {1279, 240}));
  // And it went again.
  screen = {640, 480};
  sink->post(penPoint(EventType::MouseMoved, {320, 240}));
  EXPECT_EQ(take(), (std::vector<std::string>{"device BTN_TOOL_PEN 1, ABS_X 5120, ABS_Y 3840",
                                              "device ABS_X 10232", "device ABS_X 5120"}));
}

TEST_F(PenTabletEventSinkTest, ThePenIsLiftedAndLeavesBeforeTheDeviceGoes) {
  sink->post(proximity(true, {10, 20}));
  sink->post(penPoint(EventType::RightDown, {10, 20}));
  take();
  sink.reset();
  EXPECT_EQ(take(), (std::vector<std::string>{"device BTN_STYLUS2 0, BTN_TOOL_PEN 0"}));
}

}  // namespace
}  // namespace qel::host::platform
