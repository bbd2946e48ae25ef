// A computer without a screen of its own gets a display shaped like the tablet's screen, made
// the main display and streamed: made when a tablet's session starts, dropped when a real screen
// is attached, made again when that screen goes away while a tablet is there, and made anew when
// the tablet's screen changes its shape.
//
// Main thread. Each operation runs as a task on the main thread whose waits let other work run
// meanwhile; a newer screen change replaces the re-check still pending, a newer shape the reshape
// still pending, so that the waits act as debounces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "server/ConnectionSession.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerLife.hpp"
#include "server/ServerModel.hpp"
#include "server/StreamControl.hpp"
#include "video/CaptureEngine.hpp"
#include "video/VirtualDisplayController.hpp"

namespace qel::host::server {

struct PixelSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The display made for a tablet whose screen is `aspect` (width over height): 2560 pixels on the
// longer side and an even shorter one; 4:3 when the aspect is unknown or not between 0.2 and 5.
PixelSize tabletShapedSize(std::optional<double> aspect);
// Whether the tablet's shape changed from `previous` to `now` by more than 5 % of `previous` (of
// 0.01 when `previous` is smaller).
bool shapeChangedEnough(double previous, double now);

class HeadlessDisplayManager {
 public:
  // Everything given outlives the manager; `model` is read when used.
  HeadlessDisplayManager(const ServerEnvironment& env, const PublishedModel& model,
                         video::VirtualDisplayController& virtualDisplay,
                         video::CaptureEngine& capture, ConnectionSession& session,
                         StreamControl& stream, ServerLife life);
  HeadlessDisplayManager(const HeadlessDisplayManager&) = delete;
  HeadlessDisplayManager& operator=(const HeadlessDisplayManager&) = delete;

  // Whether the virtual display stands in for a missing screen: a stream's end then keeps it.
  bool active() const { return m_active; }

  // A session began: makes the tablet-shaped display when the computer has no screen (or keeps
  // the one made before) and points the active source at it, or drops it when a screen has come.
  // `done` runs at the end; the caller starts the stream.
  void sessionBegan(std::function<void()> done);
  // The computer's screens changed: 0.5 s later the display is made or dropped as they say.
  void screensChanged();
  // The tablet's screen went from `previous` (none before the first) to `aspect`: while the
  // display stands in for a screen, it is made anew 0.8 s later in the new shape when the shape
  // changed enough.
  void tabletShapeChanged(std::optional<double> previous, double aspect);

 private:
  struct Task;
  using TaskRef = std::shared_ptr<Task>;
  // Waits `delay` on the main thread, then runs `then` whether or not `task` was cancelled
  // meanwhile (a cancel cuts the wait short).
  void waitThen(const TaskRef& task, base::Duration delay, std::function<void()> then);

  void make(const TaskRef& task, std::function<void()> done);
  void drop(bool restart, const TaskRef& task, std::function<void()> done);
  void recheck(const TaskRef& task);
  void reshape(const TaskRef& task);
  // The display was made (or made anew): 0.6 s later it becomes the main display, the displays
  // are listed again and the stream moves to it.
  void showMade(const TaskRef& task, std::uint32_t id);
  bool isHeadless(std::optional<std::uint32_t> excluding);
  // On this computer and in the next server state: the computer has no screen, and none could be
  // made.
  void showNoScreenNotice();
  std::optional<std::uint32_t> made(PixelSize size);
  void pointAt(std::uint32_t id);

  const ServerEnvironment& m_env;
  const PublishedModel& m_model;
  video::VirtualDisplayController& m_virtualDisplay;
  video::CaptureEngine& m_capture;
  ConnectionSession& m_session;
  StreamControl& m_stream;
  ServerLife m_life;
  runtime::Logger m_log;

  bool m_active = false;
  // The size of the display made last.
  PixelSize m_size;
  TaskRef m_resizeTask, m_screenTask;
};

}  // namespace qel::host::server
