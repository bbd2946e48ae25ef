#include "platform/linux/input/PenTabletDescription.hpp"

#include <algorithm>
#include <cmath>

namespace qel::host::linux_input {

namespace {

// A screen that states no size is taken at the usual 96 dots per inch.
constexpr double kPixelsPerMillimetre = 96 / 25.4;

// Units per millimetre along one axis, at least 1: libinput refuses a tablet without one.
int resolution(int units, int pixels, int millimetres) {
  const double perMillimetre = millimetres > 0 ? static_cast<double>(units) / millimetres
                               : pixels > 0    ? units / (pixels / kPixelsPerMillimetre)
                                               : 1;
  return std::max(1, static_cast<int>(std::lround(perMillimetre)));
}

void enableAxis(libevdev* device, unsigned int code, int minimum, int maximum, int resolution) {
  input_absinfo info{};
  info.minimum = minimum;
  info.maximum = maximum;
  info.resolution = resolution;
  libevdev_enable_event_code(device, EV_ABS, code, &info);
}

}  // namespace

LibevdevDevice describePenTablet(const PenTabletGeometry& geometry) {
  LibevdevDevice device(libevdev_new());
  if (!device)
    return nullptr;
  libevdev* d = device.get();
  libevdev_set_name(d, kPenTabletName);
  libevdev_set_id_bustype(d, BUS_VIRTUAL);
  libevdev_set_id_vendor(d, 0x5145);
  libevdev_set_id_product(d, 0x4c50);
  libevdev_set_id_version(d, 1);
  // A tablet in a screen: its points are screen points, not a pointer to move relatively.
  libevdev_enable_property(d, INPUT_PROP_DIRECT);

  const int width = std::max(geometry.widthPixels, 1) * kPenUnitsPerPixel;
  const int height = std::max(geometry.heightPixels, 1) * kPenUnitsPerPixel;
  enableAxis(d, ABS_X, 0, width - 1,
             resolution(width, geometry.widthPixels, geometry.widthMillimetres));
  enableAxis(d, ABS_Y, 0, height - 1,
             resolution(height, geometry.heightPixels, geometry.heightMillimetres));
  enableAxis(d, ABS_PRESSURE, 0, kPenPressureMaximum, 0);
  enableAxis(d, ABS_TILT_X, -kPenTiltMaximum, kPenTiltMaximum, kPenTiltUnitsPerRadian);
  enableAxis(d, ABS_TILT_Y, -kPenTiltMaximum, kPenTiltMaximum, kPenTiltUnitsPerRadian);

  constexpr unsigned int kKeys[] = {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOUCH, BTN_STYLUS,
                                    BTN_STYLUS2};
  for (const unsigned int key : kKeys)
    libevdev_enable_event_code(d, EV_KEY, key, nullptr);
  libevdev_enable_event_code(d, EV_SYN, SYN_REPORT, nullptr);
  return device;
}

}  // namespace qel::host::linux_input
