// The encoder on a real queue: frames arrive from a capture thread while the owner's thread
// changes the size, asks for keyframes, changes the rate and reads the encoder's name. Run under
// ThreadSanitizer (label "threads"); the waits are for the frames themselves, never on time.
#include "video/VideoEncoder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "doubles/platform/FakeVideoCompression.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "runtime/SerialQueue.hpp"

namespace qel::host::video {
namespace {

using namespace std::chrono_literals;

TEST(VideoEncoderThreads, EveryFrameThatLeavesHasTheSizeOfTheCompressorThatMadeIt) {
  linux_system::SystemClock clock;
  runtime::SerialQueue queue("qelhost.encoder", clock);
  doubles::RecordingLogSink logs;
  doubles::FakeVideoCompression compression;
  VideoEncoder encoder(compression, queue, logs);

  // A frame's tag is its width in units of 16 pixels, so an output names the size it was made at.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<VideoEncoder::Output> outputs;
  encoder.onEncodedFrame = [&](VideoEncoder::Output output) {
    std::lock_guard lock(mutex);
    outputs.push_back(std::move(output));
    changed.notify_all();
  };

  const int widths[] = {64, 128, 192};
  queue.sync([&] { encoder.prepare(widths[0], 48); });
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    while (!stop) {
      for (int w : widths) {
        auto frame = std::make_shared<platform::VideoFrame>();
        frame->resize(w, 48);
        frame->y()[0] = static_cast<std::uint8_t>(w / 16);
        encoder.encode(std::move(frame), clock.now());
      }
      std::this_thread::yield();
    }
  });

  for (int round = 1; round <= 30; ++round) {
    const int w = widths[round % 3];
    queue.sync([&] { encoder.prepare(w, 48); });
    encoder.requestKeyframe();
    encoder.applyBitrate(round % 2 ? 25'000'000 : 40'000'000);
    EXPECT_EQ(encoder.encoderInfo().name, "HEVC (simulated)");
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 30s, [&] {
      return !outputs.empty() &&
             outputs.back().frame.data.at(outputs.back().frame.data.size() - 5) == w / 16;
    }));
  }
  stop = true;
  capture.join();
  queue.sync([&] { encoder.invalidate(); });

  std::lock_guard lock(mutex);
  std::int64_t configured = 0;
  for (const auto& output : outputs) {
    if (output.config)
      configured = output.config->width;
    const auto& data = output.frame.data;
    EXPECT_EQ(data.at(data.size() - 5) * 16, configured)
        << "no frame of an older compressor after a config";
  }
}

}  // namespace
}  // namespace qel::host::video
