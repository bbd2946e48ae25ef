// Screen capture over a SimDesktop: displays and windows of the desktop are the shareable content;
// a stream ticks on its delivery executor's clock and delivers frames as the source's script says.
// A frame's first luma byte holds its number (from 1, modulo 256), so tests can tell frames apart.
// A window's still is of one colour: red is the low byte of its id, green 0x40, blue 0x80.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "doubles/platform/SimDesktop.hpp"
#include "platform/ScreenCapture.hpp"

namespace qel::host::doubles {

struct SimCaptureScript {
  enum class Kind : unsigned char {
    Moving,     // a frame every tick
    Still,      // one frame after the start, then none
    FailStart,  // the start fails with `error`, and so does a window's still
    StopAfter,  // `frames` frames, then the stream stops by itself with `error`
    Silent,     // runs without ever delivering a frame
  };
  Kind kind = Kind::Moving;
  base::PlatformError error;
  int frames = 0;
};

class SimScreenCapture final : public platform::ScreenCapture {
 public:
  explicit SimScreenCapture(SimDesktop& desktop) : m_desktop(desktop) {}

  // The script of the display or window with `id` (Moving when none is set).
  void setScript(std::uint32_t id, SimCaptureScript script);
  // The next content queries fail with `error` (none: they answer again).
  void failContent(std::optional<base::PlatformError> error);

  // Every configuration a stream started with, oldest first.
  std::vector<platform::StreamConfig> started() const;
  // Streams started and not yet stopped (by the caller or by themselves).
  int running() const;
  std::vector<base::RectD> sourceRectUpdates() const;
  // How often the shareable content was asked for.
  int contentQueries() const;
  // The windows whose stills were asked for, in order.
  std::vector<std::uint32_t> screenshots() const;

  base::Result<platform::ShareableContent> shareableContent(bool onScreenOnly) override;
  base::Result<std::unique_ptr<platform::CaptureStream>> start(
      const platform::StreamConfig& config, runtime::Executor& delivery,
      platform::FrameHandler onFrame, platform::StopHandler onStoppedByItself) override;
  base::Result<base::Image> screenshot(std::uint32_t windowId, int width, int height) override;
  // A display's still is of one colour, drawn from its id, at its size scaled to fit.
  base::Result<base::Image> displayScreenshot(std::uint32_t displayId, int width,
                                              int height) override;

 private:
  class Stream;
  SimDesktop& m_desktop;
  mutable std::mutex m_mutex;
  std::map<std::uint32_t, SimCaptureScript> m_scripts;
  std::optional<base::PlatformError> m_contentFailure;
  std::vector<platform::StreamConfig> m_started;
  std::vector<base::RectD> m_rectUpdates;
  std::vector<std::uint32_t> m_screenshots;
  int m_running = 0;
  int m_contentQueries = 0;
};

}  // namespace qel::host::doubles
