// The program as a user runs it on an X server with outputs to spare (Xorg with the dummy
// driver): a tablet asks for a display of its own beside the main one, streams it, and leaves
// the screen as it found it when it goes.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "ChildProcess.hpp"
#include "OwnNetwork.hpp"
#include "ProgramLog.hpp"
#include "RunningContext.hpp"
#include "TabletSim.hpp"
#include "TempHome.hpp"
#include "XorgDummyServer.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"
#include "protocol/CablePort.hpp"

// Xlib last: its macros (None, Status) break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;
using protocol::MessageType;

// The monitors of the X server as "WxH+X+Y" (the primary one, X's main display, marked "*"),
// and the screen's size first.
std::vector<std::string> monitors(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x)
    return {"no display"};
  std::vector<std::string> out{std::to_string(DisplayWidth(x, DefaultScreen(x))) + "x" +
                               std::to_string(DisplayHeight(x, DefaultScreen(x)))};
  int count = 0;
  XRRMonitorInfo* list = XRRGetMonitors(x, DefaultRootWindow(x), True, &count);
  for (int i = 0; i < count; ++i)
    out.push_back(std::to_string(list[i].width) + "x" + std::to_string(list[i].height) + "+" +
                  std::to_string(list[i].x) + "+" + std::to_string(list[i].y) +
                  (list[i].primary ? "*" : ""));
  XRRFreeMonitors(list);
  XCloseDisplay(x);
  return out;
}

// A tablet with its video on the control link. It reads on one thread and decodes on another:
// a video config is then applied in order with the frames that follow it, also when both come in
// one read. Both stop before the tablet goes.
struct VideoTablet {
  ~VideoTablet() {
    decoding.stop();
    reading.stop();
    sim.reset();
  }
  tablet::RunningContext reading;
  tablet::RunningContext decoding;
  std::unique_ptr<tablet::TabletSim> sim;
};

// The X server in the program's own network: X clients find a server by a socket name that is
// kept per network, so both must share one; so must the tablet and the cable port.
class VirtualDisplayProgramTest : public testing::XorgDummyTest {
 protected:
  void SetUp() override {
    if (auto refused = testing::enterOwnNetwork())
      GTEST_SKIP() << *refused;
    testing::XorgDummyTest::SetUp();
  }
  // qelhost on the test's X server once it listens on the cable port, with frames at the
  // display's own size (the best quality scales nothing down); none when it ended instead.
  std::unique_ptr<testing::ChildProcess> startHost(bool forceHeadless = false) {
    auto defaults = linux_system::makeQSettingsDefaults(home.config() / "Qelhost/Qelhost.ini");
    defaults->set("sync.macQuality", std::string("retina"));
    defaults->set("forceHeadless", forceHeadless);
    defaults.reset();
    auto host = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{QELHOST_BINARY},
        std::map<std::string, std::optional<std::string>>{{"DISPLAY", display()}}, home.root());
    const bool up = testing::waitUntilListeningOnCable(*host, 30s);
    EXPECT_TRUE(up) << host->errors();
    return up ? std::move(host) : nullptr;
  }
  // A tablet on the cable port whose hello `host` accepted and that asked for its video on the
  // link; none when any of it failed.
  static std::unique_ptr<VideoTablet> connectTablet(std::string name, std::string id,
                                                    const testing::ChildProcess& host) {
    auto connected = std::make_unique<VideoTablet>();
    tablet::TabletSim::Options options;
    options.deviceName = std::move(name);
    options.deviceID = std::move(id);
    options.video.decoding = &connected->decoding.io;
    auto made = tablet::TabletSim::connect(
        connected->reading.io, {asio::ip::make_address("127.0.0.1"), protocol::kCablePort},
        options);
    EXPECT_TRUE(made) << made.error();
    if (!made)
      return nullptr;
    connected->sim = std::move(*made);
    auto& tablet = *connected->sim;
    tablet.hello();
    const bool answered = tablet.waitFor(MessageType::helloAck, {}, 30s);
    const auto ack = tablet.helloAck();
    EXPECT_TRUE(answered && ack && ack->accepted) << host.errors();
    if (!answered || !ack || !ack->accepted)
      return nullptr;
    tablet.requestTCPVideo();
    const bool video = tablet.startTcpVideo().has_value();
    EXPECT_TRUE(video);
    return video ? std::move(connected) : nullptr;
  }
  testing::TempHome home;
};

TEST_F(VirtualDisplayProgramTest, ATabletsDisplayBesideTheMainOneIsStreamedAndGoneWithTheTablet) {
  const auto before = monitors(display());
  ASSERT_EQ(before, (std::vector<std::string>{"1920x1080", "1920x1080+0+0*"}));
  auto started = startHost();
  ASSERT_TRUE(started);
  testing::ChildProcess& host = *started;
  EXPECT_NE(host.errors().find("virtual displays: X server (RandR, on an output without a "
                               "monitor: DUMMY1)"),
            std::string::npos)
      << host.errors();

  {
    const auto connected = connectTablet("Extending Tablet", "EXTEND-1", host);
    ASSERT_TRUE(connected);
    auto& tablet = *connected->sim;
    EXPECT_TRUE(tablet.helloAck()->state.virtualDisplayAvailable);
    protocol::SelectDisplayMessage extend;
    extend.mode = protocol::SelectDisplayMessage::Mode::virtualExtend;
    tablet.selectDisplay(extend);

    // The tablet is told of the new display and sees its pictures at its size.
    std::optional<std::uint32_t> shown;
    EXPECT_TRUE(tablet.waitUntil(
        [&] {
          const auto state = tablet.lastServerState();
          if (!state)
            return false;
          for (const auto& info : state->displays)
            if (info.isVirtual && info.pixelsWidth == 2732 && info.pixelsHeight == 2048 &&
                state->activeDisplayID == info.id)
              shown = info.id;
          return shown.has_value();
        },
        30s))
        << host.errors();
    // Pictures are decoded apart from the messages: asked for every 50 ms.
    EXPECT_TRUE(testing::waitFor(
        [&] {
          const auto picture = tablet.udpVideo()->lastDecodedFrame();
          return picture && picture->width == 2732 && picture->height == 2048;
        },
        60s))
        << tablet.udpVideo()->decodeError() << host.errors();
    EXPECT_EQ(monitors(display()),
              (std::vector<std::string>{"4652x2048", "1920x1080+0+0*", "2732x2048+1920+0"}));
    tablet.goodbye();
    tablet.close();
  }

  // Gone with the tablet, and the screen as it was.
  EXPECT_TRUE(testing::waitFor([&] { return monitors(display()) == before; }, 20s))
      << ::testing::PrintToString(monitors(display())) << host.errors();
  ::kill(host.pid(), SIGINT);
  EXPECT_EQ(host.wait(20s), 0) << host.errors();
}

}  // namespace
}  // namespace qel::host::app

namespace qel::host::app {
namespace {

// The program made a display of the tablet's shape (2560x1920) for want of a screen, and the
// tablet sees it.
void expectADisplayOfTheTabletsShape(tablet::TabletSim& tablet, testing::ChildProcess& host) {
  EXPECT_TRUE(testing::waitFor(
      [&] {
        const auto picture = tablet.udpVideo()->lastDecodedFrame();
        return picture && picture->width == 2560 && picture->height == 1920;
      },
      60s))
      << host.errors();
  EXPECT_NE(host.errors().find("headless: no screen, created a 2560x1920 virtual display"),
            std::string::npos)
      << host.errors();
}

// A computer that counts as having no screen: the tablet gets a display of its own shape, made
// the main one and streamed; it stays between sessions, and the program's end takes it away.
TEST_F(VirtualDisplayProgramTest,
       WithoutAScreenTheTabletsShapeIsTheMainDisplayUntilTheProgramEnds) {
  const auto before = monitors(display());
  auto started = startHost(/*forceHeadless=*/true);
  ASSERT_TRUE(started);
  testing::ChildProcess& host = *started;
  {
    const auto connected = connectTablet("Headless Tablet", "HEADLESS-1", host);
    ASSERT_TRUE(connected);
    auto& tablet = *connected->sim;
    expectADisplayOfTheTabletsShape(tablet, host);
    // Made main: X's primary monitor (X keeps the arrangement to the right of the origin).
    EXPECT_EQ(monitors(display()),
              (std::vector<std::string>{"4480x1920", "2560x1920+1920+0*", "1920x1080+0+0"}));
    tablet.goodbye();
    tablet.close();
  }
  EXPECT_TRUE(testing::waitFor(
      [&] {
        return host.errors().find("disconnectClient: active peer closed") != std::string::npos;
      },
      10s));
  EXPECT_EQ(monitors(display()).size(), 3u) << "the display stays for the next session";

  ::kill(host.pid(), SIGINT);
  EXPECT_EQ(host.wait(20s), 0) << host.errors();
  EXPECT_EQ(monitors(display()), before);
}

// A computer whose X server shows no monitor at all (its only output switched off) has no
// screen: the tablet gets a display of its own shape without anyone forcing it.
TEST_F(VirtualDisplayProgramTest, WithNoMonitorAtAllTheTabletGetsADisplayOfItsShape) {
  ASSERT_EQ(std::system(("xrandr --display " + display() + " --output DUMMY0 --off").c_str()), 0);
  const auto before = monitors(display());
  ASSERT_EQ(before.size(), 1u) << ::testing::PrintToString(before);
  auto started = startHost();
  ASSERT_TRUE(started);
  testing::ChildProcess& host = *started;
  {
    const auto connected = connectTablet("Screenless Tablet", "SCREENLESS-1", host);
    ASSERT_TRUE(connected);
    auto& tablet = *connected->sim;
    expectADisplayOfTheTabletsShape(tablet, host);
    const auto shown = monitors(display());
    // The only display, at the origin: the main one.
    EXPECT_EQ(shown, (std::vector<std::string>{"2560x1920", "2560x1920+0+0"}));
    tablet.goodbye();
    tablet.close();
  }
  ::kill(host.pid(), SIGINT);
  EXPECT_EQ(host.wait(20s), 0) << host.errors();
  EXPECT_EQ(monitors(display()), before);
}

}  // namespace
}  // namespace qel::host::app
