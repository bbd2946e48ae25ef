// The watch over a streamed window, every 0.5 s while it streams: whether it is still in sight on
// the current workspace (the input path brings it forward when not), and whether its size changed
// enough that the stream must restart at the new size, which also tells auto-fit that the user
// resized it by hand.
#pragma once

#include <functional>
#include <memory>

#include "platform/WindowCatalog.hpp"
#include "runtime/Executor.hpp"
#include "runtime/TaskHandle.hpp"
#include "server/AutoFit.hpp"
#include "server/ContentRectShare.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::server {

// Main thread.
class SourceTracker {
 public:
  static constexpr base::Duration kPeriod = std::chrono::milliseconds(500);
  // A change of more than this many points in width or height restarts the stream.
  static constexpr double kResizeThreshold = 8;

  // Every hook is called on the main thread and must be set.
  struct Hooks {
    std::function<bool()> isStreaming;
    std::function<video::CaptureSource()> activeSource;
    // Reads the content rectangle again (and passes it on to the input path).
    std::function<void()> updateContentRect;
    std::function<base::RectD()> contentRect;
    // Starts the stream again on the active source.
    std::function<void()> restartStream;
  };

  SourceTracker(runtime::Executor& main, platform::WindowCatalog& windows, ContentRectShare& share,
                AutoFit& autoFit, Hooks hooks);

  // After every successful start of a stream: watches `source` when it is a window, measuring
  // changes from `contentRect`'s size; any other source ends the watch.
  void start(const video::CaptureSource& source, base::RectD contentRect);
  // When the stream stops.
  void stop();
  bool tracking() const { return static_cast<bool>(m_timer); }

 private:
  void tick();

  runtime::Executor& m_main;
  platform::WindowCatalog& m_windows;
  ContentRectShare& m_share;
  AutoFit& m_autoFit;
  Hooks m_hooks;
  base::SizeD m_box;  // the content size the stream last (re)started with
  std::unique_ptr<runtime::RepeatingTimer> m_timer;
};

}  // namespace qel::host::server
