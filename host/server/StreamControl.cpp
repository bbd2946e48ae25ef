/*
 * Decides and drives what the host streams. It publishes the active source and the display list
 * into the model, starts and stops capture, and turns the results into published state, notices
 * and server-state messages. setActiveSource records a source, points the input path's
 * ContentRectShare at it and, once the hello is accepted, posts startStreaming. startStreaming
 * avoids overlapping starts with m_isStartingStream and hands each result to streamStarted or
 * streamFailed. Repeated failures off the main display, lost displays, a released virtual display
 * and no-video verdicts fall back to the main display. Deferred work reaches this object through
 * m_life.weakly.
 */
#include "server/StreamControl.hpp"

#include <qel/constants.hpp>

#include "settings/LocalSettings.hpp"
#include "sources/SourceCatalogRequest.hpp"
#include "sources/WindowFitting.hpp"

namespace qel::host::server {

namespace {

using namespace std::chrono_literals;
using video::CaptureSource;

// The wait between the tablet's window choice and streaming it, so that the window's fit to the
// tablet has settled first.
constexpr base::Duration kPickedWindowDelay = 350ms;
// The wait after a picked window starts streaming before it is fitted again; see
// streamPickedWindow.
constexpr base::Duration kRefitDelay = 450ms;
// Failed starts in a row, off the main display, before the main display is streamed instead.
constexpr std::int64_t kFailuresBeforeFallBack = 3;
// The code of a capture the user declined.
constexpr int kCaptureDeclined = -3801;

// Builds a notice from its code and its named parameters.
wire::ServerNotice noticeFor(std::string_view code,
                             std::vector<std::pair<std::string, std::string>> params) {
  return wire::ServerNotice::make(std::string(code), std::move(params));
}

}  // namespace

StreamControl::StreamControl(const ServerEnvironment& env, Ports ports, Published published,
                             Components components, ConnectionSession& session,
                             ActiveLinkRoad& input, FrontApplication& frontApp,
                             HeadlessScreen& headless, ServerLife life)
    : m_env(env),
      m_ports(ports),
      m_model(published),
      m_components(components),
      m_session(session),
      m_input(input),
      m_frontApp(frontApp),
      m_headless(headless),
      m_life(life),
      m_log(*env.platform.logSink, runtime::kHostSubsystem, "session"),
      m_video(
          env, ports.permissions,
          published.share<&PublishedState::encodedFPS, &PublishedState::hostStats>(),
          {components.capture, components.encoder, components.encoderQueue, components.videoUDP},
          session, *this, life) {
  // The main display is the active source until something else is chosen.
  m_model.set<&PublishedState::activeSource>(
      CaptureSource::display(env.platform.displayCatalog->mainDisplayId()));
}

void StreamControl::start() {
  refreshDisplays();
  m_video.start();
  observeScreenParameters();
}

void StreamControl::refreshDisplays() {
  std::vector<protocol::DisplayInfo> list;
  // At most 16 displays are listed. A failed query publishes an empty list, which still goes out
  // with the server state below.
  if (auto displays = m_env.platform.displayCatalog->activeDisplays(16)) {
    for (const auto& display : *displays) {
      protocol::DisplayInfo info;
      info.id = display.id;
      // A display without a localized name is shown as "Display <id>".
      info.name = display.localizedName.empty() ? "Display " + std::to_string(display.id)
                                                : display.localizedName;
      info.pointsWidth = display.bounds.width;
      info.pointsHeight = display.bounds.height;
      if (display.mode) {
        info.pixelsWidth = display.mode->pixelWidth;
        info.pixelsHeight = display.mode->pixelHeight;
      } else {
        // Without a mode, the pixel size falls back to the point size, truncated toward zero.
        info.pixelsWidth = static_cast<std::int64_t>(display.bounds.width);
        info.pixelsHeight = static_cast<std::int64_t>(display.bounds.height);
      }
      info.isMain = display.isMain;
      // Only the display whose id matches the virtual display component's is marked virtual.
      info.isVirtual = m_components.virtualDisplay.displayID() == display.id;
      list.push_back(std::move(info));
    }
  }
  m_model.set<&PublishedState::displays>(std::move(list));
  m_session.sendServerState();
}

void StreamControl::observeScreenParameters() {
  // The subscription is kept in m_screenParameters. Each change is re-posted onto the main
  // executor, and both the notification and the posted job are held weakly.
  m_screenParameters =
      m_env.platform.displayCatalog->onChanged(m_life.weakly(*this, [](StreamControl& self) {
        self.m_env.main.post(self.m_life.weakly(
            self, [](StreamControl& stream) { stream.screenParametersChanged(); }));
      }));
}

void StreamControl::screenParametersChanged() {
  refreshDisplays();
  m_headless.screensChanged();
  // A streamed display that has gone leaves the stream to the main display; the display made for
  // a computer without a screen is seen to by the headless re-check.
  const auto& pub = m_model.state();
  const auto* display = pub.activeSource.as<CaptureSource::Display>();
  // Only a streamed Display source is checked here. Regions, windows and applications are not
  // moved by this path.
  if (!m_headless.headlessDisplayActive() && display && pub.isStreaming &&
      std::ranges::none_of(pub.displays, [id = display->id](const protocol::DisplayInfo& info) {
        return info.id == id;
      }))
    setActiveSource(CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
}

void StreamControl::setActiveSource(CaptureSource source) {
  // Published first, so the posted start and the server state below both see the new source.
  m_model.set<&PublishedState::activeSource>(source);
  auto& share = m_input.contentRects();
  if (const auto* app = source.as<CaptureSource::App>()) {
    share.setSourceApp(app->target.pid);
    // Only positive pids are activated. A pid of 0 or less still reaches the share and the
    // front-app report.
    if (app->target.pid > 0)
      m_env.platform.workspace->activate(app->target.pid);
    m_frontApp.sendFrontApp(app->target.pid, app->target.name);
  } else if (const auto* window = source.as<CaptureSource::Window>()) {
    const auto& target = window->target;
    share.setSourceWindow(target.ownerPID, {target.windowID, target.title});
    if (target.ownerPID > 0)
      m_env.platform.workspace->activate(target.ownerPID);
    m_frontApp.sendFrontApp(target.ownerPID, target.appName);
  } else if (share.clearSource() != 0) {
    // An application owned what streamed until now: the tablet learns the real front one again.
    m_frontApp.reportSystemFrontApp();
  }
  // Before the hello is accepted, the choice is only recorded and announced. The start is posted
  // rather than run inline, so the state message below goes out first.
  if (m_session.helloAccepted())
    m_env.main.post(
        m_life.weakly(*this, [source](StreamControl& self) { self.startStreaming(source); }));
  m_session.sendServerState();
}

void StreamControl::restart(std::function<void()> done) {
  // Restarts on whatever source is published now, not on the source of the last start.
  startStreaming(m_model.state().activeSource, std::move(done));
}

void StreamControl::startStreaming(CaptureSource source, std::function<void()> done) {
  // A start still running absorbs every start asked for meanwhile.
  if (m_isStartingStream) {
    // An absorbed request's done runs at once, before the start already running has finished.
    if (done)
      done();
    return;
  }
  m_isStartingStream = true;
  // An empty online list skips the display check entirely. Otherwise, a source whose display is
  // not online is swapped for its fallback, and the user is told.
  const auto online = video::onlineDisplayIDs(*m_env.platform.displayCatalog);
  const auto mainID = m_env.platform.displayCatalog->mainDisplayId();
  // No answer about the displays online is no news of one gone.
  if (auto fallback =
          online.empty() ? std::nullopt : source.fallbackIfDisplayGone(online, mainID)) {
    const std::string description = source.description();
    m_log.info("startStreaming: %{public}s is gone → main display", description);
    m_session.showErrorNotice(
        "The display Qelhost was streaming is gone — showing the main display",
        noticeFor(constants::notice_capture_fell_back(), {{"name", description}}));
    // The published source is replaced only when it is the one being started, so a start for an
    // older source does not override a newer choice.
    if (m_model.state().activeSource == source)
      fallBackToMainDisplay();
    source = std::move(*fallback);
  }
  // The longest capture side comes from the published quality. The completion runs on m_env.main.
  m_components.capture.start(
      source, longestCaptureSide(m_model.state().quality), video::VideoEncoder::kFrameRate,
      m_env.main,
      [started = m_life.weakly(
           *this,
           [source](StreamControl& self, const std::optional<base::PlatformError>& error) {
             if (error)
               self.streamFailed(source, *error);
             else
               self.streamStarted(source);
             // Cleared only after streamStarted or streamFailed. A start that streamFailed
             // triggers through setActiveSource is posted, so it runs once the flag is clear and
             // is not absorbed.
             self.m_isStartingStream = false;
           }),
       done = std::move(done), server = m_life](std::optional<base::PlatformError> error) {
        // Nothing at all once the server is gone, not even `done`.
        if (!server.hold())
          return;
        started(error);
        if (done)
          done();
      });
}

void StreamControl::streamStarted(const CaptureSource& source) {
  const auto size = m_components.capture.captureSize();
  video::VideoEncoder* encoder = &m_components.encoder;
  // Runs the encoder's prepare on the encoder queue through sync, at the new capture size, before
  // isStreaming is published.
  m_components.encoderQueue.sync([encoder, size] { encoder->prepare(size.width, size.height); });
  const auto* display = source.as<CaptureSource::Display>();
  // Only display sources keep an id here; any other source clears it.
  m_activeDisplayID =
      display ? std::optional<std::uint32_t>(display->id) : std::optional<std::uint32_t>();
  m_input.updateContentRect();
  m_input.startSourceTracking(source);
  m_model.set<&PublishedState::isStreaming>(true);
  m_session.reportError(std::nullopt);
  // A success resets the count, so only failures in a row lead to the fall-back.
  m_captureFailureCount = 0;
  m_video.armWatchdog();
  m_session.sendServerState();
}

void StreamControl::streamFailed(const CaptureSource& source, const base::PlatformError& error) {
  m_model.set<&PublishedState::isStreaming>(false);
  // A declined capture also records the time with the permissions port and refreshes the
  // permission state the session reports.
  if (error.code == kCaptureDeclined) {
    m_ports.permissions.noteCaptureDeclined(m_env.main.clock().now());
    m_ports.permissions.refresh();
    m_session.refreshPermissionState();
  }
  ++m_captureFailureCount;
  const auto* display = source.as<CaptureSource::Display>();
  const bool onMain = display && display->id == m_env.platform.displayCatalog->mainDisplayId();
  const std::string description = source.description();
  // Example: a window that fails three times in a row reaches a count of 3, which resets the count
  // and falls back. A failing main display never falls back and reports each failure instead.
  if (!onMain && m_captureFailureCount >= kFailuresBeforeFallBack) {
    m_captureFailureCount = 0;
    m_session.reportError("Couldn’t capture “" + description +
                          "” — showing the full display instead.");
    m_session.showErrorNotice(
        "Couldn’t stream “" + description + "” — showing the full display",
        noticeFor(constants::notice_capture_fell_back(), {{"name", description}}));
    m_session.sendServerState();
    // setActiveSource sends the state again, with the main display. The message above carries the
    // error first.
    setActiveSource(CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
    return;
  }
  m_session.reportError("Capture failed: " + error.description);
  m_session.showErrorNotice("Couldn’t stream “" + description + "”",
                            noticeFor(constants::notice_capture_failed(),
                                      {{"name", description}, {"error", error.description}}));
  m_session.sendServerState();
}

void StreamControl::captureStopped(std::optional<base::PlatformError> error) {
  m_model.set<&PublishedState::isStreaming>(false);
  // A stop without an error only publishes and sends the state. With one, the last notice depends
  // on the source: a window gets the window-closed notice with its title, and anything else gets
  // the capture-failed notice.
  if (error) {
    m_session.reportError(error->description);
    const auto& source = m_model.state().activeSource;
    auto& notices = m_session.notices();
    if (const auto* window = source.as<CaptureSource::Window>())
      notices.setLastErrorNotice(
          wire::ServerNotice::make(std::string(constants::notice_capture_window_closed()),
                                   {{"name", window->target.title}}));
    else
      notices.setLastErrorNotice(wire::ServerNotice::make(
          std::string(constants::notice_capture_failed()),
          {{"name", source.description()}, {"error", error->description}}));
  }
  m_session.sendServerState();
}

void StreamControl::stoppedElsewhere() {
  // Only the flag changes; no state is sent from here.
  m_model.set<&PublishedState::isStreaming>(false);
}

void StreamControl::stoppedForNoVideo(const NoVideoWatchdog::Verdict& verdict) {
  m_model.set<&PublishedState::isStreaming>(false);
  m_session.reportError(verdict.lastError);
  m_session.showErrorNotice(verdict.noticeText, verdict.notice);
  m_session.sendServerState();
  // Only a FallBack verdict changes the source; any other verdict only reports.
  if (verdict.action == NoVideoWatchdog::Action::FallBack)
    setActiveSource(CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
}

void StreamControl::stopStreaming(std::function<void()> done) {
  // The fit button and source tracking stop at once. Everything else waits for the capture to
  // report that it has stopped.
  m_ports.fitButton.stop();
  m_input.stopSourceTracking();
  m_components.capture.stop(
      m_env.main,
      [stopped = m_life.weakly(
           *this,
           [](StreamControl& self) {
             auto& components = self.m_components;
             video::VideoEncoder* encoder = &components.encoder;
             // The encoder is invalidated on its queue through sync, before any virtual display is
             // released.
             components.encoderQueue.sync([encoder] { encoder->invalidate(); });
             // A display made for the tablet goes with the stream; one that stands in for a
             // missing screen stays.
             const auto released = self.m_headless.headlessDisplayActive()
                                       ? std::nullopt
                                       : components.virtualDisplay.displayID();
             if (released)
               components.virtualDisplay.release();
             self.m_model.set<&PublishedState::isStreaming>(false);
             self.m_activeDisplayID.reset();
             self.m_frontApp.stopTracking();
             const auto& active = self.m_model.state().activeSource;
             const auto* display = active.as<CaptureSource::Display>();
             const auto* region = active.as<CaptureSource::Region>();
             const auto* app = active.as<CaptureSource::App>();
             // Example: a region on a released virtual display 5 falls back to the main display
             // with a queued notice. Window sources are not checked here.
             const bool onReleased = released && ((display && display->id == *released) ||
                                                  (region && region->displayID == *released) ||
                                                  (app && app->target.displayID == *released));
             if (onReleased) {
               self.m_log.info("stopStreaming: the virtual display is gone → main display");
               self.m_session.notices().queueNotice(noticeFor(constants::notice_capture_fell_back(),
                                                              {{"name", active.description()}}));
               // This only publishes the main display and clears the share; no new start is
               // posted.
               self.fallBackToMainDisplay();
             }
           }),
       done = std::move(done), server = m_life] {
        if (!server.hold())
          return;
        stopped();
        if (done)
          done();
      });
}

// Unlike setActiveSource, this neither starts streaming nor sends the state, and it leaves
// m_activeDisplayID as it is.
void StreamControl::fallBackToMainDisplay() {
  m_model.set<&PublishedState::activeSource>(
      CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
  m_input.contentRects().clearSource();
}

// Publishes the display and sets m_activeDisplayID without starting a stream or sending the state.
void StreamControl::showDisplayQuietly(std::uint32_t id) {
  m_model.set<&PublishedState::activeSource>(CaptureSource::display(id));
  m_activeDisplayID = id;
  m_input.contentRects().clearSource();
}

std::vector<SelectSourceMapper::DisplayBounds> StreamControl::displayBounds() {
  std::vector<SelectSourceMapper::DisplayBounds> bounds;
  const auto& displays = m_model.state().displays;
  // Asks for as many displays as were published. A failed query gives no bounds at all.
  auto active = m_env.platform.displayCatalog->activeDisplays(displays.size());
  if (!active)
    return bounds;
  // In the order the tablet was given the displays.
  for (const auto& info : displays) {
    // A published display that is no longer active is skipped, so the result can be shorter than
    // the published list.
    for (const auto& display : *active)
      if (display.id == info.id)
        bounds.push_back({display.id, display.bounds});
  }
  return bounds;
}

void StreamControl::selectSource(const protocol::SelectSourceMessage& message) {
  const auto bounds = displayBounds();
  // The mapper works from the current content rectangle and the display bounds. An action that is
  // none of the four kinds below does nothing.
  const auto action = SelectSourceMapper::map(message, m_input.contentRects().contentRect(), bounds,
                                              m_env.platform.displayCatalog->mainDisplayId());
  if (const auto* display = std::get_if<SelectSourceMapper::SetDisplay>(&action)) {
    setActiveSource(CaptureSource::display(display->displayID));
  } else if (const auto* app = std::get_if<SelectSourceMapper::StreamApp>(&action)) {
    streamApp(app->pid, app->bundleID, app->name);
  } else if (const auto* window = std::get_if<SelectSourceMapper::PickWindow>(&action)) {
    pickWindow(window->target);
  } else if (const auto* region = std::get_if<SelectSourceMapper::StreamRegion>(&action)) {
    // A region chosen from the tablet is saved as the last region, just like one chosen on this
    // computer.
    settings::saveLastRegion(*m_env.platform.userDefaults,
                             settings::ScreenArea{region->displayID, region->rect});
    setActiveSource(CaptureSource::region(region->displayID, region->rect));
  }
}

// The window is fitted to the tablet first and streamed a moment later, once the fit has taken.
void StreamControl::pickWindow(const CaptureSource::WindowTarget& target) {
  // Each pick posts its own delayed stream, so two quick picks each call streamPickedWindow, in
  // order.
  m_input.fitWindowForChoice(target);
  m_env.main.postAfter(kPickedWindowDelay, m_life.weakly(*this, [target](StreamControl& self) {
    self.streamPickedWindow(target);
  }));
}

void StreamControl::sendSourceCatalog() {
  // Only the tablet let in is answered.
  const auto tablet = m_session.outbox().accepted();
  if (!tablet)
    return;
  // Applications are read on the main thread; only the window lists and the pictures are made on
  // the queue.
  auto inputs = sources::readCatalogApplications(
      m_model.state().displays, *m_env.platform.workspace, *m_env.platform.appCatalog);
  // The utility queue is made on the first request and reused for later ones.
  if (!m_catalogQueue)
    m_catalogQueue = &m_env.queues.makeQueue("qelhost.utility");
  // The window lists and the pictures are made away from the main thread, as an errand of the
  // tablet's link (nothing is made for a tablet that has gone); the answer is sent from the main
  // thread. Each request gets its own answer.
  tablet->route().peer->postErrand(
      *m_catalogQueue, 0,
      [capture = &*m_env.platform.screenCapture, codec = &*m_env.platform.imageCodec,
       main = &m_env.main,
       send = m_life.weakly(*this,
                            [](StreamControl& self, const protocol::SourceCatalogMessage& catalog) {
                              self.m_session.outbox().sendRecord(
                                  protocol::MessageType::sourceCatalog, catalog);
                            }),
       inputs = std::move(inputs)]() mutable {
        // The catalog is built in the init-capture, so on the utility queue. Only send, held
        // weakly, runs on the main thread.
        main->post([send, catalog = sources::collectSourceCatalog(std::move(inputs), *capture,
                                                                  *codec)] { send(catalog); });
      });
}

void StreamControl::streamApp(std::int32_t pid, std::optional<std::string> bundleID,
                              std::string name) {
  // The application is activated before its main window is looked for. With a main window it goes
  // down the window path; otherwise the application itself streams, tied to the main display.
  if (pid > 0)
    m_env.platform.workspace->activate(pid);
  if (auto window = sources::primaryWindow(*m_env.platform.windowCatalog, pid)) {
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
void StreamControl::streamPickedWindow(CaptureSource::WindowTarget target) {
  setActiveSource(CaptureSource::window(target));
  // No refit happens without auto-fit enabled and a known tablet aspect.
  const auto aspect = m_session.handshake().clientAspect();
  if (!m_input.autoFit().enabled() || !aspect)
    return;
  // Held weakly like every other job of the server's: a refit still waiting when the program
  // quits must not keep the server past the queues it reaches.
  m_env.main.postAfter(
      kRefitDelay, m_life.weakly(*this, [target, aspect = *aspect](StreamControl& self) {
        const auto* window = self.m_model.state().activeSource.as<CaptureSource::Window>();
        // Skipped if another source or another window has become active meanwhile.
        if (!window || window->target.windowID != target.windowID)
          return;
        auto& autoFit = self.m_input.autoFit();
        // The suppression is set before the fit, so it already applies to the resize that the fit
        // causes.
        autoFit.suppressOffFor(AutoFit::kAfterFit);
        autoFit.fitWindowToAspect(target, aspect);
      }));
}

void StreamControl::sessionBegan() {
  // The display is kept awake for the session's length; sessionEnded releases it.
  m_components.headless.holdDisplayAwake(true);
}

void StreamControl::sessionEnded() {
  m_components.headless.holdDisplayAwake(false);
  // Stops with no done callback; the clean-up runs when the capture reports that it has stopped.
  stopStreaming();
}

}  // namespace qel::host::server
