#include "server/HeadlessDisplayManager.hpp"

#include <cmath>

#include <qel/constants.hpp>

#include "runtime/TaskHandle.hpp"

namespace qel::host::server {

namespace {

using namespace std::chrono_literals;
using video::CaptureSource;

// How long a screen change and a change of the tablet's shape settle before they are acted on.
constexpr base::Duration kScreenSettle = 500ms;
constexpr base::Duration kShapeSettle = 800ms;
// A new display needs a moment before it is listed and can be captured; a released one before
// it is gone from the list.
constexpr base::Duration kMadeSettle = 600ms;
constexpr base::Duration kDroppedSettle = 400ms;

constexpr std::string_view kNoScreenText =
    "This computer has no screen, and Qelhost couldn’t create one.";

// Whether `source` shows display `id`: a whole display or an area of it, or an application on it.
bool shows(const CaptureSource& source, std::uint32_t id) {
  if (const auto* display = source.as<CaptureSource::Display>())
    return display->id == id;
  if (const auto* region = source.as<CaptureSource::Region>())
    return region->displayID == id;
  if (const auto* app = source.as<CaptureSource::App>())
    return app->target.displayID == id;
  return false;
}

}  // namespace

PixelSize tabletShapedSize(std::optional<double> aspect) {
  const double a = aspect && *aspect > 0.2 && *aspect < 5 ? *aspect : 4.0 / 3.0;
  // std::lround takes halves away from zero; doubled, both sides are even.
  if (a >= 1)
    return {2560, static_cast<std::uint32_t>(2 * std::lround(1280 / a))};
  return {static_cast<std::uint32_t>(2 * std::lround(1280 * a)), 2560};
}

bool shapeChangedEnough(double previous, double now) {
  const double base = previous <= 0.01 ? 0.01 : previous;
  return std::abs(now - previous) / base > 0.05;
}

// One run of an operation. Cancelling it cuts short the wait it is in and makes the ones after
// it end at once; a step that stops on a cancel asks `cancelled`.
struct HeadlessDisplayManager::Task {
  bool cancelled = false;
  // Past the wait that lets its trigger settle: at work on the displays.
  bool acting = false;
  runtime::TaskHandle wait;

  void cancel() {
    cancelled = true;
    wait.cancel();
  }
};

HeadlessDisplayManager::HeadlessDisplayManager(const ServerEnvironment& env,
                                               const PublishedModel& model,
                                               video::VirtualDisplayController& virtualDisplay,
                                               video::CaptureEngine& capture,
                                               ConnectionSession& session, StreamControl& stream,
                                               ServerLife life)
    : m_env(env),
      m_model(model),
      m_virtualDisplay(virtualDisplay),
      m_capture(capture),
      m_session(session),
      m_stream(stream),
      m_life(std::move(life)),
      m_log(*env.platform.logSink, runtime::kHostSubsystem, "session") {}

void HeadlessDisplayManager::waitThen(const TaskRef& task, base::Duration delay,
                                      std::function<void()> then) {
  task->wait = runtime::sleepThen(
      m_env.main, task->cancelled ? base::Duration::zero() : delay,
      m_life.weakly(*this, [then = std::move(then)](HeadlessDisplayManager&, bool) { then(); }));
}

bool HeadlessDisplayManager::isHeadless(std::optional<std::uint32_t> excluding) {
  return video::HeadlessSupport::isHeadless(*m_env.platform.displayCatalog,
                                            *m_env.platform.userDefaults, excluding, &m_log);
}

void HeadlessDisplayManager::showNoScreenNotice() {
  m_session.showErrorNotice(
      std::string(kNoScreenText),
      wire::ServerNotice::make(
          std::string(constants::notice_capture_failed()),
          {{"name", video::kVirtualDisplayName}, {"error", std::string(kNoScreenText)}}));
}

std::optional<std::uint32_t> HeadlessDisplayManager::made(PixelSize size) {
  return m_virtualDisplay.create(size.width, size.height, /*hiDPI=*/true);
}

// Set directly, without a restart or a server state: the caller starts the stream. The streamed
// source's owner goes with the old source, as in the fall-back to the main display, so that pen
// input neither waits for nor brings forward an application that is no longer streamed.
void HeadlessDisplayManager::pointAt(std::uint32_t id) {
  if (m_model.state().activeSource != CaptureSource::display(id))
    m_stream.showDisplayQuietly(id);
}

void HeadlessDisplayManager::sessionBegan(std::function<void()> done) {
  // The session's task is never cancelled.
  make(std::make_shared<Task>(), std::move(done));
}

void HeadlessDisplayManager::make(const TaskRef& task, std::function<void()> done) {
  const auto held = m_virtualDisplay.displayID();
  const bool haveOne = m_active && held;
  if (!isHeadless(held)) {
    if (haveOne)
      drop(false, task, std::move(done));
    else
      done();
    return;
  }
  if (haveOne) {
    pointAt(*held);
    done();
    return;
  }
  const auto size = tabletShapedSize(m_session.handshake().clientAspect());
  const auto id = made(size);
  if (!id) {
    showNoScreenNotice();
    done();
    return;
  }
  m_active = true;
  m_size = size;
  m_log.info("headless: no screen, created a %ldx%ld virtual display", std::int64_t{size.width},
             std::int64_t{size.height});
  waitThen(task, kMadeSettle, [this, done = std::move(done)] {
    if (const auto stillHeld = m_virtualDisplay.displayID()) {
      video::HeadlessSupport::makeMainDisplay(*m_env.platform.displayCatalog, *stillHeld);
      m_stream.refreshDisplays();
    }
    if (const auto stillHeld = m_virtualDisplay.displayID())
      pointAt(*stillHeld);
    done();
  });
}

void HeadlessDisplayManager::drop(bool restart, const TaskRef& task, std::function<void()> done) {
  if (!m_active) {
    done();
    return;
  }
  if (auto resize = std::exchange(m_resizeTask, nullptr))
    resize->cancel();
  const auto held = m_virtualDisplay.displayID();
  const bool streamedIt = held && shows(m_model.state().activeSource, *held);
  m_active = false;

  auto release = [this, restart, streamedIt, task, done = std::move(done)] {
    m_virtualDisplay.release();
    m_log.info("headless: a screen appeared, dropped the tablet-shaped display");
    waitThen(task, kDroppedSettle, [this, restart, streamedIt, done] {
      m_stream.refreshDisplays();
      if (streamedIt) {
        if (restart)
          m_stream.setActiveSource(
              CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
        else
          m_stream.fallBackToMainDisplay();
      }
      done();
    });
  };
  if (!streamedIt || !m_model.state().isStreaming) {
    release();
    return;
  }
  m_capture.stop(m_env.main,
                 m_life.weakly(*this, [release = std::move(release)](HeadlessDisplayManager& self) {
                   self.m_stream.stoppedElsewhere();
                   release();
                 }));
}

// A re-check still settling is replaced; one at work goes on with its waits: making or releasing
// the display changes the screens itself, and that must not cut short the wait for the display
// to come or go.
void HeadlessDisplayManager::screensChanged() {
  if (m_screenTask && !m_screenTask->acting)
    m_screenTask->cancel();
  m_screenTask = std::make_shared<Task>();
  recheck(m_screenTask);
}

void HeadlessDisplayManager::recheck(const TaskRef& settling) {
  // Weakly: the task keeps its wait, and a wait that never ends (the program quits first) must
  // not keep the task in return.
  waitThen(settling, kScreenSettle, [this, weak = std::weak_ptr(settling)] {
    const auto task = weak.lock();
    if (!task || task->cancelled)
      return;
    task->acting = true;
    const auto held = m_virtualDisplay.displayID();
    const bool haveOne = m_active && held;
    const bool tablet = m_session.helloAccepted();
    if (isHeadless(held)) {
      if (haveOne || !tablet)
        return;
      m_log.info("headless: the screen went away, making the tablet-shaped display again");
      make(task, [this] {
        if (const auto id = m_virtualDisplay.displayID(); id && m_active)
          m_stream.setActiveSource(CaptureSource::display(*id));
      });
    } else if (haveOne) {
      drop(tablet, task, [] {});
    }
  });
}

void HeadlessDisplayManager::tabletShapeChanged(std::optional<double> previous, double aspect) {
  if (!m_active || !previous || !shapeChangedEnough(*previous, aspect))
    return;
  if (m_resizeTask)
    m_resizeTask->cancel();
  m_resizeTask = std::make_shared<Task>();
  reshape(m_resizeTask);
}

void HeadlessDisplayManager::reshape(const TaskRef& settling) {
  waitThen(settling, kShapeSettle, [this, weak = std::weak_ptr(settling)] {
    const auto task = weak.lock();
    if (!task || task->cancelled || !m_active)
      return;
    const auto previous = m_size;
    const auto size = tabletShapedSize(m_session.handshake().clientAspect());
    // Making the new display releases the old one first.
    if (const auto id = made(size)) {
      m_size = size;
      m_log.info("headless: reshaped the virtual display to %ldx%ld", std::int64_t{size.width},
                 std::int64_t{size.height});
      showMade(task, *id);
      return;
    }
    // Without a display the computer has no screen at all: the user hears of it, and the shape
    // that worked is made again.
    showNoScreenNotice();
    if (const auto id = made(previous)) {
      m_log.info("headless: reshaping to %ldx%ld failed, made the %ldx%ld virtual display again",
                 std::int64_t{size.width}, std::int64_t{size.height}, std::int64_t{previous.width},
                 std::int64_t{previous.height});
      showMade(task, *id);
      return;
    }
    m_session.sendServerState();
  });
}

void HeadlessDisplayManager::showMade(const TaskRef& task, std::uint32_t id) {
  waitThen(task, kMadeSettle, [this, id] {
    // A display dropped meanwhile is not shown.
    if (m_virtualDisplay.displayID() != id)
      return;
    video::HeadlessSupport::makeMainDisplay(*m_env.platform.displayCatalog, id);
    m_stream.refreshDisplays();
    m_stream.setActiveSource(CaptureSource::display(id));
  });
}

}  // namespace qel::host::server
