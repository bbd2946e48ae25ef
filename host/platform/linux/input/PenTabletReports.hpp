// Turns the pen's events into the reports a tablet driver sends for them: the tool's key and its
// position first when it comes into proximity, then one report per sample with its position,
// tilt and pressure, the tip's touch for a stroke and a barrel button for a secondary or middle
// stroke, each closed by a sync report, and the tool's key let go when it leaves. Only what
// changes is written, as the kernel passes on only changes: a sample that changes nothing gives
// no report.
//
// A stroke with the secondary button is a barrel button held while the tip hovers, as a user
// makes a secondary click with a real pen, so that applications see that button alone and not
// the tip's with it: the secondary button is the second stylus button and the middle button the
// first, which the X server reads as its right and middle buttons. A tip stroke's pressure
// starts above the 5 percent at which libinput counts the tip as down, so that the lightest
// touch still draws; libinput spreads the range above that again over the whole pressure.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/EventSink.hpp"
#include "platform/linux/input/InputDeviceFile.hpp"
#include "platform/linux/input/PenTabletDescription.hpp"

namespace qel::host::linux_input {

class PenTabletReports {
 public:
  // The pressure a tip in contact has at the least.
  static constexpr int kContactPressure = kPenPressureMaximum * 6 / 100;

  explicit PenTabletReports(const PenTabletGeometry& geometry);

  // The screen's size in pixels now, over which the display server spreads the device's range
  // (the device's own screen until told otherwise): a screen that grew or shrank since the
  // device was made still gets its points where they belong. A size that is not positive is
  // ignored.
  void setScreenSize(base::SizeD screen);

  // Tablet proximity, and the pointer events of a tablet (proximity or point subtype).
  static bool isPenEvent(const platform::SyntheticEvent& event);
  // The reports of one pen event, valid until the next call; empty when it changes nothing.
  std::span<const input_event> translate(const platform::SyntheticEvent& event);
  // Lifts whatever is pressed and takes the tool out of proximity.
  std::span<const input_event> release();
  bool inProximity() const { return m_shown.tool != 0; }

 private:
  // What the device shows, as the kernel keeps it.
  struct Shown {
    std::uint16_t tool = 0;  // BTN_TOOL_PEN or BTN_TOOL_RUBBER; 0 out of proximity
    int x = 0, y = 0, pressure = 0, tiltX = 0, tiltY = 0;
    bool touch = false, stylus = false, stylus2 = false;
  };

  void enter(std::uint16_t tool);
  void leave();
  void point(const platform::SyntheticEvent& event);
  void position(base::PointD location);
  void tilt(const platform::SyntheticEvent& event);
  void lift();
  void axis(std::uint16_t code, int& shown, int value);
  void key(std::uint16_t code, bool& shown, bool down);
  void toolKey(std::uint16_t tool, bool down);
  void add(std::uint16_t type, std::uint16_t code, std::int32_t value);
  // Closes the report under way, unless nothing was added to it.
  void sync();

  int m_maxX;
  int m_maxY;
  base::SizeD m_screen;
  Shown m_shown;
  // Room for the longest translation (a tool's leave and the other tool's enter take 10).
  std::array<input_event, 16> m_events{};
  std::size_t m_count = 0;
  std::size_t m_reportStart = 0;
};

}  // namespace qel::host::linux_input
