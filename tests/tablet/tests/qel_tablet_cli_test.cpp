// qel-tablet's parts: its options, the pen samples of its drawings, its PNG pictures.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <cstdlib>
#include <filesystem>

#include <libyuv/convert.h>

#include "PenStrokes.hpp"
#include "PngFile.hpp"
#include "TabletCommandLine.hpp"

namespace qel::tablet {
namespace {

using pencil::PencilPhase;

// Wraps parseTabletCommand so each test can pass a braced list of strings; the result holds either
// the parsed command or the error text a user would be shown.
std::expected<TabletCommand, std::string> parse(std::vector<std::string> args) {
  return parseTabletCommand(args);
}

// The arguments mix the "--option value" and "--option=value" spellings and give --capability
// twice, so a single parse shows both spellings read alike and repeated values kept.
TEST(TabletCommandLineTest, ReadsEveryOptionInBothSpellings) {
  const auto command = parse({"--host",
                              "::1",
                              "--port=5000",
                              "--name",
                              "Demo",
                              "--id=ID-9",
                              "--capability",
                              "penV2",
                              "--capability=profiles",
                              "--screen-points",
                              "1180x820",
                              "--takeover",
                              "--tcp-video",
                              "--video-timeout",
                              "2.5",
                              "--duration=0",
                              "--stroke",
                              "0.1,0.2,0.9,0.8",
                              "--moves",
                              "5",
                              "--force",
                              "1",
                              "--dump-frames",
                              "out",
                              "--dump-limit",
                              "0",
                              "--latency-log",
                              "lat.txt"});
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ(command->host, "::1");
  EXPECT_EQ(command->port, 5000);
  EXPECT_EQ(command->deviceName, "Demo");
  EXPECT_EQ(command->deviceID, "ID-9");
  // Both --capability spellings add to one list, in the order given.
  EXPECT_EQ(command->capabilities, (std::vector<std::string>{"penV2", "profiles"}));
  ASSERT_TRUE(command->screenPoints);
  EXPECT_EQ(command->screenPoints->width, 1180);
  EXPECT_EQ(command->screenPoints->height, 820);
  EXPECT_TRUE(command->takeover);
  EXPECT_TRUE(command->tcpVideo);
  EXPECT_FALSE(command->noVideo);
  EXPECT_EQ(command->videoTimeout, 2.5);
  // Zero is accepted for --duration and --dump-limit, unlike --port or --moves, which must be at
  // least 1.
  EXPECT_EQ(command->duration, 0);
  ASSERT_TRUE(command->stroke);
  EXPECT_EQ(command->stroke->first, (PenPoint{0.1, 0.2}));
  EXPECT_EQ(command->stroke->second, (PenPoint{0.9, 0.8}));
  EXPECT_EQ(command->moves, 5);
  EXPECT_EQ(command->force, 1.0f);
  EXPECT_EQ(command->dumpFrames, std::filesystem::path("out"));
  EXPECT_EQ(command->dumpLimit, 0);
  EXPECT_EQ(command->latencyLog, std::filesystem::path("lat.txt"));

  const auto defaults = parse({});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->host, "127.0.0.1");
  EXPECT_EQ(defaults->port, 47810);
  EXPECT_FALSE(defaults->stroke || defaults->circle || defaults->dumpFrames);
}

// Each case pairs arguments with the exact message expected; the first argument labels the case
// when it fails.
TEST(TabletCommandLineTest, SaysWhatIsWrong) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--port", "0"}, "--port takes a port number from 1 to 65535"},
      {{"--port", "65536"}, "--port takes a port number from 1 to 65535"},
      {{"--port", "80x"}, "--port takes a port number from 1 to 65535"},
      {{"--port"}, "--port needs a value"},
      {{"--colour", "red"}, "unknown option --colour"},
      {{"extra"}, "unknown option extra"},
      {{"--tcp-video=yes"}, "--tcp-video takes no value"},
      {{"--name", ""}, "--name takes a text that is not empty"},
      {{"--stroke", "0.1,0.2,0.3"}, "--stroke takes X0,Y0,X1,Y1, each a fraction from 0 to 1"},
      {{"--stroke", "0.1,0.2,0.3,1.5"}, "--stroke takes X0,Y0,X1,Y1, each a fraction from 0 to 1"},
      {{"--circle", "0.5,0.5,0"},
       "--circle takes CX,CY,R: a centre of fractions from 0 to 1 and a radius above 0 up to 0.5"},
      {{"--screen-points", "1180x0"}, "--screen-points takes WIDTHxHEIGHT in points, both above 0"},
      {{"--moves", "2.5"}, "--moves takes a whole number from 1"},
      {{"--video-timeout", "-1"}, "--video-timeout takes a number of seconds, 0 or more"},
      {{"--force", "nan"}, "--force takes a fraction from 0 to 1"},
      {{"--stroke", "0,0,1,1", "--circle", "0.5,0.5,0.2"},
       "--stroke and --circle: one drawing at a time"},
      {{"--no-video", "--latency-log", "x"},
       "--no-video goes with none of --tcp-video, --dump-frames, --latency-log"},
  };
  // ASSERT_FALSE ends the test at the first case that parses, because calling error() on a
  // successful std::expected would be invalid.
  for (const auto& [args, error] : cases) {
    const auto command = parse(args);
    ASSERT_FALSE(command) << args.front();
    EXPECT_EQ(command.error(), error) << args.front();
  }
}

TEST(PenStrokesTest, AStrokeHoversInTouchesMovesLiftsAndLeaves) {
  // Four steps give five points, both ends included, evenly spaced: x runs 0.1, 0.3, 0.5, 0.7,
  // 0.9, so point 2 is at 0.5.
  const auto path = linePath({0.1, 0.5}, {0.9, 0.5}, 4);
  ASSERT_EQ(path.size(), 5u);
  EXPECT_EQ(path[2], (PenPoint{0.5, 0.5}));
  // Five points become eight samples: a Hover before touching, Down on the first point, Moved on
  // the other four, then Up and HoverExit.
  const auto samples = penStroke(path, 0.7f, 10, 0.01);
  std::vector<PencilPhase> phases;
  for (const auto& sample : samples)
    phases.push_back(sample.phase);
  EXPECT_EQ(phases,
            (std::vector<PencilPhase>{PencilPhase::Hover, PencilPhase::Down, PencilPhase::Moved,
                                      PencilPhase::Moved, PencilPhase::Moved, PencilPhase::Moved,
                                      PencilPhase::Up, PencilPhase::HoverExit}));
  // Only the touching samples carry the force; the hover before has none.
  EXPECT_EQ(samples[1].force, 0.7f);
  EXPECT_EQ(samples[0].force, 0.0f);
  EXPECT_FLOAT_EQ(samples[1].x, 0.1f);
  // Sample 6 is the Up, which lifts at the last point, x 0.9.
  EXPECT_FLOAT_EQ(samples[6].x, 0.9f);
  // The times start at 10 and step by 0.01 per sample, so sample 7 is at 10 + 7 × 0.01 = 10.07.
  EXPECT_DOUBLE_EQ(samples[7].timestamp, 10.07);
  // An empty path gives no samples at all, not even a hover.
  EXPECT_TRUE(penStroke({}, 0.5f, 0, 0.01).empty());

  // Every sample survives the core's packet encoding.
  EXPECT_TRUE(pencil::encode_pencil_packet(samples, false));
}

TEST(PenStrokesTest, ACircleIsRoundOnAWidePicture) {
  const double aspect = 16.0 / 9;
  // Eight steps give nine points, the last back at the first to close the circle; x offsets are
  // divided by the aspect, so the horizontal radius in fractions is 0.25 / (16/9) ≈ 0.14.
  const auto path = circlePath({0.5, 0.5}, 0.25, aspect, 8);
  ASSERT_EQ(path.size(), 9u);
  EXPECT_NEAR(path.front().x, path.back().x, 1e-12);
  EXPECT_NEAR(path.front().y, path.back().y, 1e-12);
  for (const auto& point : path) {
    // In picture units (height 1) every point is 0.25 from the centre.
    const double dx = (point.x - 0.5) * aspect;
    const double dy = point.y - 0.5;
    EXPECT_NEAR(std::hypot(dx, dy), 0.25, 1e-9);
  }
}

// A picture of four colour blocks made as the host makes its pictures (BGRA to 4:2:0 with
// libyuv), written as PNG and read back by another library.
TEST(PngFileTest, APictureComesBackInItsColours) {
  const int width = 64, height = 48;
  // Written as 0xAARRGGBB words with full alpha; libyuv's ARGB reads these words' bytes in memory,
  // which on a little-endian machine are B, G, R, A.
  const std::array<std::uint32_t, 4> colours{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(width * height));
  // The block index is 0 or 2 for the top or bottom half, plus 1 for the right half: pixel (48,
  // 12) gets index 1, green.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      argb[static_cast<std::size_t>(y * width + x)] =
          colours[static_cast<std::size_t>((y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1))];
  DecodedFrame picture;
  picture.width = width;
  picture.height = height;
  // 4:2:0 keeps a full luma plane and quarter-size chroma planes: 3072 bytes of Y and 768 each of
  // U and V here.
  picture.y.resize(static_cast<std::size_t>(width * height));
  picture.u.resize(static_cast<std::size_t>(width * height / 4));
  picture.v.resize(picture.u.size());
  // The source stride is 4 bytes a pixel; luma rows are the width long and chroma rows half of it.
  libyuv::ARGBToI420(reinterpret_cast<const std::uint8_t*>(argb.data()), width * 4,
                     picture.y.data(), width, picture.u.data(), width / 2, picture.v.data(),
                     width / 2, width, height);

  // mkdtemp replaces the Xs in place, so the name must be a writable array, which afterwards holds
  // the created folder's path.
  char folder[] = "/tmp/qel-png-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const auto file = std::filesystem::path(folder) / "blocks.png";
  const auto written = writePng(picture, file);
  ASSERT_TRUE(written) << written.error();
  const QImage image(QString::fromStdString(file.string()), "PNG");
  // The folder goes once the picture is in memory, before the checks that may end the test.
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), width);
  EXPECT_EQ(image.height(), height);
  // The centres of the four 32 × 24 blocks, away from the edges where 4:2:0 chroma mixes
  // neighbouring blocks.
  const std::array<QPoint, 4> centres{QPoint(16, 12), QPoint(48, 12), QPoint(16, 36),
                                      QPoint(48, 36)};
  for (std::size_t i = 0; i < 4; ++i) {
    const QColor seen = image.pixelColor(centres[i]);
    const QColor wanted = QColor::fromRgb(colours[i]);
    // A tolerance of 4 allows for rounding in the colour conversion both ways.
    EXPECT_NEAR(seen.red(), wanted.red(), 4) << i;
    EXPECT_NEAR(seen.green(), wanted.green(), 4) << i;
    EXPECT_NEAR(seen.blue(), wanted.blue(), 4) << i;
  }

  // A default DecodedFrame has no planes, so writePng returns an error instead of writing a file.
  DecodedFrame empty;
  EXPECT_EQ(writePng(empty, file).error(), "the picture has no complete 4:2:0 planes");
}

}  // namespace
}  // namespace qel::tablet
