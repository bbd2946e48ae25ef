/*
 * Keeps all engine state in a shared State that queued jobs hold, so it outlives the engine while
 * they run. Start and stop are posted to the output queue, and each start first stops the running
 * stream. Stream callbacks hold the State weakly and carry the generation that was current at
 * start; bumping the generation makes frames and stop notices from an older stream drop. The lock
 * covers only stream, config and size, which other threads read. lastBuffer and generation are
 * touched only on the output queue.
 */
#include "video/CaptureEngine.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

#include "video/CaptureErrors.hpp"

namespace qel::host::video {

using base::PlatformError;
using base::RectD;
using platform::StreamConfig;

struct CaptureEngine::State : std::enable_shared_from_this<State> {
  platform::ScreenCapture& capture;
  platform::DisplayCatalog& displays;
  runtime::Executor& queue;
  // Cleared on the output queue by the destructor; start, repeatLastFrame and stoppedByItself
  // check it before calling back.
  CaptureEngine* owner;

  // Output queue only.
  platform::FrameRef lastBuffer;
  std::uint64_t generation = 0;  // of the stream whose frames count

  mutable std::mutex lock;  // stream, config and size; held only to copy or assign
  std::shared_ptr<platform::CaptureStream> stream;
  std::optional<StreamConfig> config;
  PixelSize size;

  State(platform::ScreenCapture& c, platform::DisplayCatalog& d, runtime::Executor& q,
        CaptureEngine* o)
      : capture(c), displays(d), queue(q), owner(o) {}

  // Output queue. Stops the running stream, then runs `then` on the output queue.
  void stopStream(std::function<void()> then) {
    std::shared_ptr<platform::CaptureStream> running;
    {
      std::lock_guard guard(lock);
      // Taking the stream under the lock makes isRunning report false at once; the stop itself is
      // called outside the lock.
      running = std::exchange(stream, nullptr);
    }
    // Bumping before the stop finishes makes any frame of the old stream still queued fail
    // deliver's generation check.
    ++generation;
    if (!running) {
      then();
      return;
    }
    // The callback captures `running`, which keeps the stream alive until its stop completes.
    running->stop([running, then = std::move(then)] { then(); });
  }

  double scaleOf(std::uint32_t displayId) {
    // Any number of displays is searched; a display not found gets the platform's scale for no
    // mode.
    auto active = displays.activeDisplays(std::numeric_limits<std::size_t>::max());
    if (active)
      for (const auto& d : *active)
        if (d.id == displayId)
          return platform::displayScale(d.mode);
    return platform::displayScale(std::nullopt);
  }

  // Output queue, with no stream running.
  std::optional<PlatformError> startNow(const CaptureSource& source, int longestSide,
                                        int frameRate) {
    auto content = capture.shareableContent(false);
    if (!content)
      return content.error();

    auto findDisplay = [&](std::uint32_t id) -> const RectD* {
      for (const auto& [displayId, frame] : content->displays)
        if (displayId == id)
          return &frame;
      return nullptr;
    };

    StreamConfig cfg;
    base::SizeD points;
    double scale = 1.0;
    if (const auto* d = source.as<CaptureSource::Display>()) {
      const RectD* frame = findDisplay(d->id);
      if (!frame)
        return displayNotFound(d->id);
      cfg.kind = platform::FilterKind::Display;
      cfg.displayId = d->id;
      points = {frame->width, frame->height};
      scale = scaleOf(d->id);
    } else if (const auto* w = source.as<CaptureSource::Window>()) {
      const platform::ShareableWindow* window = nullptr;
      for (const auto& candidate : content->windows)
        if (candidate.id == w->target.windowID) {
          window = &candidate;
          break;
        }
      if (!window)
        return windowGone();
      cfg.kind = platform::FilterKind::Window;
      cfg.windowId = window->id;
      cfg.scaleToFit = true;
      points = {window->frame.width, window->frame.height};
      // A window off every display is sized as if on a 2x display.
      scale = 2.0;
      // The window's centre picks the display whose scale it takes. For example, a window at x
      // 1800 and width 400 has cx 2000, which lands on a display spanning 1920 to 3840.
      const double cx = window->frame.x + window->frame.width / 2;
      const double cy = window->frame.y + window->frame.height / 2;
      for (const auto& [displayId, f] : content->displays)
        if (cx >= f.x && cx < f.x + f.width && cy >= f.y && cy < f.y + f.height) {
          scale = scaleOf(displayId);
          break;
        }
    } else if (const auto* a = source.as<CaptureSource::App>()) {
      const RectD* frame = findDisplay(a->target.displayID);
      if (!frame)
        return displayNotFound(a->target.displayID);
      // Every listed app with the target pid is added; none found means the app cannot be
      // captured.
      for (const auto& app : content->apps)
        if (app.pid == a->target.pid)
          cfg.pids.push_back(app.pid);
      if (cfg.pids.empty())
        return appNotCapturable(a->target.name);
      cfg.kind = platform::FilterKind::DisplayWithApps;
      cfg.displayId = a->target.displayID;
      points = {frame->width, frame->height};
      scale = scaleOf(a->target.displayID);
    } else if (const auto* r = source.as<CaptureSource::Region>()) {
      const RectD* frame = findDisplay(r->displayID);
      if (!frame)
        return displayNotFound(r->displayID);
      // An area wholly off its display has nothing to show; one partly off it is clipped by
      // the capture, which never reaches outside the screen.
      const double x0 = std::max(r->rect.x, 0.0), y0 = std::max(r->rect.y, 0.0);
      const double x1 = std::min(r->rect.x + r->rect.width, frame->width);
      const double y1 = std::min(r->rect.y + r->rect.height, frame->height);
      if (!(x1 > x0 && y1 > y0))
        return captureAreaTooSmall();
      cfg.kind = platform::FilterKind::Display;
      cfg.displayId = r->displayID;
      cfg.sourceRect = r->rect;
      points = {r->rect.width, r->rect.height};
      scale = scaleOf(r->displayID);
    }

    // The size is stored before the stream starts, so captureSize reports it even when the start
    // then fails.
    auto pixels = capturePixelSize(points, scale, longestSide);
    if (!pixels)
      return pixels.error();
    {
      std::lock_guard guard(lock);
      size = *pixels;
    }

    cfg.width = pixels->width;
    cfg.height = pixels->height;
    cfg.fps = frameRate;
    cfg.queueDepth = kQueueDepth;
    cfg.showCursor = true;
    cfg.framesOnRequest = owner->framesOnRequest;

    // This is the generation after the preceding stop's bump, and it stays current until the next
    // stop.
    const std::uint64_t gen = generation;
    std::weak_ptr<State> weak = weak_from_this();
    auto started = capture.start(
        cfg, queue,
        [weak, gen](platform::FrameRef frame, base::MonoTime pts) {
          if (auto self = weak.lock())
            self->deliver(gen, std::move(frame), pts);
        },
        [weak, gen](std::optional<PlatformError> error) {
          if (auto self = weak.lock())
            self->stoppedByItself(gen, std::move(error));
        });
    if (!started)
      return started.error();
    std::lock_guard guard(lock);
    // Stream and config are published together, and only after a successful start; config is never
    // cleared by a stop.
    stream = std::shared_ptr<platform::CaptureStream>(std::move(*started));
    config = cfg;
    return std::nullopt;
  }

  void deliver(std::uint64_t gen, platform::FrameRef frame, base::MonoTime pts) {
    // Null frames and frames of an older stream are dropped; a kept frame replaces the last one
    // before reaching the owner.
    if (gen != generation || !frame)
      return;
    lastBuffer = frame;
    if (owner->onFrame)
      owner->onFrame(std::move(frame), pts);
  }

  void stoppedByItself(std::uint64_t gen, std::optional<PlatformError> error) {
    // A stream that ends on its own counts only if it is still the current one. Clearing it and
    // bumping the generation drops its late frames.
    if (gen != generation)
      return;
    {
      std::lock_guard guard(lock);
      stream = nullptr;
    }
    ++generation;
    if (owner && owner->onStopped)
      owner->onStopped(std::move(error));
  }
};

CaptureEngine::CaptureEngine(platform::ScreenCapture& capture, platform::DisplayCatalog& displays,
                             runtime::Executor& outputQueue)
    : m_state(std::make_shared<State>(capture, displays, outputQueue, this)) {}

CaptureEngine::~CaptureEngine() {
  // The jobs still queued hold the state; they must no longer reach this object's callbacks.
  auto state = m_state;
  // sync waits for the jobs queued ahead. The owner is then cleared on the queue itself, so no
  // later job can reach this object.
  state->queue.sync([state] {
    state->owner = nullptr;
    state->stopStream([] {});
  });
}

void CaptureEngine::start(CaptureSource source, int longestSide, int frameRate,
                          runtime::Executor& replyOn, StartDone done) {
  auto state = m_state;
  // `replyOn` is captured by reference, so it must outlive the queued work.
  state->queue.post([state, source = std::move(source), longestSide, frameRate, &replyOn,
                     done = std::move(done)]() mutable {
    state->stopStream([state, source = std::move(source), longestSide, frameRate, &replyOn,
                       done = std::move(done)]() mutable {
      // The last frame is cleared even when the engine has gone; in that case no stream starts and
      // `done` never runs.
      state->lastBuffer = nullptr;
      if (!state->owner)
        return;
      auto error = state->startNow(source, longestSide, frameRate);
      replyOn.post(
          [done = std::move(done), error = std::move(error)]() mutable { done(std::move(error)); });
    });
  });
}

void CaptureEngine::stop(runtime::Executor& replyOn, std::function<void()> done) {
  auto state = m_state;
  state->queue.post([state, &replyOn, done = std::move(done)]() mutable {
    state->stopStream([state, &replyOn, done = std::move(done)]() mutable {
      // Clearing the last frame is queued behind every frame already queued.
      state->queue.post([state] { state->lastBuffer = nullptr; });
      replyOn.post(std::move(done));
    });
  });
}

std::function<void(base::MonoTime)> CaptureEngine::frameRequests() const {
  // Weakly: the engine's state goes with the engine, and its stream was stopped before.
  return [weak = std::weak_ptr(m_state)](base::MonoTime readyBy) {
    auto state = weak.lock();
    if (!state)
      return;
    // On the output queue, where streams are stopped: a stream is never asked while it stops.
    state->queue.post([state, readyBy] {
      std::shared_ptr<platform::CaptureStream> running;
      {
        std::lock_guard guard(state->lock);
        running = state->stream;
      }
      if (running)
        running->requestFrame(readyBy);
    });
  };
}

void CaptureEngine::repeatLastFrame() {
  auto state = m_state;
  state->queue.post([state] {
    if (state->lastBuffer && state->owner && state->owner->onFrame)
      state->owner->onFrame(state->lastBuffer, state->queue.clock().now());
  });
}

bool CaptureEngine::hasLastFrame() {
  bool has = false;
  auto state = m_state;
  // `has` is written by the job and read only after sync has returned.
  state->queue.sync([state, &has] { has = state->lastBuffer != nullptr; });
  return has;
}

void CaptureEngine::moveArea(RectD rect) {
  std::shared_ptr<platform::CaptureStream> running;
  {
    std::lock_guard guard(m_state->lock);
    // Only area streams carry a source rect. Updating config keeps streamConfig in step, and the
    // stream is told outside the lock.
    if (!m_state->stream || !m_state->config || !m_state->config->sourceRect)
      return;
    m_state->config->sourceRect = rect;
    running = m_state->stream;
  }
  running->updateSourceRect(rect);
}

PixelSize CaptureEngine::captureSize() const {
  std::lock_guard guard(m_state->lock);
  return m_state->size;
}

std::optional<StreamConfig> CaptureEngine::streamConfig() const {
  std::lock_guard guard(m_state->lock);
  return m_state->config;
}

bool CaptureEngine::isRunning() const {
  std::lock_guard guard(m_state->lock);
  return m_state->stream != nullptr;
}

}  // namespace qel::host::video
