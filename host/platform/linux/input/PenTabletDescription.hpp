// The pen tablet the host makes through uinput, as libevdev describes a device: a screen tablet
// (direct input) with the pen and eraser tools, the tip's touch and pressure, tilt in two axes and
// two barrel buttons. Its absolute range covers the whole X screen, so that a point in screen
// pixels lands where the content rectangle put it; the range and the resolution are what libinput
// needs to take it as a tablet (a resolution on both axes, the pen tool and the stylus button).
#pragma once

#include <libevdev/libevdev.h>

#include <memory>

namespace qel::host::linux_input {

inline constexpr char kPenTabletName[] = "Qelhost Pen";
// Device units per screen pixel: strokes keep a sixteenth of a pixel of the tablet's precision.
inline constexpr int kPenUnitsPerPixel = 16;
inline constexpr int kPenPressureMaximum = 65535;
// Tilt in hundredths of a degree, either way from upright; the resolution is in units per radian.
inline constexpr int kPenTiltMaximum = 9000;
inline constexpr int kPenTiltUnitsPerRadian = 5730;

// The X screen the tablet covers.
struct PenTabletGeometry {
  int widthPixels = 0;
  int heightPixels = 0;
  // The screen's size as the X server states it; 0 when it states none.
  int widthMillimetres = 0;
  int heightMillimetres = 0;
};

struct LibevdevFree {
  void operator()(libevdev* device) const { libevdev_free(device); }
};
using LibevdevDevice = std::unique_ptr<libevdev, LibevdevFree>;

// None when libevdev cannot allocate one. A screen without a size counts as one pixel square.
LibevdevDevice describePenTablet(const PenTabletGeometry& geometry);

}  // namespace qel::host::linux_input
