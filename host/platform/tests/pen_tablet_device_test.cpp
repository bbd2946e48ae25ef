// The pen tablet device as libinput and udev see it: its description read back through libevdev
// against what a tablet needs to be taken as one, and the refusals of the uinput device file in
// the terms the user is told.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "platform/linux/input/PenTabletDescription.hpp"
#include "platform/linux/input/UinputDevice.hpp"

namespace qel::host::platform {
namespace {

// Event codes as libevdev takes them.
template <std::size_t N>
using Codes = std::array<unsigned int, N>;

TEST(PenTabletDescription, IsATabletLibinputTakes) {
  const auto device = linux_input::describePenTablet({1920, 1080, 508, 286});
  ASSERT_NE(device, nullptr);
  const libevdev* d = device.get();
  EXPECT_STREQ(libevdev_get_name(d), linux_input::kPenTabletName);
  EXPECT_EQ(libevdev_get_id_bustype(d), BUS_VIRTUAL);

  // libinput ignores a tablet without x and y, without the pen tool or the stylus button, or
  // without a resolution on both axes; udev counts a device as a tablet by the same pen keys,
  // and as a mouse (not a tablet) when it has a mouse's buttons or relative axes.
  for (const unsigned int axis : Codes<2>{ABS_X, ABS_Y}) {
    ASSERT_TRUE(libevdev_has_event_code(d, EV_ABS, axis)) << axis;
    EXPECT_GT(libevdev_get_abs_resolution(d, axis), 1) << axis;
    EXPECT_EQ(libevdev_get_abs_minimum(d, axis), 0) << axis;
  }
  for (const unsigned int key :
       Codes<5>{BTN_TOOL_PEN, BTN_STYLUS, BTN_TOOL_RUBBER, BTN_TOUCH, BTN_STYLUS2})
    EXPECT_TRUE(libevdev_has_event_code(d, EV_KEY, key))
        << libevdev_event_code_get_name(EV_KEY, key);
  for (const unsigned int key : Codes<4>{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_TOOL_FINGER})
    EXPECT_FALSE(libevdev_has_event_code(d, EV_KEY, key))
        << libevdev_event_code_get_name(EV_KEY, key);
  EXPECT_FALSE(libevdev_has_event_type(d, EV_REL));
  // A tablet in a screen.
  EXPECT_TRUE(libevdev_has_property(d, INPUT_PROP_DIRECT));
  EXPECT_FALSE(libevdev_has_property(d, INPUT_PROP_POINTER));

  // The whole screen, a sixteenth of a pixel to a unit, at the screen's own size in millimetres.
  EXPECT_EQ(libevdev_get_abs_maximum(d, ABS_X), 1920 * 16 - 1);
  EXPECT_EQ(libevdev_get_abs_maximum(d, ABS_Y), 1080 * 16 - 1);
  EXPECT_EQ(libevdev_get_abs_resolution(d, ABS_X), 60);  // 30720 units over 508 mm
  EXPECT_EQ(libevdev_get_abs_resolution(d, ABS_Y), 60);

  // Pressure from nothing; tilt either way from upright with a resolution in units per radian,
  // which libinput needs to read it in degrees.
  EXPECT_EQ(libevdev_get_abs_minimum(d, ABS_PRESSURE), 0);
  EXPECT_EQ(libevdev_get_abs_maximum(d, ABS_PRESSURE), linux_input::kPenPressureMaximum);
  for (const unsigned int axis : Codes<2>{ABS_TILT_X, ABS_TILT_Y}) {
    ASSERT_TRUE(libevdev_has_event_code(d, EV_ABS, axis)) << axis;
    EXPECT_EQ(libevdev_get_abs_minimum(d, axis), -9000) << axis;
    EXPECT_EQ(libevdev_get_abs_maximum(d, axis), 9000) << axis;
    // 90 degrees is a quarter turn: the range and the resolution agree.
    EXPECT_NEAR(9000.0 / libevdev_get_abs_resolution(d, axis), std::numbers::pi / 2, 1e-3);
  }
}

TEST(PenTabletDescription, AScreenWithoutASizeIsTakenAtNinetySixDotsAnInch) {
  const auto device = linux_input::describePenTablet({1280, 800, 0, 0});
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(libevdev_get_abs_maximum(device.get(), ABS_X), 1280 * 16 - 1);
  EXPECT_EQ(libevdev_get_abs_resolution(device.get(), ABS_X), 60);  // 16 units a pixel at 3.78
  EXPECT_EQ(libevdev_get_abs_resolution(device.get(), ABS_Y), 60);
}

TEST(UinputRefusal, SaysWhatTheUserCanDo) {
  const struct {
    int error;
    PenTabletState state;
  } cases[] = {
      {ENOENT, PenTabletState::moduleMissing}, {ENODEV, PenTabletState::moduleMissing},
      {ENXIO, PenTabletState::moduleMissing},  {EACCES, PenTabletState::noPermission},
      {EPERM, PenTabletState::noPermission},   {EBUSY, PenTabletState::failed},
      {EROFS, PenTabletState::failed},
  };
  for (const auto& c : cases) {
    const auto status = linux_input::uinputRefusal(c.error);
    EXPECT_EQ(status.state, c.state) << c.error;
    EXPECT_EQ(status.reason, std::strerror(c.error)) << c.error;
  }
}

TEST(UinputDevice, AFileThatIsNoUinputDeviceIsRefused) {
  const auto description = linux_input::describePenTablet({640, 480, 0, 0});
  ASSERT_NE(description, nullptr);
  const auto missing = linux_input::UinputDevice::make(*description, "/nonexistent/uinput");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            (PenTabletStatus{PenTabletState::moduleMissing, std::strerror(ENOENT)}));
  // It opens, but it makes no devices.
  const auto notUinput = linux_input::UinputDevice::make(*description, "/dev/null");
  ASSERT_FALSE(notUinput);
  EXPECT_EQ(notUinput.error().state, PenTabletState::failed);
  EXPECT_FALSE(notUinput.error().reason.empty());
  const auto folder =
      linux_input::UinputDevice::make(*description, std::filesystem::temp_directory_path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), (PenTabletStatus{PenTabletState::failed, std::strerror(EISDIR)}));
}

}  // namespace
}  // namespace qel::host::platform
