// The X screen's size as the pen tablet's points are spread over it: a virtual display that joins
// grows the screen, and its release shrinks it back, seen without asking the server each time.
#include <gtest/gtest.h>

#include "XorgDummyServer.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/linux/x11/RandrVirtualDisplays.hpp"
#include "platform/linux/x11/X11ScreenSize.hpp"

namespace qel::host::platform {
namespace {

class ScreenSizeOnXorgDummy : public testing::XorgDummyTest {};

TEST_F(ScreenSizeOnXorgDummy, FollowsADisplayThatComesAndGoes) {
  auto screen = linux_x11::X11ScreenSize::open(display());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->current(), (base::SizeD{1920, 1080}));

  doubles::RecordingLogSink logs;
  auto displays = linux_x11::RandrVirtualDisplays::open(
      display(), runtime::Logger(logs, runtime::kHostSubsystem, "session"));
  ASSERT_TRUE(displays) << displays.error();
  const auto id = (*displays)->create(
      {"Qel Display", 1280, 800, {286, 214}, 1, 0x5154, 0x2955, "qelhost.virtualdisplay"},
      {{{1280, 800, 60.0}}, true});
  ASSERT_TRUE(id);
  EXPECT_EQ(screen->current(), (base::SizeD{3200, 1080}));
  (*displays)->release(*id);
  EXPECT_EQ(screen->current(), (base::SizeD{1920, 1080}));
}

TEST(ScreenSize, NoneWithoutADisplay) {
  EXPECT_FALSE(linux_x11::X11ScreenSize::open(":the-test-has-none"));
}

}  // namespace
}  // namespace qel::host::platform
