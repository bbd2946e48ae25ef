// The whole road as a user takes it: qelhost under an X server with a window manager, a window
// of known colours, and qel-tablet on the port the program announces. The tablet pairs with the
// code the program shows, decodes pictures of the window, draws a stroke that the window
// receives as pointer events, and says goodbye; nothing the test started is left running.
#include <signal.h>

#include <QColor>
#include <QImage>
#include <fstream>
#include <regex>

#include "ChildProcess.hpp"
#include "HostLog.hpp"
#include "ProgramOnX.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"

// Xlib last: its macros (None, Status, CursorShape) break the headers above.
#include "ColourWindow.hpp"

#include <X11/Xlib.h>

namespace qel::tablet {
namespace {

using namespace std::chrono_literals;

struct LatencyLine {
  std::uint32_t frameID = 0;
  double pts = 0;
  double latencyMs = 0;
};

// The lines of a latency log; a line not in the form fails the test.
std::vector<LatencyLine> latencyLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<LatencyLine> lines;
  const std::regex form(R"((\d+) (\d+\.\d{6}) (-?\d+\.\d{3}))");
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    if (!std::regex_match(text, match, form)) {
      ADD_FAILURE() << "not a latency line: " << text;
      continue;
    }
    lines.push_back({static_cast<std::uint32_t>(std::stoul(match[1].str())),
                     std::stod(match[2].str()), std::stod(match[3].str())});
  }
  return lines;
}

// Frames in order, each stamped by the host before the tablet read its last byte: the host's
// pts and the tablet's clock agree (a pts on another clock would be far off either way).
void expectOrderedAndAfterCapture(const std::vector<LatencyLine>& lines) {
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_GT(lines[i].latencyMs, 0) << "frame " << lines[i].frameID;
    if (i > 0) {
      EXPECT_GT(lines[i].frameID, lines[i - 1].frameID);
      EXPECT_GE(lines[i].pts, lines[i - 1].pts);
    }
  }
}

using TabletEndToEndTest = ProgramOnXTest;

TEST_F(TabletEndToEndTest, ATabletPairsSeesTheWindowDrawsOnItAndLeaves) {
  ColourWindow window(display());
  ASSERT_TRUE(window.opened());
  window.show();
  const auto [left, top] = window.origin();

  // The user asks for a code for every new tablet.
  host::linux_system::makeQSettingsDefaults(home.config() / "Qelhost" / "Qelhost.ini")
      ->set("sync.macRequireCode", host::base::Bytes{'t', 'r', 'u', 'e'});
  host::testing::ChildProcess host({kQelhost}, {{"DISPLAY", display()}}, output("host"));
  const auto port = waitForLoggedPort(host, 30s);
  ASSERT_TRUE(port) << host.errors();
  // No pen tablet device here (this machine has no uinput, and the test's own X server would
  // take none): the program says why once, and the stroke below reaches the window by XTest.
  const std::string fallBack =
      "com.vosk.qelhost platform: event posting: X server (XTest); pen pressure, tilt and "
      "proximity do not reach applications: ";
  const auto said = host.errors().find(fallBack);
  EXPECT_NE(said, std::string::npos) << host.errors();
  EXPECT_EQ(host.errors().find(fallBack, said + 1), std::string::npos) << "said once";

  // A stroke across the middle of the window, from a quarter to three quarters of its width,
  // in fractions of the screen (the main display, streamed whole).
  const double screenWidth = 1920, screenHeight = 1080;
  const int strokeY = ColourWindow::kHeight / 2 + 37;  // inside the lower blocks
  const int fromX = ColourWindow::kWidth / 4, toX = ColourWindow::kWidth * 3 / 4;
  const auto fraction = [](double value) { return std::to_string(value); };
  const std::string stroke =
      fraction((left + fromX) / screenWidth) + "," + fraction((top + strokeY) / screenHeight) +
      "," + fraction((left + toX) / screenWidth) + "," + fraction((top + strokeY) / screenHeight);
  const auto pictures = output("pictures");
  host::testing::ChildProcess tablet({kTablet,
                                      "--port",
                                      *port,
                                      "--name",
                                      "End To End",
                                      "--id",
                                      "E2E-1",
                                      "--dump-frames",
                                      pictures.string(),
                                      "--dump-limit",
                                      "3",
                                      "--stroke",
                                      stroke,
                                      "--moves",
                                      "20",
                                      "--duration",
                                      "1",
                                      "--video-timeout",
                                      "30",
                                      "--latency-log",
                                      (pictures / "latency.txt").string()},
                                     {}, output("tablet"));
  std::optional<std::string> code;
  ASSERT_TRUE(host::testing::waitFor(
      [&] {
        window.pump();
        return (code = loggedPairingCode(host.errors(), "End To End")) || tablet.wait(0ms);
      },
      30s));
  ASSERT_TRUE(code) << host.errors() << tablet.errors();
  tablet.writeInput(*code + "\n");
  std::optional<int> ended;
  EXPECT_TRUE(host::testing::waitFor(
      [&] {
        window.pump();
        return (ended = tablet.wait(0ms)).has_value();
      },
      90s));
  window.pump();
  ASSERT_EQ(ended, 0) << tablet.errors() << host.errors();
  EXPECT_NE(tablet.output().find("decoded="), std::string::npos) << tablet.output();

  // The first picture shows the window's blocks where the window is.
  std::vector<std::filesystem::path> dumped;
  for (const auto& entry : std::filesystem::directory_iterator(pictures))
    if (entry.path().filename().string().starts_with("frame-"))
      dumped.push_back(entry.path());
  std::sort(dumped.begin(), dumped.end());
  ASSERT_FALSE(dumped.empty());
  const QImage picture(QString::fromStdString(dumped.front().string()), "PNG");
  ASSERT_FALSE(picture.isNull()) << dumped.front();
  const double scale = picture.width() / screenWidth;
  EXPECT_NEAR(picture.height() / screenHeight, scale, 0.01);
  for (std::size_t i = 0; i < ColourWindow::kColours.size(); ++i) {
    const int cx = left + (i % 2 == 0 ? 1 : 3) * ColourWindow::kWidth / 4;
    const int cy = top + (i < 2 ? 1 : 3) * ColourWindow::kHeight / 4;
    expectColourAt(picture, QPoint(static_cast<int>(cx * scale), static_cast<int>(cy * scale)),
                   ColourWindow::kColours[i]);
  }

  // The stroke reached the window: the left button went down where it began, the pointer moved
  // with it held along the line, and it came up where the stroke ended.
  const auto& events = window.events();
  const auto press = std::find_if(events.begin(), events.end(),
                                  [](const auto& e) { return e.type == ButtonPress; });
  ASSERT_NE(press, events.end());
  EXPECT_EQ(press->button, 1u);
  EXPECT_NEAR(press->x, fromX, 2);
  EXPECT_NEAR(press->y, strokeY, 2);
  const auto release =
      std::find_if(press, events.end(), [](const auto& e) { return e.type == ButtonRelease; });
  ASSERT_NE(release, events.end());
  EXPECT_EQ(release->button, 1u);
  EXPECT_NEAR(release->x, toX, 2);
  EXPECT_NEAR(release->y, strokeY, 2);
  int dragged = 0;
  for (auto it = press; it != release; ++it) {
    if (it->type != MotionNotify)
      continue;
    ++dragged;
    EXPECT_TRUE(it->state & Button1Mask);
    EXPECT_NEAR(it->y, strokeY, 2);
    EXPECT_GE(it->x, fromX - 2);
    EXPECT_LE(it->x, toX + 2);
  }
  EXPECT_GE(dragged, 10);
  expectOrderedAndAfterCapture(latencyLines(pictures / "latency.txt"));

  // Paired now, the same tablet asks for its video over the control link: frames come numbered
  // from 0, none lost.
  const auto overLink = output("over-link");
  host::testing::ChildProcess again({kTablet, "--port", *port, "--name", "End To End", "--id",
                                     "E2E-1", "--tcp-video", "--duration", "1", "--video-timeout",
                                     "30", "--latency-log", (overLink / "latency.txt").string()},
                                    {}, output("tablet-again"));
  again.closeInput();
  std::optional<int> againEnded;
  EXPECT_TRUE(host::testing::waitFor(
      [&] {
        window.pump();
        return (againEnded = again.wait(0ms)).has_value();
      },
      90s));
  EXPECT_EQ(againEnded, 0) << again.errors();
  const auto linkLines = latencyLines(overLink / "latency.txt");
  expectOrderedAndAfterCapture(linkLines);
  for (std::size_t i = 0; i < linkLines.size(); ++i)
    EXPECT_EQ(linkLines[i].frameID, i);

  // The program saw the tablet go, and ends on Ctrl+C; then only the X server and its window
  // manager, which the fixture ends, are left of what the test started.
  EXPECT_TRUE(host::testing::waitFor(
      [&] {
        return host.errors().find("disconnectClient: active peer closed") != std::string::npos;
      },
      10s))
      << host.errors();
  ::kill(host.pid(), SIGINT);
  EXPECT_EQ(host.wait(20s), 0) << host.errors();
  std::set<pid_t> expected{server().xvfbPid()};
  if (server().windowManagerPid())
    expected.insert(*server().windowManagerPid());
  EXPECT_EQ(host::testing::descendantsOf(::getpid()), expected);
}

}  // namespace
}  // namespace qel::tablet
