/*
 * Simulates screen capture over a SimDesktop for tests. start copies the script for the source's
 * id, records the configuration and counts the stream as running, then returns a Stream whose
 * shared State is ticked by a repeating timer on the delivery executor. Each tick weighs the
 * script, whether the window still exists and any pending frame request, then may deliver a
 * numbered black frame from a pool. A stream leaves the running count once, whether the caller
 * stops it, destroys it or it ends by itself. Stills are solid-colour images, and every query is
 * logged for tests to read back.
 */
#include "doubles/platform/SimScreenCapture.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

#include "runtime/TaskHandle.hpp"

namespace qel::host::doubles {

// State is shared so that timer callbacks and posted tasks can hold only weak pointers. Once the
// Stream and its State are gone, those callbacks find nothing and do nothing.
class SimScreenCapture::Stream final : public platform::CaptureStream {
 public:
  Stream(SimScreenCapture& owner, platform::StreamConfig config, SimCaptureScript script,
         runtime::Executor& delivery, platform::FrameHandler onFrame,
         platform::StopHandler onStopped)
      : m_state(std::make_shared<State>(owner, std::move(config), script, delivery,
                                        std::move(onFrame), std::move(onStopped))) {
    // The tick interval is one second divided by the frame rate, in base::Duration units. At 30
    // fps, for example, a tick comes every 1/30 s.
    const auto interval =
        std::chrono::duration_cast<base::Duration>(std::chrono::seconds(1)) / m_state->config.fps;
    std::weak_ptr<State> weak = m_state;
    // The weak capture keeps the timer from holding State alive.
    m_state->timer = std::make_unique<runtime::RepeatingTimer>(delivery, interval, [weak] {
      if (auto state = weak.lock())
        state->tick();
    });
  }
  // halt counts only once, so destroying a stream that was already stopped does not lower the
  // running count again.
  ~Stream() override { m_state->halt(); }

  // The rectangle is only logged for sourceRectUpdates; frames do not change with it.
  void updateSourceRect(base::RectD rect) override {
    std::lock_guard lock(m_state->owner.m_mutex);
    m_state->owner.m_rectUpdates.push_back(rect);
  }

  // The request is posted so that wantedBy is written only on the delivery executor, like tick. A
  // later request replaces an earlier one.
  void requestFrame(base::MonoTime readyBy) override {
    std::weak_ptr<State> weak = m_state;
    m_state->delivery.post([weak, readyBy] {
      if (auto state = weak.lock())
        state->wantedBy = readyBy;
    });
  }

  // Halts at once, then posts done behind any tasks already queued. onStopped is not called,
  // because the caller asked for the stop.
  void stop(std::function<void()> done) override {
    m_state->halt();
    m_state->delivery.post([done = std::move(done)] {
      if (done)
        done();
    });
  }

 private:
  struct State {
    SimScreenCapture& owner;
    platform::StreamConfig config;
    SimCaptureScript script;
    runtime::Executor& delivery;
    platform::FrameHandler onFrame;
    platform::StopHandler onStopped;
    platform::FramePool pool;
    std::unique_ptr<runtime::RepeatingTimer> timer;
    // Atomic because halt may run on any thread.
    std::atomic<bool> stopped{false};
    // Frames handed out so far; it numbers the frames and is checked against the script's limits.
    int delivered = 0;
    // On request: the first tick at or after it delivers; none while no frame is asked for. The
    // first frame comes unasked.
    std::optional<base::MonoTime> wantedBy = base::MonoTime{};

    State(SimScreenCapture& o, platform::StreamConfig c, SimCaptureScript s, runtime::Executor& d,
          platform::FrameHandler f, platform::StopHandler st)
        : owner(o),
          config(std::move(c)),
          script(s),
          delivery(d),
          onFrame(std::move(f)),
          onStopped(std::move(st)),
          pool(static_cast<std::size_t>(config.queueDepth)) {}

    // Any thread; once only counts.
    bool halt() {
      // exchange returns the previous value, so only the first caller cancels the timer and lowers
      // the count.
      if (stopped.exchange(true))
        return false;
      if (timer)
        timer->cancel();
      std::lock_guard lock(owner.m_mutex);
      --owner.m_running;
      return true;
    }

    // Checks run in this order: stopped, window gone, StopAfter limit, Still or Silent, request
    // gating, then the pool.
    void tick() {
      if (stopped)
        return;
      // A window capture ends by itself once its window leaves the desktop. halt() returning true
      // ensures onStopped fires at most once.
      if (config.kind == platform::FilterKind::Window && !owner.m_desktop.window(config.windowId)) {
        if (halt() && onStopped)
          onStopped(platform::capturedWindowClosed());
        return;
      }
      // With frames = 3, ticks deliver frames 1 to 3; the fourth tick halts and reports
      // script.error.
      if (script.kind == SimCaptureScript::Kind::StopAfter && delivered >= script.frames) {
        if (halt() && onStopped)
          onStopped(script.error);
        return;
      }
      if ((script.kind == SimCaptureScript::Kind::Still && delivered >= 1) ||
          script.kind == SimCaptureScript::Kind::Silent)
        return;
      const base::MonoTime now = delivery.clock().now();
      // In on-request mode, a frame goes out only on a tick at or after the requested time.
      // Clearing wantedBy after delivery holds back further frames until requestFrame is called
      // again.
      if (config.framesOnRequest && !(wantedBy && *wantedBy <= now))
        return;
      auto frame = pool.acquire(config.width, config.height);
      // If the pool hands back no frame, the tick delivers nothing, and the frame count and
      // request stay as they were.
      if (!frame)
        return;
      ++delivered;
      wantedBy.reset();
      frame->fillBlack();
      // The number is cut to one byte, so frame 257 reads 1.
      frame->y()[0] = static_cast<std::uint8_t>(delivered);
      frame->grabStarted = frame->grabbed = frame->converted = now;
      if (onFrame)
        onFrame(std::move(frame), now);
    }
  };
  std::shared_ptr<State> m_state;
};

// Streams copy the script when they start, so a new script applies only to later starts and later
// stills.
void SimScreenCapture::setScript(std::uint32_t id, SimCaptureScript script) {
  std::lock_guard lock(m_mutex);
  m_scripts[id] = std::move(script);
}

void SimScreenCapture::failContent(std::optional<base::PlatformError> error) {
  std::lock_guard lock(m_mutex);
  m_contentFailure = std::move(error);
}

std::vector<platform::StreamConfig> SimScreenCapture::started() const {
  std::lock_guard lock(m_mutex);
  return m_started;
}

int SimScreenCapture::running() const {
  std::lock_guard lock(m_mutex);
  return m_running;
}

std::vector<base::RectD> SimScreenCapture::sourceRectUpdates() const {
  std::lock_guard lock(m_mutex);
  return m_rectUpdates;
}

int SimScreenCapture::contentQueries() const {
  std::lock_guard lock(m_mutex);
  return m_contentQueries;
}

std::vector<std::uint32_t> SimScreenCapture::screenshots() const {
  std::lock_guard lock(m_mutex);
  return m_screenshots;
}

// The query is counted even when it fails. The failure is checked under the lock, while the
// desktop is read outside it.
base::Result<platform::ShareableContent> SimScreenCapture::shareableContent(bool onScreenOnly) {
  {
    std::lock_guard lock(m_mutex);
    ++m_contentQueries;
    if (m_contentFailure)
      return std::unexpected(*m_contentFailure);
  }
  platform::ShareableContent content;
  for (const auto& d : m_desktop.displays())
    content.displays.emplace_back(d.id, d.bounds);
  // With onScreenOnly, a window whose on-screen state is unknown is left out.
  for (const auto& w : m_desktop.windows())
    if (!onScreenOnly || w.onScreen.value_or(false))
      platform::addShareableWindow(content, w);
  return content;
}

base::Result<std::unique_ptr<platform::CaptureStream>> SimScreenCapture::start(
    const platform::StreamConfig& config, runtime::Executor& delivery,
    platform::FrameHandler onFrame, platform::StopHandler onStoppedByItself) {
  SimCaptureScript script;
  {
    std::lock_guard lock(m_mutex);
    // Windows and displays share one script map, so a window and a display with the same id share
    // a script.
    const std::uint32_t id =
        config.kind == platform::FilterKind::Window ? config.windowId : config.displayId;
    if (auto it = m_scripts.find(id); it != m_scripts.end())
      script = it->second;
    // A failing start returns before anything is recorded, so started() and running() stay
    // unchanged.
    if (script.kind == SimCaptureScript::Kind::FailStart)
      return std::unexpected(script.error);
    m_started.push_back(config);
    ++m_running;
  }
  return std::make_unique<Stream>(*this, config, script, delivery, std::move(onFrame),
                                  std::move(onStoppedByItself));
}

namespace {

// A still of one colour drawn from `id`, of `bounds` scaled to fit inside `width` x `height`.
base::Result<base::Image> solidStill(const base::RectD& bounds, std::uint32_t id, int width,
                                     int height) {
  if (width <= 0 || height <= 0 || bounds.width <= 0 || bounds.height <= 0)
    return std::unexpected(
        base::PlatformError{platform::kScreenCaptureErrorDomain, 2, "Nothing to show"});
  // Bounds of 1920x1080 asked for at 640x640 give scale min(1/3, 0.59) = 1/3, so the still is
  // 640x360. The clamps keep each side between 1 and the size asked for.
  const double scale = std::min(width / bounds.width, height / bounds.height);
  base::Image still{std::clamp(static_cast<int>(std::lround(bounds.width * scale)), 1, width),
                    std::clamp(static_cast<int>(std::lround(bounds.height * scale)), 1, height),
                    1.0,
                    {}};
  // Red is the id's low byte, so id 300 gives red 44.
  const std::array<std::uint8_t, 4> colour{static_cast<std::uint8_t>(id & 0xFF), 0x40, 0x80, 0xFF};
  const auto pixels =
      static_cast<std::size_t>(still.width) * static_cast<std::size_t>(still.height);
  still.rgba.reserve(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i)
    still.rgba.insert(still.rgba.end(), colour.begin(), colour.end());
  return still;
}

}  // namespace

base::Result<base::Image> SimScreenCapture::screenshot(std::uint32_t windowId, int width,
                                                       int height) {
  {
    std::lock_guard lock(m_mutex);
    // The id is logged before the script check, so failed stills are listed too. displayScreenshot
    // logs into the same list.
    m_screenshots.push_back(windowId);
    if (auto it = m_scripts.find(windowId);
        it != m_scripts.end() && it->second.kind == SimCaptureScript::Kind::FailStart)
      return std::unexpected(it->second.error);
  }
  const auto window = m_desktop.window(windowId);
  if (!window)
    return std::unexpected(
        base::PlatformError{platform::kScreenCaptureErrorDomain, 2, "No such window"});
  // A window without bounds is treated as 1x1. Asked for at 100x50, scale is 50, so the still is
  // 50x50.
  return solidStill(window->bounds.value_or(base::RectD{0, 0, 1, 1}), windowId, width, height);
}

base::Result<base::Image> SimScreenCapture::displayScreenshot(std::uint32_t displayId, int width,
                                                              int height) {
  {
    std::lock_guard lock(m_mutex);
    m_screenshots.push_back(displayId);
    if (auto it = m_scripts.find(displayId);
        it != m_scripts.end() && it->second.kind == SimCaptureScript::Kind::FailStart)
      return std::unexpected(it->second.error);
  }
  for (const auto& display : m_desktop.displays())
    if (display.id == displayId)
      return solidStill(display.bounds, displayId, width, height);
  return std::unexpected(
      base::PlatformError{platform::kScreenCaptureErrorDomain, 2, "No such display"});
}

}  // namespace qel::host::doubles
