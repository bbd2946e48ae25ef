// Capturing the screen: what can be captured (displays, applications, windows), and streams of
// frames of one display, one window, or the windows of some applications on one display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Types.hpp"
#include "platform/VideoFrame.hpp"
#include "platform/WindowCatalog.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::platform {

struct ShareableApp {
  std::int32_t pid = 0;
  std::string name;
  std::string appKey;
  bool operator==(const ShareableApp&) const = default;
};

struct ShareableWindow {
  std::uint32_t id = 0;
  base::RectD frame;  // global points
  int layer = 0;
  std::optional<std::string> title;
  std::optional<ShareableApp> owner;
  bool onScreen = false;
  bool operator==(const ShareableWindow&) const = default;
};

struct ShareableContent {
  std::vector<std::pair<std::uint32_t, base::RectD>> displays;  // id and global frame in points
  std::vector<ShareableApp> apps;
  std::vector<ShareableWindow> windows;
};

enum class FilterKind : unsigned char { Display, Window, DisplayWithApps };

struct StreamConfig {
  FilterKind kind = FilterKind::Display;
  std::uint32_t displayId = 0, windowId = 0;
  std::vector<std::int32_t> pids;  // DisplayWithApps
  int width = 0, height = 0;       // of the frames, in pixels
  // The part of the display captured, in points relative to the display's top-left corner; the
  // whole display without it.
  std::optional<base::RectD> sourceRect;
  bool scaleToFit = false;  // a window keeps its aspect ratio inside the frame
  int fps = 60;
  int queueDepth = 5;  // frames that may be held at once, delivered and not yet released
  bool showCursor = true;
  // Frames only when asked for (CaptureStream::requestFrame), one for each request and the first
  // one unasked; otherwise one every 1/fps s while the picture changes. Either way no two grabs
  // start less than 1/fps s apart and a still picture delivers nothing.
  bool framesOnRequest = false;
  bool operator==(const StreamConfig&) const = default;
};

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // Any thread. Moves the captured part of the display; the frame size stays.
  virtual void updateSourceRect(base::RectD rect) = 0;
  // Any thread; only for a stream of frames on request. The next frame, once the picture has
  // changed, is wanted by `readyBy`: its grab starts early enough to end then (as long as grabs
  // take what they took lately), so that its conversion, which needs the CPUs, starts when the
  // frame's consumer is done with them; and not before 1/fps s after the previous grab. A later
  // request replaces one not yet served.
  virtual void requestFrame(base::MonoTime readyBy) = 0;
  // Any thread. No frame and no stop report is delivered after `done`, which runs on the
  // delivery executor. Stopping a stream that has stopped by itself just calls `done`.
  virtual void stop(std::function<void()> done) = 0;
};

using FrameHandler = std::function<void(FrameRef, base::MonoTime pts)>;
using StopHandler = std::function<void(std::optional<base::PlatformError>)>;

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Any thread but the main one (it talks to the window system).
  virtual base::Result<ShareableContent> shareableContent(bool onScreenOnly) = 0;
  // Called on `delivery`. Frames and the report of a stream that ends by itself (a window that
  // closed) arrive on `delivery`. A still picture delivers no frames.
  virtual base::Result<std::unique_ptr<CaptureStream>> start(const StreamConfig& config,
                                                             runtime::Executor& delivery,
                                                             FrameHandler onFrame,
                                                             StopHandler onStoppedByItself) = 0;
  // Any thread but the main one and a stream's delivery queue: it waits on the window system.
  // One still of the window alone, scaled to fit inside `width` x `height` pixels with its aspect
  // kept, without the cursor. Fails for a window that is gone or has no pixels to show.
  virtual base::Result<base::Image> screenshot(std::uint32_t windowId, int width, int height) = 0;
  // As `screenshot`, of the whole display `displayId` (what it shows, every window on it). Fails
  // for a display that is not active.
  virtual base::Result<base::Image> displayScreenshot(std::uint32_t displayId, int width,
                                                      int height) = 0;
};

}  // namespace qel::host::platform

namespace qel::host::platform {
// The domain of the capture's own errors (a stream that cannot start or goes on no longer).
inline constexpr char kScreenCaptureErrorDomain[] = "qel.capture";
// The report of a window stream whose window has closed.
base::PlatformError capturedWindowClosed();
// Adds `window` (listed front to back) and its owner, once per process, to `content`.
void addShareableWindow(ShareableContent& content, const WindowInfo& window);
}  // namespace qel::host::platform
