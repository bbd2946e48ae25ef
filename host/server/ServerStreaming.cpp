// The server's control of what is streamed and of the stream's life: the active source, starting
// and stopping streams, the fall-back to the main display, and the tablet's source choice.
#include <qel/constants.hpp>

#include "protocol/RecordCodec.hpp"
#include "server/ServerController.hpp"
#include "settings/LocalSettings.hpp"
#include "sources/SourceCatalog.hpp"
#include "sources/WindowFitting.hpp"

namespace qel::host {

namespace {

using namespace std::chrono_literals;
using video::CaptureSource;

// The wait between the tablet's window choice and streaming it, so that the window's fit to the
// tablet has settled first.
constexpr platform::Duration kPickedWindowDelay = 350ms;
// The pause between streaming a picked window and fitting it to the tablet's aspect a second time
// (see streamPickedWindow).
constexpr platform::Duration kRefitDelay = 450ms;
// The frame rate asked of the capture engine on every start, whatever the source.
constexpr int kStreamFrameRate = 60;
// Failed starts in a row, off the main display, before the main display is streamed instead.
constexpr std::int64_t kFailuresBeforeFallBack = 3;
// The code of a capture the user declined.
constexpr int kCaptureDeclined = -3801;
// Given with the power assertion that holdDisplaySleep creates to keep the displays from idle
// sleep.
constexpr std::string_view kDisplaySleepReason = "A tablet is using this Mac through Qelhost";

// Builds a structured notice from a notice code and its name/value pairs; the pairs are moved in.
wire::ServerNotice noticeFor(std::string_view code,
                             std::vector<std::pair<std::string, std::string>> params) {
  return wire::ServerNotice::make(std::string(code), std::move(params));
}

}  // namespace

// Publishes the source before anything else, so every step below and the posted start read the new
// one. App and Window sources record their owner for the content rects, bring it forward when its
// pid is positive and tell the tablet which application is in front. Display and Region sources
// drop any owner.
void ServerController::setActiveSource(CaptureSource source) {
  m_pub.set<&PublishedState::activeSource>(source);
  if (const auto* app = source.as<CaptureSource::App>()) {
    m_contentRects.setSourceApp(app->target.pid);
    if (app->target.pid > 0)
      m_env.platform.workspace->activate(app->target.pid);
    sendFrontApp(app->target.pid, app->target.name);
  } else if (const auto* window = source.as<CaptureSource::Window>()) {
    const auto& target = window->target;
    m_contentRects.setSourceWindow(target.ownerPID, {target.windowID, target.title});
    if (target.ownerPID > 0)
      m_env.platform.workspace->activate(target.ownerPID);
    sendFrontApp(target.ownerPID, target.appName);
  } else if (m_contentRects.clearSource() != 0) {
    // An application owned what streamed until now: the tablet learns the real front one again.
    reportSystemFrontApp();
  }
  // The start is posted rather than run here, so the sendServerState below reaches the tablet
  // first. Before the handshake only the published source changes, and startStreamingForSession
  // later starts from it.
  if (m_acceptor && m_acceptor->handshakeDone())
    m_env.main.post(weakly([source](ServerController& self) { self.startStreaming(source); }));
  sendServerState();
}

// A call made while a start runs is dropped, but its `done` still runs at once. Otherwise `done`
// runs from the capture engine's answer, after streamStarted or streamFailed, as long as the
// server is still alive then.
void ServerController::startStreaming(CaptureSource source, std::function<void()> done) {
  // A start still running absorbs every start asked for meanwhile.
  if (m_stream.isStartingStream) {
    if (done)
      done();
    return;
  }
  // Cleared only in the capture engine's answer below.
  m_stream.isStartingStream = true;
  const auto online = video::onlineDisplayIDs(*m_env.platform.displayCatalog);
  const auto mainID = m_env.platform.displayCatalog->mainDisplayId();
  // No answer about the displays online is no news of one gone.
  if (auto fallback =
          online.empty() ? std::nullopt : source.fallbackIfDisplayGone(online, mainID)) {
    const std::string description = source.description();
    m_log.info("startStreaming: %{public}s is gone → main display", description);
    showErrorNotice("The display Qelhost was streaming is gone — showing the main display",
                    noticeFor(constants::notice_capture_fell_back(), {{"name", description}}));
    if (m_pub.state().activeSource == source)
      fallBackToMainDisplay();
    source = std::move(*fallback);
  }
  // The largest capture side follows the published quality setting.
  m_capture->start(source, longestCaptureSide(m_pub.state().quality), kStreamFrameRate, m_env.main,
                   [weak = weak_from_this(), source,
                    done = std::move(done)](std::optional<platform::PlatformError> error) {
                     // If the server has gone, the flag and `done` are left as they are.
                     auto self = weak.lock();
                     if (!self)
                       return;
                     if (error)
                       self->streamFailed(source, *error);
                     else
                       self->streamStarted(source);
                     // Cleared after the handlers run. The start that streamFailed's fall-back
                     // asks for through setActiveSource is posted, so it runs after this point and
                     // is not dropped.
                     self->m_stream.isStartingStream = false;
                     if (done)
                       done();
                   });
}

// The encoder is prepared synchronously on its own queue, so it knows the capture size before the
// state says the stream is up.
void ServerController::streamStarted(const CaptureSource& source) {
  const auto size = m_capture->captureSize();
  video::VideoEncoder* encoder = m_encoder.get();
  m_encoderQueue->sync([encoder, size] { encoder->prepare(size.width, size.height); });
  const auto* display = source.as<CaptureSource::Display>();
  // Set only for Display sources; any other source clears it.
  m_stream.activeDisplayID =
      display ? std::optional<std::uint32_t>(display->id) : std::optional<std::uint32_t>();
  updateContentRect();
  startSourceTracking(source);
  m_pub.set<&PublishedState::isStreaming>(true);
  m_pub.set<&PublishedState::lastError>(std::nullopt);
  // Only an unbroken run of failures counts toward the fall-back in streamFailed.
  m_stream.captureFailureCount = 0;
  // Arms the no-video watchdog.
  m_stream.streamStartTime = m_env.main.clock().now();
  // noteFrameSent sets this at the first frame; until then the watchdog treats the stream as
  // silent.
  m_stream.gotFrameSinceStart = false;
  sendServerState();
}

// Counts consecutive failures and, for a declined capture, records when it happened so the
// permission state can be refreshed.
void ServerController::streamFailed(const CaptureSource& source,
                                    const platform::PlatformError& error) {
  m_pub.set<&PublishedState::isStreaming>(false);
  if (error.code == kCaptureDeclined) {
    m_ports.permissions.captureDeclinedAt = m_env.main.clock().now();
    m_ports.permissions.refresh();
    refreshPermissionState();
  }
  ++m_stream.captureFailureCount;
  const auto* display = source.as<CaptureSource::Display>();
  // On the main display the count keeps rising but never causes a fall-back, because the fall-back
  // target is the main display itself.
  const bool onMain = display && display->id == m_env.platform.displayCatalog->mainDisplayId();
  const std::string description = source.description();
  // Example: a window fails for the third time in a row, so the count reaches 3 (≥ 3). The count
  // is reset, the error is published, and the main display becomes the source, which posts a new
  // start once the handshake is done.
  if (!onMain && m_stream.captureFailureCount >= kFailuresBeforeFallBack) {
    m_stream.captureFailureCount = 0;
    m_pub.set<&PublishedState::lastError>("Couldn’t capture “" + description +
                                          "” — showing the full display instead.");
    showErrorNotice("Couldn’t stream “" + description + "” — showing the full display",
                    noticeFor(constants::notice_capture_fell_back(), {{"name", description}}));
    // The state with the error goes out before setActiveSource publishes the new source and sends
    // the state again.
    sendServerState();
    setActiveSource(CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
    return;
  }
  // Below the limit, or on the main display, the failure is only reported and no new start is
  // attempted.
  m_pub.set<&PublishedState::lastError>("Capture failed: " + error.description);
  showErrorNotice("Couldn’t stream “" + description + "”",
                  noticeFor(constants::notice_capture_failed(),
                            {{"name", description}, {"error", error.description}}));
  sendServerState();
}

// Source tracking stops at once. Everything else waits until the capture engine confirms the stop
// on the main thread.
void ServerController::stopStreaming(std::function<void()> done) {
  stopSourceTracking();
  m_capture->stop(m_env.main, [weak = weak_from_this(), done = std::move(done)] {
    auto self = weak.lock();
    if (!self)
      return;
    video::VideoEncoder* encoder = self->m_encoder.get();
    // The encoder is invalidated synchronously, so no encoded frame from the old stream can follow
    // the stop.
    self->m_encoderQueue->sync([encoder] { encoder->invalidate(); });
    // A display made for the tablet goes with the stream.
    const auto released = self->m_virtualDisplay->displayID();
    if (released)
      self->m_virtualDisplay->release();
    self->m_pub.set<&PublishedState::isStreaming>(false);
    self->m_stream.activeDisplayID.reset();
    self->stopFrontAppTracking();
    const auto& active = self->m_pub.state().activeSource;
    const auto* display = active.as<CaptureSource::Display>();
    const auto* region = active.as<CaptureSource::Region>();
    const auto* app = active.as<CaptureSource::App>();
    // Example: with virtual display 7 released and a region on display 7 active, the source falls
    // back to the main display. Window sources are not checked here.
    const bool onReleased = released && ((display && display->id == *released) ||
                                         (region && region->displayID == *released) ||
                                         (app && app->target.displayID == *released));
    if (onReleased) {
      self->m_log.info("stopStreaming: the virtual display is gone → main display");
      self->m_notices.queueNotice(
          noticeFor(constants::notice_capture_fell_back(), {{"name", active.description()}}));
      // Only the source is switched; no new stream is started here.
      self->fallBackToMainDisplay();
    }
    if (done)
      done();
  });
}

// Changes the published source and drops the owning application, but neither sends the state nor
// starts a stream; callers do that.
void ServerController::fallBackToMainDisplay() {
  m_pub.set<&PublishedState::activeSource>(
      CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
  m_contentRects.clearSource();
}

// Returns the bounds in the order of the published display list. Displays that are no longer
// active are left out, and the result is empty when the active displays cannot be read.
std::vector<SelectSourceMapper::DisplayBounds> ServerController::displayBounds() {
  std::vector<SelectSourceMapper::DisplayBounds> bounds;
  auto active = m_env.platform.displayCatalog->activeDisplays(m_pub.state().displays.size());
  if (!active)
    return bounds;
  // In the order the tablet was given the displays.
  for (const auto& info : m_pub.state().displays) {
    for (const auto& display : *active)
      if (display.id == info.id)
        bounds.push_back({display.id, display.bounds});
  }
  return bounds;
}

// Maps the tablet's choice against the current content rect and display bounds. An action that
// matches none of the four kinds does nothing.
void ServerController::selectSource(const SelectSourceMessage& message) {
  const auto bounds = displayBounds();
  const auto action = SelectSourceMapper::map(message, m_contentRects.contentRect(), bounds,
                                              m_env.platform.displayCatalog->mainDisplayId());
  if (const auto* display = std::get_if<SelectSourceMapper::SetDisplay>(&action)) {
    setActiveSource(CaptureSource::display(display->displayID));
  } else if (const auto* app = std::get_if<SelectSourceMapper::StreamApp>(&action)) {
    streamApp(app->pid, app->bundleID, app->name);
  } else if (const auto* window = std::get_if<SelectSourceMapper::PickWindow>(&action)) {
    pickWindow(window->target);
  } else if (const auto* region = std::get_if<SelectSourceMapper::StreamRegion>(&action)) {
    // The region is saved before it streams.
    saveLastRegion(*m_env.platform.userDefaults, LastRegion{region->displayID, region->rect});
    setActiveSource(CaptureSource::region(region->displayID, region->rect));
  }
}

// The window is fitted to the tablet first and streamed a moment later, once the fit has taken.
void ServerController::pickWindow(const CaptureSource::WindowTarget& target) {
  // The window is fitted now; the stream follows after kPickedWindowDelay, and only if the server
  // still exists then.
  fitWindowForChoice(target);
  m_env.main.postAfter(kPickedWindowDelay, weakly([target](ServerController& self) {
                         self.streamPickedWindow(target);
                       }));
}

// Gathers the displays and the pids of regular applications on the main thread, then reads the
// window lists on a utility queue that is created on first use and reused afterwards.
void ServerController::sendSourceCatalog() {
  SourceCatalogInputs inputs;
  inputs.displays = m_pub.state().displays;
  for (const auto& app : m_env.platform.workspace->runningApplications())
    if (app.policy == platform::ActivationPolicy::Regular)
      inputs.regularPIDs.insert(app.pid);
  if (!m_catalogQueue)
    m_catalogQueue = &m_env.queues.makeQueue("qelhost.utility");
  // The window lists are read away from the main thread; the answer is sent from it.
  m_catalogQueue->post([capture = &*m_env.platform.screenCapture, main = &m_env.main,
                        weak = weak_from_this(), inputs = std::move(inputs)]() mutable {
    // The on-screen window set is filled only when the full read succeeds. If the full read fails,
    // the catalog carries only displays and pids.
    if (auto all = capture->shareableContent(false)) {
      inputs.content = std::move(*all);
      if (auto onScreen = capture->shareableContent(true))
        for (const auto& window : onScreen->windows)
          inputs.onScreenWindowIDs.insert(window.id);
    }
    // The catalog is built on the utility queue; only the send happens on the main thread.
    main->post([weak, catalog = makeSourceCatalog(inputs)] {
      auto self = weak.lock();
      if (!self)
        return;
      self->m_outbox.sendRecord(MessageType::sourceCatalog, catalog);
    });
  });
}

// An application with a primary window streams that window, after the fitting delay of pickWindow.
// Otherwise the whole application streams on the main display.
void ServerController::streamApp(std::int32_t pid, std::optional<std::string> bundleID,
                                 std::string name) {
  if (pid > 0)
    m_env.platform.workspace->activate(pid);
  if (auto window = primaryWindow(*m_env.platform.windowCatalog, pid)) {
    pickWindow({.windowID = window->windowId,
                .ownerPID = pid,
                .title = window->title,
                .appName = std::move(name)});
    return;
  }
  setActiveSource(
      CaptureSource::app({.pid = pid,
                          .bundleID = std::move(bundleID),
                          .name = std::move(name),
                          .displayID = m_env.platform.displayCatalog->mainDisplayId()}));
}

// The window is fitted once more a moment after it streams: the first fit may not have taken
// while the window was still coming forward.
void ServerController::streamPickedWindow(CaptureSource::WindowTarget target) {
  // The window streams at once. The refit follows only when automatic fitting is on and the
  // session reports the tablet's aspect.
  setActiveSource(CaptureSource::window(target));
  const auto aspect = m_session ? m_session->clientAspect() : std::nullopt;
  if (!m_autoFit->enabled() || !aspect)
    return;
  // The strong reference keeps the server alive until the refit runs. The refit is skipped if the
  // tablet has chosen another source in the meantime.
  m_env.main.postAfter(kRefitDelay, [self = shared_from_this(), target, aspect = *aspect] {
    const auto* window = self->m_pub.state().activeSource.as<CaptureSource::Window>();
    if (!window || window->target.windowID != target.windowID)
      return;
    self->m_autoFit->suppressOffFor(AutoFit::kAfterFit);
    self->m_autoFit->fitWindowToAspect(target, aspect);
  });
}

void ServerController::holdDisplaySleep() {
  // An id of 0 means no assertion is held, so repeated calls keep a single one.
  if (m_headless->displaySleepAssertion != 0)
    return;
  m_headless->displaySleepAssertion = m_env.platform.powerAssertions->create(
      platform::AssertionType::PreventUserIdleDisplaySleep, kDisplaySleepReason);
}

void ServerController::releaseDisplaySleep() {
  if (m_headless->displaySleepAssertion == 0)
    return;
  // The id is reset to 0 before release, so a later hold creates a new assertion.
  m_env.platform.powerAssertions->release(std::exchange(m_headless->displaySleepAssertion, 0));
}

// No display is made for a machine without a screen here: the platform offers no virtual
// displays. A stream that already runs (a takeover) goes on unchanged.
void ServerController::startStreamingForSession() {
  // The check runs when the posted task does, so a stream already running at that moment is left
  // alone.
  m_env.main.post([self = shared_from_this()] {
    if (!self->m_pub.state().isStreaming)
      self->startStreaming(self->m_pub.state().activeSource);
  });
}

}  // namespace qel::host
