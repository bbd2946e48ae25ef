// The whole video path on the X display in $DISPLAY, wired as the host wires it: the capture
// engine grabs on "qelhost.capture" when the encoder is about to be free, at 60 frames a second
// at most (MIT-SHM, then BGRX to I420), the
// video encoder compresses on "qelhost.encoder" (libx264, or libx265 with --codec hevc), and the
// UDP video sender cuts, paces and sends on "qelhost.network" to a counting receiver on loopback
// that opened the flow with a hello. A measuring tool: it prints one line with the frames a second
// that reach the receiver whole, the process's CPU time per frame (the receiver's thread left out),
// and the latency from the grab request (the frame's capture stamp, which every datagram carries)
// to the kernel's receive stamp of the frame's last datagram, median and 95th percentile.
//   video_path [--seconds 20] [--warmup 2] [--codec h264|hevc]
//              [--quality retina|balanced|performance] [--mbit N] [--threads N]
// The quality sets the longest capture side and the bit rate as the stream qualities do (retina:
// no limit, 40 Mbit/s; balanced: 2560, 25; performance: 1920, 15); --mbit overrides the rate.
// The receiver runs on the CPUs the process was not given (taskset), when there are any.
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LoopbackLink.hpp"
#include "frames/FramePath.hpp"
#include "frames/FrameSink.hpp"
#include "frames/StatsAccumulator.hpp"
#include "platform/linux/av/LibavVideoCompression.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"
#include "protocol/VideoDatagrams.hpp"
#include "runtime/Logger.hpp"
#include "runtime/SerialQueue.hpp"
#include "video/CaptureEngine.hpp"
#include "video/VideoEncoder.hpp"
#include "video/VideoUDPSender.hpp"

namespace {

using namespace qel;

struct Options {
  double seconds = 20, warmup = 2;
  bool hevc = false;
  std::string quality = "balanced";
  int longestSide = 2560;
  double mbit = 25;
  int threads = 0;
};

struct Quality {
  std::string_view name;
  int longestSide;
  double mbit;
};
constexpr Quality kQualities[] = {
    {"retina", 0, 40}, {"balanced", 2560, 25}, {"performance", 1920, 15}};

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  std::optional<double> mbit;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--seconds")
      o.seconds = std::atof(value);
    else if (key == "--warmup")
      o.warmup = std::atof(value);
    else if (key == "--codec" &&
             (std::string_view(value) == "h264" || std::string_view(value) == "hevc"))
      o.hevc = std::string_view(value) == "hevc";
    else if (key == "--quality")
      o.quality = value;
    else if (key == "--mbit")
      mbit = std::atof(value);
    else if (key == "--threads")
      o.threads = std::atoi(value);
    else
      return std::nullopt;
  }
  if (argc % 2 == 0)
    return std::nullopt;
  const auto* quality = std::find_if(std::begin(kQualities), std::end(kQualities),
                                     [&](const Quality& q) { return q.name == o.quality; });
  if (quality == std::end(kQualities))
    return std::nullopt;
  o.longestSide = quality->longestSide;
  o.mbit = mbit.value_or(quality->mbit);
  return o;
}

double seconds(const timespec& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double clockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return seconds(t);
}

double processCpuSeconds() {
  return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// The host clock is steady_clock, CLOCK_MONOTONIC; datagrams carry its seconds.
double monotonicSeconds() {
  return clockSeconds(CLOCK_MONOTONIC);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
  return values[at];
}

// One frame as the receiver saw it.
struct Arrival {
  double pts = 0;    // the capture stamp, host clock seconds
  double first = 0;  // kernel receive stamp of its first datagram, host clock seconds
  double last = 0;   // the same of the datagram that completed it
  std::size_t bytes = 0;
  bool keyframe = false;
};

// When each frame, known by its capture stamp, left the capture and the encoder. Any thread.
class Stages {
 public:
  void captured(double pts) { mark(pts, &Times::captured); }
  void encoded(double pts) { mark(pts, &Times::encoded); }
  struct Times {
    double captured = 0, encoded = 0;
  };
  // After the path has stopped.
  std::optional<Times> of(double pts) const {
    auto found = m_times.find(pts);
    if (found == m_times.end() || found->second.captured == 0 || found->second.encoded == 0)
      return std::nullopt;
    return found->second;
  }

 private:
  void mark(double pts, double Times::*stage) {
    const double now = monotonicSeconds();
    std::lock_guard lock(m_mutex);
    m_times[pts].*stage = now;
  }
  std::mutex m_mutex;
  std::map<double, Times> m_times;
};

// A UDP socket on loopback that opens the sender's flow with a hello, then counts datagrams and
// reassembles nothing but the set of fragments of each frame, stamped by the kernel on receipt.
class CountingReceiver {
 public:
  bool open() {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
      return false;
    const int on = 1, buffer = 8 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    timeval wake{0, 100'000};  // so that the thread sees the end
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  }
  ~CountingReceiver() {
    stop();
    if (m_fd >= 0)
      close(m_fd);
  }

  void hello(std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const auto datagram = qel::host::protocol::helloDatagram("video-path-bench");
    sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

  void start(const cpu_set_t* cpus) {
    m_thread = std::thread([this, cpus = cpus ? std::optional<cpu_set_t>(*cpus) : std::nullopt] {
      if (cpus)
        pthread_setaffinity_np(pthread_self(), sizeof *cpus, &*cpus);
      run();
    });
    pthread_getcpuclockid(m_thread.native_handle(), &m_cpuClock);
  }
  void stop() {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
  }

  double cpuSeconds() const { return clockSeconds(m_cpuClock); }
  long datagrams() const { return m_datagrams.load(); }
  // After stop().
  const std::vector<Arrival>& frames() const { return m_done; }
  std::size_t incomplete() const { return m_partial.size(); }

 private:
  struct Partial {
    std::vector<bool> seen;
    std::size_t count = 0, bytes = 0;
    double first = 0;
  };

  void run() {
    constexpr std::size_t kBatch = 64;
    std::vector<std::array<std::uint8_t, 2048>> buffers(kBatch);
    std::vector<std::array<char, 256>> controls(kBatch);
    std::vector<iovec> iov(kBatch);
    std::vector<mmsghdr> messages(kBatch);
    while (!m_stop) {
      for (std::size_t i = 0; i < kBatch; ++i) {
        iov[i] = {buffers[i].data(), buffers[i].size()};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &iov[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_control = controls[i].data();
        messages[i].msg_hdr.msg_controllen = controls[i].size();
      }
      const int got = recvmmsg(m_fd, messages.data(), kBatch, MSG_WAITFORONE, nullptr);
      if (got <= 0)
        continue;
      // Kernel stamps are CLOCK_REALTIME; the offset to the host clock, read now, follows any
      // adjustment of the wall clock.
      const double offset = clockSeconds(CLOCK_REALTIME) - monotonicSeconds();
      for (int i = 0; i < got; ++i) {
        const auto& message = messages[static_cast<std::size_t>(i)];
        double stamp = monotonicSeconds();
        for (cmsghdr* c = CMSG_FIRSTHDR(&message.msg_hdr); c;
             c = CMSG_NXTHDR(const_cast<msghdr*>(&message.msg_hdr), c))
          if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec t{};
            std::memcpy(&t, CMSG_DATA(c), sizeof t);
            stamp = seconds(t) - offset;
          }
        take(std::span(buffers[static_cast<std::size_t>(i)].data(), message.msg_len), stamp);
      }
      m_datagrams.fetch_add(got);
    }
  }

  void take(std::span<const std::uint8_t> datagram, double stamp) {
    const auto header = qel::host::protocol::readFragmentHeader(datagram);
    if (!header || header->index >= header->count)
      return;
    auto& part = m_partial[header->frameID];
    if (part.seen.empty()) {
      part.seen.assign(header->count, false);
      part.first = stamp;
    }
    if (part.seen.size() != header->count || part.seen[header->index])
      return;
    part.seen[header->index] = true;
    part.bytes += datagram.size() - qel::host::protocol::kFragmentHeaderBytes;
    if (++part.count < header->count)
      return;
    m_done.push_back({header->pts, part.first, stamp, part.bytes, header->isKeyframe});
    m_partial.erase(header->frameID);
  }

  int m_fd = -1;
  std::thread m_thread;
  clockid_t m_cpuClock = CLOCK_THREAD_CPUTIME_ID;
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_datagrams{0};
  // Receiver thread only, until stop().
  std::map<std::uint32_t, Partial> m_partial;
  std::vector<Arrival> m_done;
};

// The CPUs of the machine that the process was not given, or none.
std::optional<cpu_set_t> otherCpus() {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0)
    return std::nullopt;
  cpu_set_t others;
  CPU_ZERO(&others);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  for (long cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu)
    if (!CPU_ISSET(static_cast<std::size_t>(cpu), &mine))
      CPU_SET(static_cast<std::size_t>(cpu), &others);
  if (CPU_COUNT(&others) == 0)
    return std::nullopt;
  return others;
}

// Waits for a reply posted to another queue.
class Latch {
 public:
  void open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = false;
};

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: video_path [--seconds 20] [--warmup 2] [--codec h264|hevc] "
                 "[--quality retina|balanced|performance] [--mbit N] [--threads N]\n");
    return 2;
  }
  const Options& o = *options;

  qel::host::linux_system::SystemClock clock;
  qel::host::runtime::StderrLogSink logs;
  qel::host::runtime::SerialQueue main("qelhost.main", clock);
  qel::host::runtime::SerialQueue captureQueue("qelhost.capture", clock);
  qel::host::runtime::SerialQueue encoderQueue("qelhost.encoder", clock);
  qel::host::runtime::SerialQueue network("qelhost.network", clock);

  qel::host::linux_x11::X11DisplayCatalog displays("", main);
  qel::host::linux_x11::X11ScreenCapture capture("");
  auto compression = qel::host::linux_av::makeLibavVideoCompression(
      {.allowSoftwareHevc = o.hevc, .threads = o.threads});
  host::video::CaptureEngine engine(capture, displays, captureQueue);
  host::video::VideoEncoder encoder(*compression, encoderQueue, logs);
  auto made = host::video::VideoUDPSender::make(
      network, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
  if (!made) {
    std::fprintf(stderr, "video_path: %s\n", made.error().description.c_str());
    return 1;
  }
  std::shared_ptr<host::video::VideoUDPSender> sender = std::move(*made);

  // The host's frame path, wired by the host's own call: configurations go over a control link
  // on loopback, frames to the flow.
  bench::LoopbackLink control;
  qel::host::frames::FrameSink sink(clock, std::make_shared<qel::host::frames::StatsAccumulator>(),
                                    {});
  // A tablet whose hello was accepted, as the connection session publishes it.
  qel::host::link::SharedOutputRoute route;
  route.publish({.peer = control.link, .handshakeDone = true});
  qel::host::frames::connectFramePath(engine, encoder, sink, route, sender.get());
  // Each stage counted on its way through.
  std::atomic<long> captured{0}, encoded{0}, configs{0};
  Stages stages;
  engine.onFrame = [&, toEncoder = std::move(engine.onFrame)](host::platform::FrameRef frame,
                                                              qel::host::base::MonoTime pts) {
    captured.fetch_add(1, std::memory_order_relaxed);
    stages.captured(std::chrono::duration<double>(pts.time_since_epoch()).count());
    toEncoder(std::move(frame), pts);
  };
  encoder.onEncodedFrame =
      [&, toSink = std::move(encoder.onEncodedFrame)](host::video::VideoEncoder::Output output) {
        encoded.fetch_add(1, std::memory_order_relaxed);
        stages.encoded(output.frame.pts);
        if (output.config)
          configs.fetch_add(1, std::memory_order_relaxed);
        toSink(std::move(output));
      };
  sender->onFlowReady = [&encoder] { encoder.requestKeyframe(); };

  CountingReceiver receiver;
  if (!receiver.open()) {
    std::fprintf(stderr, "video_path: cannot open the receiving socket\n");
    return 1;
  }
  const auto receiverCpus = otherCpus();
  receiver.start(receiverCpus ? &*receiverCpus : nullptr);
  while (sender->port() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  receiver.hello(sender->port());
  while (!sender->hasFlow())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  encoder.applyBitrate(static_cast<std::int64_t>(o.mbit * 1e6));
  Latch started;
  std::optional<qel::host::base::PlatformError> failure;
  engine.start(host::video::CaptureSource::display(displays.mainDisplayId()), o.longestSide, 60,
               main, [&](std::optional<qel::host::base::PlatformError> error) {
                 failure = std::move(error);
                 started.open();
               });
  started.wait();
  if (failure) {
    std::fprintf(stderr, "video_path: %s\n", failure->description.c_str());
    return 1;
  }
  const auto size = engine.captureSize();
  encoderQueue.sync([&] { encoder.prepare(size.width, size.height); });

  std::this_thread::sleep_for(std::chrono::duration<double>(o.warmup));
  const long captured0 = captured.load();
  const double cpu0 = processCpuSeconds(), rx0 = receiver.cpuSeconds();
  const double t0 = monotonicSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  const double t1 = monotonicSeconds();
  const double cpu1 = processCpuSeconds(), rx1 = receiver.cpuSeconds();
  const long captured1 = captured.load();

  Latch stopped;
  engine.stop(main, [&] { stopped.open(); });
  stopped.wait();
  // The frames grabbed inside the window finish their way before the receiver stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  receiver.stop();
  // No output reaches the sender after this; the sender's last reference goes once its queue
  // has stopped.
  encoderQueue.sync([&] { encoder.invalidate(); });
  network.stop();
  sender.reset();

  std::vector<double> latencies, grabbing, encoding, sending, pacing;
  std::size_t bytes = 0, keyframes = 0;
  for (const auto& frame : receiver.frames()) {
    if (frame.pts < t0 || frame.pts >= t1)
      continue;
    latencies.push_back((frame.last - frame.pts) * 1000);
    if (const auto times = stages.of(frame.pts)) {
      grabbing.push_back((times->captured - frame.pts) * 1000);
      encoding.push_back((times->encoded - times->captured) * 1000);
      sending.push_back((frame.first - times->encoded) * 1000);
      pacing.push_back((frame.last - frame.first) * 1000);
    }
    bytes += frame.bytes;
    keyframes += frame.keyframe ? 1u : 0u;
  }
  const double wall = t1 - t0;
  const double frames = static_cast<double>(latencies.size());
  const double cpu = (cpu1 - cpu0) - (rx1 - rx0);
  std::printf(
      "video_path size=%dx%d encoder=\"%s\" quality=%s mbit_asked=%.0f requested=60 "
      "frames=%zu fps=%.1f captured_fps=%.1f cpu_ms_per_frame=%.2f cpu_cores=%.2f "
      "lat_grab_to_last_dgram_ms_median=%.2f p95=%.2f max=%.2f mbit_s=%.1f keyframes=%zu "
      "configs=%ld incomplete_frames=%zu receiver_cpu_s=%.2f stages_ms_median[grab_convert=%.2f "
      "queue_encode=%.2f to_first_dgram=%.2f first_to_last_dgram=%.2f]\n",
      size.width, size.height, encoder.encoderInfo().name.c_str(), o.quality.c_str(), o.mbit,
      latencies.size(), frames / wall, static_cast<double>(captured1 - captured0) / wall,
      frames > 0 ? cpu * 1000 / frames : 0.0, cpu / wall, percentile(latencies, 0.5),
      percentile(latencies, 0.95), percentile(latencies, 1.0),
      static_cast<double>(bytes) * 8 / wall / 1e6, keyframes, configs.load(), receiver.incomplete(),
      rx1 - rx0, percentile(grabbing, 0.5), percentile(encoding, 0.5), percentile(sending, 0.5),
      percentile(pacing, 0.5));
  return 0;
}
