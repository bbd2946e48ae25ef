// The injector's pen events on a pen tablet device: for the same input, each event the recording
// sink keeps beside the reports the device is written, as a tablet driver sends them (the tool
// and its proximity first, a sync report after each sample), and the rest on the desktop's way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "doubles/input/RecordingDeviceFile.hpp"
#include "input/InputInjector.hpp"
#include "platform/linux/input/PenTabletEventSink.hpp"
#include "tests/support/input/InjectionWorld.hpp"

namespace qel::host::input {
namespace {

using namespace std::chrono_literals;
using platform::EventType;
using platform::SyntheticEvent;
namespace field = platform::field;
using pencil::PencilPhase;
using pencil::PencilSample;
using pencil::PointerKind;
using pencil::StrokeButton;

// Normalised sample positions scale into this rectangle, so x 0.5 becomes 500 and y 0.5 becomes
// 400; the tablet geometry below uses the same 1000 by 800.
constexpr base::RectD kRect{0, 0, 1000, 800};
// Altitude of a pen held perpendicular to the screen, the default for samples that set no tilt; it
// records as tilt 0.00,0.00.
constexpr float kUpright = static_cast<float>(std::numbers::pi / 2);

// One test sample, defaulting to a pen hovering mid-screen with no pressure, so scenario rows only
// spell out what differs.
struct Pen {
  PencilPhase phase;
  float x = 0.5f, y = 0.5f, force = 0;
  PointerKind kind = PointerKind::Pen;
  StrokeButton button = StrokeButton::Left;
  float altitude = kUpright, azimuth = 0;
};

// Copies each field of Pen; any other PencilSample field keeps its default.
PencilSample sample(const Pen& pen) {
  PencilSample s;
  s.phase = pen.phase;
  s.kind = pen.kind;
  s.button = pen.button;
  s.x = pen.x;
  s.y = pen.y;
  s.force = pen.force;
  s.altitude = pen.altitude;
  s.azimuth = pen.azimuth;
  return s;
}

// Rounds to two decimals before formatting, and adding 0.0 turns a negative zero into a positive
// one, so a tilt of -0.001 prints as 0.00 rather than -0.00.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::round(value * 100) / 100 + 0.0);
  return text;
}

// Whole pixels by lround, so 599.6 prints as 600.
std::string at(const SyntheticEvent& event) {
  return " at " + std::to_string(std::lround(event.location.x)) + "," +
         std::to_string(std::lround(event.location.y));
}

// An event as the recording sink keeps it, in short.
std::string describe(const SyntheticEvent& event) {
  // Proximity events print their direction, the tool read from the pointer type field, and the
  // position.
  if (event.type == EventType::TabletProximity) {
    return std::string(event.ints.get(field::kProximityEnterProximity) == 1 ? "proximity in "
                                                                            : "proximity out ") +
           (event.ints.get(field::kProximityPointerType) == 3 ? "eraser" : "pen") + at(event);
  }
  // The subtype separates the tablet's mouse events: proximity ones print in one fixed form, point
  // ones with action, button, position, pressure and tilt; anything else falls through to keys or
  // a bare type number.
  const auto subtype = event.ints.get(field::kSubtype);
  if (subtype == platform::kSubtypeTabletProximity)
    return "proximity mouse event";
  if (subtype == platform::kSubtypeTabletPoint) {
    static const char* const kButtons[] = {"left", "right", "middle"};
    // mouseButton values above 2 print as middle.
    const std::string button = kButtons[std::min<int>(event.mouseButton, 2)];
    std::string kind;
    switch (event.type) {
      case EventType::MouseMoved:
        kind = "hover";
        break;
      case EventType::LeftDown:
      case EventType::RightDown:
      case EventType::OtherDown:
        kind = "down " + button;
        break;
      case EventType::LeftUp:
      case EventType::RightUp:
      case EventType::OtherUp:
        kind = "up " + button;
        break;
      // Any other event type with the tablet point subtype is printed as a drag of mouseButton.
      default:
        kind = "drag " + button;
        break;
    }
    // A missing pressure prints as -1.00 and a missing tilt as -9.00, so an absent field stands
    // out in the row.
    return kind + at(event) + " pressure " +
           number(event.doubles.get(field::kTabletPointPressure).value_or(-1)) + " tilt " +
           number(event.doubles.get(field::kTabletTiltX).value_or(-9)) + "," +
           number(event.doubles.get(field::kTabletTiltY).value_or(-9));
  }
  // Key codes print as the sink's own numbers, as in the undo rows of the cancelled stroke.
  if (event.type == EventType::KeyDown || event.type == EventType::KeyUp)
    return std::string(event.type == EventType::KeyDown ? "key down " : "key up ") +
           std::to_string(event.keyCode);
  return "event " + std::to_string(static_cast<int>(event.type));
}

// In front of the pen tablet sink: pairs each event with what it wrote to the device, or with
// the desktop's sink when that took it.
class PairingSink final : public platform::EventSink {
 public:
  PairingSink(platform::EventSink& tablet, doubles::RecordingDeviceFile& device,
              doubles::RecordingEventSink& desktop)
      : m_tablet(tablet), m_device(device), m_desktop(desktop) {}
  // Each event goes to the tablet sink first; afterwards its device reports and any event reaching
  // the desktop's sink are read back and paired with it.
  void post(const SyntheticEvent& event) override {
    // Counted before posting, so growth afterwards means the tablet sink passed this event on to
    // the desktop's sink.
    const auto before = m_desktop.events().size();
    m_tablet.post(event);
    std::string written;
    // takeReports returns only what this post wrote; several reports are joined with " | ".
    for (const auto& report : m_device.takeReports())
      written += (written.empty() ? "" : " | ") + report;
    if (m_desktop.events().size() > before)
      written += "the desktop's";
    // posted is compared whole against the reference injector's sink, rows against the scenario's
    // table.
    posted.push_back(event);
    rows.emplace_back(describe(event), written);
  }
  // Cursor and key repeat calls go straight to the tablet sink and are not recorded.
  void setCursorHidden(bool hidden) override { m_tablet.setCursorHidden(hidden); }
  std::optional<base::PointD> cursorLocation() override { return m_tablet.cursorLocation(); }
  void warpCursor(base::PointD location) override { m_tablet.warpCursor(location); }
  std::pair<double, double> keyRepeatDelayInterval() override {
    return m_tablet.keyRepeatDelayInterval();
  }

  std::vector<SyntheticEvent> posted;
  // Description of each event beside what it caused; the second text is empty when the event wrote
  // nothing to the device and reached no desktop.
  std::vector<std::pair<std::string, std::string>> rows;

 private:
  // These three refer to objects the world owns; desktop and device live inside the tablet sink.
  platform::EventSink& m_tablet;
  doubles::RecordingDeviceFile& m_device;
  doubles::RecordingEventSink& m_desktop;
};

// The same pen input through one injector on the recording sink and one on the tablet device.
struct TabletWorld : testing::InjectionWorld {
  // The recording sink and device file are moved into the tablet sink, so raw pointers to them are
  // taken first for the test to read.
  TabletWorld() {
    auto desktopSink = std::make_unique<doubles::RecordingEventSink>(loop.clock());
    desktop = desktopSink.get();
    auto file = std::make_unique<doubles::RecordingDeviceFile>();
    device = file.get();
    tablet = std::make_unique<linux_input::PenTabletEventSink>(
        std::move(desktopSink), std::move(file), linux_input::PenTabletGeometry{1000, 800},
        linux_input::PenTabletEventSink::Hooks{});
    pairing = std::make_unique<PairingSink>(*tablet, *device, *desktop);
    // reference posts to the world's own recording sink and onDevice through the pairing sink,
    // each fed the same samples.
    reference = std::make_unique<InputInjector>(layout, inject, sink);
    onDevice = std::make_unique<InputInjector>(layout, inject, *pairing);
  }
  // One batch of one sample at a time, each given the time to settle.
  void run(const std::vector<Pen>& pens) {
    for (const auto& pen : pens) {
      // Both injectors get the same sample queued before the loop runs.
      for (InputInjector* injector : {reference.get(), onDevice.get()}) {
        injector->ordered().enqueue(
            0, [injector, s = sample(pen)] { injector->handlePencil({s}, kRect); });
      }
      // Drains every queued job, then moves the clock 40 ms before the next sample.
      loop.runUntilIdle();
      loop.advanceBy(40ms);
    }
  }

  doubles::RecordingEventSink* desktop = nullptr;
  doubles::RecordingDeviceFile* device = nullptr;
  std::unique_ptr<linux_input::PenTabletEventSink> tablet;
  // Declared after tablet so it is destroyed first, while the desktop sink and device file it
  // refers to still exist.
  std::unique_ptr<PairingSink> pairing;
  std::unique_ptr<InputInjector> reference;
  std::unique_ptr<InputInjector> onDevice;
};

using Rows = std::vector<std::pair<std::string, std::string>>;

struct Scenario {
  const char* name;
  std::vector<Pen> pens;
  Rows rows;
};

// Each sample first posts a proximity mouse event with no device report; a tool is announced by
// its BTN_TOOL code with the full position; after that only values that changed are written, so
// the second hover writes ABS_X alone; barrel buttons write their BTN_STYLUS code with no pressure
// or touch; the undo keys of a cancel never reach the device.
TEST(PenTabletInjection, EachPenEventBecomesTheReportsOfATabletDriver) {
  const float tilted = static_cast<float>(std::numbers::pi / 4);
  const float steep = static_cast<float>(std::numbers::pi / 3);
  // Named down but used only as the azimuth of the moved samples. Worked from the rows: pressures
  // 0.5, 0.75, 0.25 and 1 give 34733.5, 50134.25, 19332.75 and 65535, written as 34734, 50134,
  // 19333 and 65535; x 550 gives 8800. Tilts 0.71 and 0.50 match cos(pi/4) and cos(pi/3).
  const float down = static_cast<float>(std::numbers::pi / 2);
  // 500,400 is 8000,6400 on the device (16 units a pixel); a tip stroke's pressure p is
  // 3932 + p * 61603 of 65535.
  const Scenario scenarios[] = {
      {"proximity and hover",
       {{PencilPhase::Hover}, {PencilPhase::Hover, 0.6f}, {PencilPhase::HoverExit, 0.6f}},
       {{"proximity mouse event", ""},
        {"proximity in pen at 500,400", "BTN_TOOL_PEN 1, ABS_X 8000, ABS_Y 6400"},
        {"hover at 500,400 pressure 0.00 tilt 0.00,0.00", ""},
        {"hover at 600,400 pressure 0.00 tilt 0.00,0.00", "ABS_X 9600"},
        {"proximity mouse event", ""},
        {"proximity out pen at 600,400", "BTN_TOOL_PEN 0"}}},
      {"a stroke with changing pressure and tilt",
       {{PencilPhase::Down, 0.5f, 0.5f, 0.5f, PointerKind::Pen, StrokeButton::Left, tilted, 0},
        {PencilPhase::Moved, 0.55f, 0.5f, 0.75f, PointerKind::Pen, StrokeButton::Left, steep, down},
        {PencilPhase::Moved, 0.6f, 0.5f, 0.25f, PointerKind::Pen, StrokeButton::Left, steep, down},
        {PencilPhase::Up, 0.6f, 0.5f, 0, PointerKind::Pen, StrokeButton::Left, steep, down},
        {PencilPhase::HoverExit, 0.6f}},
       {{"proximity mouse event", ""},
        {"proximity in pen at 500,400", "BTN_TOOL_PEN 1, ABS_X 8000, ABS_Y 6400"},
        {"hover at 500,400 pressure 0.00 tilt 0.71,0.00", "ABS_TILT_X 4500"},
        {"down left at 500,400 pressure 0.50 tilt 0.71,0.00", "ABS_PRESSURE 34734, BTN_TOUCH 1"},
        // Tilted towards the bottom of the screen: up the screen for the recording, down for
        // evdev.
        {"drag left at 550,400 pressure 0.75 tilt 0.00,-0.50",
         "ABS_X 8800, ABS_TILT_X 0, ABS_TILT_Y 3000, ABS_PRESSURE 50134"},
        {"drag left at 600,400 pressure 0.25 tilt 0.00,-0.50", "ABS_X 9600, ABS_PRESSURE 19333"},
        {"up left at 600,400 pressure 0.00 tilt 0.00,-0.50", "ABS_PRESSURE 0, BTN_TOUCH 0"},
        {"proximity mouse event", ""},
        {"proximity out pen at 600,400", "BTN_TOOL_PEN 0"}}},
      {"the eraser, then the pen",
       {{PencilPhase::Hover, 0.5f, 0.5f, 0, PointerKind::Eraser},
        {PencilPhase::Down, 0.5f, 0.5f, 1, PointerKind::Eraser},
        {PencilPhase::Up, 0.5f, 0.5f, 0, PointerKind::Eraser},
        {PencilPhase::Hover, 0.5f, 0.5f, 0, PointerKind::Pen}},
       {{"proximity mouse event", ""},
        {"proximity in eraser at 500,400", "BTN_TOOL_RUBBER 1, ABS_X 8000, ABS_Y 6400"},
        {"hover at 500,400 pressure 0.00 tilt 0.00,0.00", ""},
        {"down left at 500,400 pressure 1.00 tilt 0.00,0.00", "ABS_PRESSURE 65535, BTN_TOUCH 1"},
        {"up left at 500,400 pressure 0.00 tilt 0.00,0.00", "ABS_PRESSURE 0, BTN_TOUCH 0"},
        {"proximity mouse event", ""},
        {"proximity out eraser at 500,400", "BTN_TOOL_RUBBER 0"},
        {"proximity mouse event", ""},
        {"proximity in pen at 500,400", "BTN_TOOL_PEN 1"},
        {"hover at 500,400 pressure 0.00 tilt 0.00,0.00", ""}}},
      {"the secondary barrel button",
       {{PencilPhase::Down, 0.5f, 0.5f, 0.8f, PointerKind::Pen, StrokeButton::Right},
        {PencilPhase::Moved, 0.6f, 0.5f, 0.8f, PointerKind::Pen, StrokeButton::Right},
        {PencilPhase::Up, 0.6f, 0.5f, 0, PointerKind::Pen, StrokeButton::Right}},
       {{"proximity mouse event", ""},
        {"proximity in pen at 500,400", "BTN_TOOL_PEN 1, ABS_X 8000, ABS_Y 6400"},
        {"hover at 500,400 pressure 0.00 tilt 0.00,0.00", ""},
        {"down right at 500,400 pressure 0.80 tilt 0.00,0.00", "BTN_STYLUS2 1"},
        {"drag right at 600,400 pressure 0.80 tilt 0.00,0.00", "ABS_X 9600"},
        {"up right at 600,400 pressure 0.00 tilt 0.00,0.00", "BTN_STYLUS2 0"}}},
      {"the middle barrel button",
       {{PencilPhase::Down, 0.5f, 0.5f, 0.8f, PointerKind::Pen, StrokeButton::Middle},
        {PencilPhase::Up, 0.5f, 0.5f, 0, PointerKind::Pen, StrokeButton::Middle}},
       {{"proximity mouse event", ""},
        {"proximity in pen at 500,400", "BTN_TOOL_PEN 1, ABS_X 8000, ABS_Y 6400"},
        {"hover at 500,400 pressure 0.00 tilt 0.00,0.00", ""},
        {"down middle at 500,400 pressure 0.80 tilt 0.00,0.00", "BTN_STYLUS 1"},
        {"up middle at 500,400 pressure 0.00 tilt 0.00,0.00", "BTN_STYLUS 0"}}},
      {"a cancelled stroke",
       {{PencilPhase::Down, 0.5f, 0.5f, 0.5f},
        {PencilPhase::Moved, 0.6f, 0.5f, 0.5f},
        {PencilPhase::Cancel, 0.6f, 0.5f}},
       {{"proximity mouse event", ""},
        {"proximity in pen at 500,400", "BTN_TOOL_PEN 1, ABS_X 8000, ABS_Y 6400"},
        {"hover at 500,400 pressure 0.00 tilt 0.00,0.00", ""},
        {"down left at 500,400 pressure 0.50 tilt 0.00,0.00", "ABS_PRESSURE 34734, BTN_TOUCH 1"},
        {"drag left at 600,400 pressure 0.50 tilt 0.00,0.00", "ABS_X 9600"},
        {"up left at 600,400 pressure 0.00 tilt 0.00,0.00", "ABS_PRESSURE 0, BTN_TOUCH 0"},
        // The undo: command and Z, on the desktop's way.
        {"key down 55", "the desktop's"},
        {"key down 6", "the desktop's"},
        {"key up 6", "the desktop's"},
        {"key up 55", "the desktop's"}}},
  };
  // A fresh world per scenario, and SCOPED_TRACE names the scenario in every failure inside it.
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    TabletWorld world;
    world.run(scenario.pens);
    // Routing through the tablet sink must not change which events are posted, only where they go.
    EXPECT_EQ(world.pairing->posted, world.sink.events()) << "the same input, the same events";
    EXPECT_EQ(world.pairing->rows, scenario.rows);
  }
}

}  // namespace
}  // namespace qel::host::input
