// qel-tablet: the tablet simulator as a program, for people trying a running host and for the
// tests that run the host as a user does. See tabletUsage() for what it does.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "PenStrokes.hpp"
#include "PngFile.hpp"
#include "RunningContext.hpp"
#include "TabletCommandLine.hpp"
#include "TabletSim.hpp"
#include "protocol/RecordCodec.hpp"

namespace {

using namespace qel;
using namespace qel::tablet;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long the handshake waits for the answer to each hello.
constexpr auto kHelloTimeout = 10s;
// The first pairing-code refusal answers the hello without a code, so the user gets three typed
// codes before the handshake gives up.
constexpr int kPairingTries = 3;
// Pen samples go out 120 times a second, about 8.3 ms apart.
constexpr double kSampleInterval = 1.0 / 120;

// Set only by the signal handlers and read by the waiting loops on other threads.
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_pictureAsked{false};

void interrupted(int) {
  g_interrupted = true;
}

// SIGUSR1 only raises a flag; pause reads and clears it, so several signals between two polls
// write one picture.
void pictureAsked(int) {
  g_pictureAsked = true;
}

// Returns exit status 1, so callers can return what it gives.
int fail(const std::string& text) {
  std::fprintf(stderr, "qel-tablet: %s\n", text.c_str());
  return 1;
}

// %g keeps short values short: 2.5 gives "2.5 s", 10 gives "10 s".
std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", value);
  return text;
}

// An io_context run by a thread of its own until the object goes.
// What the decoding thread reports to the main thread.
struct Pictures {
  std::mutex mutex;
  std::condition_variable changed;
  // Written on the decoding thread and read on the main thread, both under mutex.
  int decoded = 0;
  // Counts frame-*.png files, capped by the command's dump limit.
  int dumped = 0;
  // The newest picture, used for the drawing aspect and for now.png and last.png.
  std::optional<DecodedFrame> last;
  std::string dumpError;

  // Waits until at least `count` pictures were decoded, `limit` passes or Ctrl+C.
  bool waitFor(int count, Clock::duration limit) {
    // wait_for with 50 ms slices is needed because the signal handlers do not notify the
    // condition, so Ctrl+C and the deadline are noticed only on waking.
    std::unique_lock lock(mutex);
    const auto giveUp = Clock::now() + limit;
    while (decoded < count) {
      if (g_interrupted || Clock::now() >= giveUp)
        return false;
      changed.wait_for(lock, 50ms);
    }
    return true;
  }
};

// Sleeps `limit`, or less after Ctrl+C; runs `asked` each time the picture of the moment is asked
// for meanwhile.
void pause(Clock::duration limit, const std::function<void()>& asked) {
  // Sleeps in slices of at most 20 ms, so Ctrl+C and SIGUSR1 take effect within about that time.
  const auto until = Clock::now() + limit;
  while (!g_interrupted && Clock::now() < until) {
    // exchange reads and clears the flag in one step, so a signal that arrives right after is not
    // lost.
    if (g_pictureAsked.exchange(false))
      asked();
    std::this_thread::sleep_for(std::min<Clock::duration>(20ms, until - Clock::now()));
  }
}

// Counting acks lets the handshake tell a new answer from those to earlier hellos.
std::size_t helloAckCount(const TabletSim& tablet) {
  std::size_t count = 0;
  for (const auto& message : tablet.received())
    count += message.type == host::protocol::MessageType::helloAck ? 1 : 0;
  return count;
}

// Only the newest helloAck is decoded; if it is unreadable the result is nullopt rather than an
// older ack.
std::optional<host::protocol::HelloAck> lastHelloAck(const TabletSim& tablet) {
  const auto messages = tablet.received();
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->type == host::protocol::MessageType::helloAck) {
      if (auto ack = host::protocol::decodeRecord<host::protocol::HelloAck>(it->payload))
        return std::move(*ack);
      return std::nullopt;
    }
  return std::nullopt;
}

// Says hello (again with the code the user types while the host asks for one) until the host
// accepts; the error says why it did not.
std::expected<host::protocol::HelloAck, std::string> handshake(TabletSim& tablet,
                                                               const TabletCommand& command) {
  std::optional<std::string> token;
  for (int tries = 0;;) {
    // The count is taken before sending, so a higher count afterwards proves an answer to this
    // hello.
    const std::size_t before = helloAckCount(tablet);
    tablet.hello(host::protocol::kProtocolVersion, token, command.takeover);
    if (!tablet.waitUntil([&] { return helloAckCount(tablet) > before || tablet.closed(); },
                          kHelloTimeout))
      return std::unexpected(std::string("the host did not answer the hello within 10 s"));
    // The wait ended because the connection closed with no new ack.
    if (helloAckCount(tablet) == before)
      return std::unexpected(std::string("the host closed the connection"));
    auto ack = lastHelloAck(tablet);
    if (!ack)
      return std::unexpected(std::string("the host's answer to the hello is unreadable"));
    if (ack->accepted)
      return *ack;
    const std::string reason = ack->reason.value_or("");
    if (reason == host::protocol::kBusyReason)
      return std::unexpected("the host is busy with " + ack->busyDeviceName.value_or("a tablet") +
                             " (--takeover takes the session over)");
    if (reason != host::protocol::kPairingCodeReason)
      return std::unexpected("the host refused the hello: " + reason);
    if (tries++ == kPairingTries)
      return std::unexpected(std::string("the pairing code was refused ") +
                             std::to_string(kPairingTries) + " times");
    std::fprintf(stderr, "qel-tablet: %s shows a pairing code; type it: ", ack->macName.c_str());
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line))
      return std::unexpected(std::string("no pairing code was typed"));
    // Trims spaces, tabs and carriage returns at both ends; an all-blank line gives an empty code.
    const auto first = line.find_first_not_of(" \t\r");
    const auto last = line.find_last_not_of(" \t\r");
    token = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
  }
}

// Width / height of what the pen draws on: the picture when there is one, else the active
// display the host reported, else square.
double drawingAspect(const Pictures& pictures, const host::protocol::ServerState& state) {
  // The height > 0 checks avoid dividing by zero. When no display is active, the main display is
  // used; for example, 2732 x 2048 gives about 1.334.
  if (pictures.last && pictures.last->height > 0)
    return static_cast<double>(pictures.last->width) / pictures.last->height;
  for (const auto& display : state.displays)
    if ((state.activeDisplayID ? display.id == *state.activeDisplayID : display.isMain) &&
        display.pixelsHeight > 0)
      return static_cast<double>(display.pixelsWidth) / static_cast<double>(display.pixelsHeight);
  return 1;
}

void draw(TabletSim& tablet, const std::vector<PenPoint>& path, float force) {
  const auto start = Clock::now();
  // Samples are stamped in seconds since the steady clock's epoch, from the moment the stroke
  // starts.
  const double startSeconds = std::chrono::duration<double>(start.time_since_epoch()).count();
  const auto samples = penStroke(path, force, startSeconds, kSampleInterval);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Waits until an absolute time counted from the start, so delays do not add up: sample i
    // leaves at i / 120 s.
    std::this_thread::sleep_until(
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(i) * kSampleInterval)));
    tablet.pencil(std::span(&samples[i], 1));
  }
}

int run(const TabletCommand& command) {
  FILE* latencyLog = nullptr;
  if (command.latencyLog) {
    // The log and the dump folder are prepared before connecting, so a bad path fails before the
    // host is touched.
    latencyLog = std::fopen(command.latencyLog->c_str(), "w");
    if (!latencyLog)
      return fail("cannot write " + command.latencyLog->string());
  }
  if (command.dumpFrames) {
    std::error_code error;
    std::filesystem::create_directories(*command.dumpFrames, error);
    if (error)
      return fail("cannot make " + command.dumpFrames->string() + ": " + error.message());
  }

  Pictures pictures;
  RunningContext network;
  RunningContext decoding;

  TabletSim::Options options;
  options.deviceName = command.deviceName;
  options.deviceID = command.deviceID;
  options.capabilities = command.capabilities;
  options.screenPoints = command.screenPoints;
  options.useUdpVideo = !command.tcpVideo;
  // Decoding gets a thread of its own, so a slow decoder does not delay the reading of datagrams
  // or their arrival times.
  options.video.decoding = &decoding.io;
  // Runs on the network thread. Each line holds the id, the pts and (arrival - pts) in ms; for
  // example, pts 100.000 arriving at 100.025 gives 25.000.
  options.video.onFrame = [latencyLog](const VideoReceiver::Frame& frame) {
    if (!latencyLog)
      return;
    const double arrived = std::chrono::duration<double>(frame.arrived.time_since_epoch()).count();
    std::fprintf(latencyLog, "%u %.6f %.3f\n", frame.id, frame.pts, (arrived - frame.pts) * 1000);
  };
  // Runs on the decoding thread; the lock is needed because the main thread reads the same fields.
  options.video.onPicture = [&pictures, &command](const DecodedFrame& picture) {
    std::lock_guard lock(pictures.mutex);
    ++pictures.decoded;
    // A size line is printed for the first picture and again each time the size changes.
    if (!pictures.last || pictures.last->width != picture.width ||
        pictures.last->height != picture.height)
      std::fprintf(stderr, "qel-tablet: pictures of %dx%d\n", picture.width, picture.height);
    pictures.last = picture;
    if (command.dumpFrames && pictures.dumped < command.dumpLimit) {
      ++pictures.dumped;
      char name[32];
      // The file is named by frame id, padded to six digits: frame 42 gives frame-000042.png.
      std::snprintf(name, sizeof name, "frame-%06u.png", picture.frameID);
      if (auto written = writePng(picture, *command.dumpFrames / name); !written)
        pictures.dumpError = written.error();
    }
    // Wakes waitFor on the main thread.
    pictures.changed.notify_all();
  };

  asio::ip::tcp::resolver resolver(network.io);
  asio::error_code error;
  const auto found = resolver.resolve(command.host, std::to_string(command.port), error);
  if (error || found.empty())
    return fail("cannot find " + command.host + ": " + error.message());
  // Connects to the first resolved address only.
  auto connected = TabletSim::connect(network.io, found.begin()->endpoint(), options);
  if (!connected)
    return fail(connected.error());
  TabletSim& tablet = **connected;

  // Every way out after connecting: goodbye, then the threads stop before the tablet goes (its
  // handlers run on them).
  const auto finish = [&](int status) {
    tablet.goodbye();
    tablet.close();
    tablet.waitForSent(2s);
    decoding.stop();
    network.stop();
    if (latencyLog)
      std::fclose(latencyLog);
    std::lock_guard lock(pictures.mutex);
    // The newest picture is also kept as last.png once the run ends.
    if (command.dumpFrames && pictures.last) {
      if (auto written = writePng(*pictures.last, *command.dumpFrames / "last.png"); !written)
        pictures.dumpError = written.error();
    }
    if (!pictures.dumpError.empty())
      std::fprintf(stderr, "qel-tablet: a picture was not written: %s\n",
                   pictures.dumpError.c_str());
    // The statistics line is printed only when UDP video was started.
    if (auto* video = tablet.udpVideo()) {
      const auto stats = video->stats();
      std::printf(
          "frames=%d keyframes=%d configs=%d decoded=%d undecodable=%d gaps=%d nacks=%d "
          "retransmits=%d\n",
          stats.frames, stats.keyframes, stats.configs, stats.decoded, stats.undecodable,
          stats.gaps, stats.nacksSent, stats.retransmitsReceived);
      if (const auto decodeError = video->decodeError(); !decodeError.empty())
        std::fprintf(stderr, "qel-tablet: last decoding error: %s\n", decodeError.c_str());
    }
    return status;
  };

  const auto accepted = handshake(tablet, command);
  if (!accepted)
    return finish(fail(accepted.error()));
  std::fprintf(stderr, "qel-tablet: accepted by %s\n", accepted->macName.c_str());

  if (!command.noVideo) {
    // Video goes over the control link when the user asks for it or when the ack offers no UDP
    // port.
    const bool overLink = command.tcpVideo || !accepted->videoUDPPort;
    auto started = overLink
                       ? tablet.startTcpVideo()
                       : tablet.startUdpVideo(static_cast<std::uint16_t>(*accepted->videoUDPPort));
    if (!started)
      return finish(fail(started.error()));
    // The TCP request is sent only when the user asked for it, not when the host merely offered no
    // UDP port.
    if (command.tcpVideo)
      tablet.requestTCPVideo();
    if (!pictures.waitFor(1, std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(command.videoTimeout))))
      return finish(g_interrupted ? 1 : fail("no video within " + seconds(command.videoTimeout)));
  }

  std::vector<PenPoint> path;
  double aspect = 1;
  {
    // The lock is needed because the decoding thread may replace pictures.last.
    std::lock_guard lock(pictures.mutex);
    aspect = drawingAspect(pictures, accepted->state);
  }
  // A stroke takes precedence over a circle; the aspect is used only for the circle, so it is
  // drawn round on the picture.
  if (command.stroke)
    path = linePath(command.stroke->first, command.stroke->second, command.moves);
  else if (command.circle)
    path = circlePath(command.circle->centre, command.circle->radius, aspect, command.moves);
  if (!path.empty() && !g_interrupted)
    draw(tablet, path, command.force);

  // The picture of the moment as DIR/now.png, written beside and renamed so that a reader never
  // finds half of it.
  const auto writePictureNow = [&] {
    std::lock_guard lock(pictures.mutex);
    if (!command.dumpFrames || !pictures.last)
      return;
    const auto part = *command.dumpFrames / "now.part";
    if (auto written = writePng(*pictures.last, part); !written) {
      pictures.dumpError = written.error();
      return;
    }
    std::error_code renamed;
    // std::filesystem::rename replaces an existing now.png.
    std::filesystem::rename(part, *command.dumpFrames / "now.png", renamed);
    if (renamed)
      pictures.dumpError = "now.png: " + renamed.message();
  };
  // During this wait, each SIGUSR1 writes now.png.
  pause(
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(command.duration)),
      writePictureNow);
  // A connection closed by the host during the run makes the exit status a failure.
  if (tablet.closed())
    return finish(fail("the host closed the connection"));
  return finish(0);
}

}  // namespace

// Exit status 2 for bad arguments, 0 after printing the help, otherwise the status from run.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto command = parseTabletCommand(args);
  if (!command) {
    std::fprintf(stderr, "qel-tablet: %s (--help lists the options)\n", command.error().c_str());
    return 2;
  }
  if (command->help) {
    std::fputs(tabletUsage().c_str(), stdout);
    return 0;
  }
  // Ctrl+C ends the run early, still with a goodbye. No SA_RESTART: a pending read of the
  // pairing code returns.
  struct sigaction action {};
  // SIGINT and SIGTERM share one handler; sa_flags stays zero.
  action.sa_handler = interrupted;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  struct sigaction asking {};
  asking.sa_handler = pictureAsked;
  // With SA_RESTART, asking for a picture does not interrupt the pairing-code read or other
  // blocking calls.
  asking.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &asking, nullptr);
  return run(*command);
}
