// The host's input injector: makes the desktop believe a pen tablet is attached. Every pen sample
// becomes a tablet-flavoured pointer event with pressure, tilt, rotation and click state, between
// tablet proximity events for the pen or the eraser; click gestures become plain clicks with
// their own double-click counting; other gestures and all keys go to the gesture and key
// injectors it owns. It applies the tablet's pen settings and the front application's profile,
// and releases everything held when the tablet goes away.
//
// Everything but construction runs on the injection queue, inside jobs of `ordered()`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qel/pencil.hpp>
#include <qel/profile.hpp>
#include <qel/wire.hpp>

#include "input/GestureInjector.hpp"
#include "input/KeyInjector.hpp"
#include "input/LayoutService.hpp"
#include "input/OrderedInputQueue.hpp"
#include "input/PenStateMachine.hpp"
#include "input/SyntheticEvents.hpp"
#include "platform/EventSink.hpp"
#include "protocol/ControlRecords.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::input {

class InputInjector {
 public:
  using NoticeHandler = std::function<void(const wire::ServerNotice&)>;
  using PointD = base::PointD;
  using RectD = base::RectD;

  // How long the queue pauses after a fresh proximity announcement before a press.
  static constexpr double kSettleSeconds = 0.04;

  // `layout`, `queue` (the injection queue) and `sink` outlive the injector.
  InputInjector(const LayoutService& layout, runtime::Executor& queue, platform::EventSink& sink);
  ~InputInjector();
  InputInjector(const InputInjector&) = delete;
  InputInjector& operator=(const InputInjector&) = delete;

  // The one door to the injection queue.
  OrderedInputQueue& ordered() { return m_ordered; }
  KeyInjector& keys() { return m_keys; }
  GestureInjector& gestures() { return m_gestures; }
  const PenStateMachine& pen() const { return m_pen; }
  const SyntheticEvents::TabletIdentity& identity() const { return m_identity; }

  // Pen samples of one batch, in order, within the content rectangle in screen points. A settle
  // pause holds the queue (the rest of the batch included) for kSettleSeconds. A sample whose
  // point is not finite is ignored.
  void handlePencil(std::vector<pencil::PencilSample> samples, RectD rect);
  // Performs one action of the pen state machine at `point`, for `sample` or for none (a
  // re-announcement or a reset). A settle posts nothing here: handlePencil pauses the queue.
  void perform(const PenStateMachine::Action& action, const pencil::PencilSample* sample,
               PointD point);
  // The front application changed: tells the desktop again that the tool is in proximity.
  void reannounceProximity();
  // The tablet went away: lifts the pen, releases keys, ends gestures, shows the cursor.
  void reset();
  void handleGesture(const wire::GestureMessage& message, protocol::Modifiers zoomModifiers,
                     RectD rect);
  // Moves the pointer one point right and back, which wakes displays that sleep.
  void nudgeCursor();

  // Replaced by jobs of the server.
  void setSettings(const protocol::ClientSettings& settings) { m_settings = settings; }
  const protocol::ClientSettings& settings() const { return m_settings; }
  void setProfile(std::optional<profile::Profile> profile, std::string appKey);
  const std::optional<profile::Profile>& profile() const { return m_profile; }
  const std::string& appKey() const { return m_appKey; }
  void setPanScale(double panScale) { m_panScale = panScale; }
  double panScale() const { return m_panScale; }
  // Sets the notice handler of this injector, its key injector and its gesture injector.
  void setNoticeHandler(const NoticeHandler& handler);

  PointD lastLocation() const { return m_lastLocation; }
  std::int64_t clickCount() const { return m_clickCount; }
  std::int64_t gestureClickCount() const { return m_gestureClickCount; }
  double smoothedPressure() const { return m_smoothedPressure; }
  bool cursorHidden() const { return m_cursorHidden; }

  // The pressure posted for a raw force: the curve, then the smoothing towards the last posted
  // pressure; always within 0...1.
  double shapePressure(double force);

 private:
  struct PencilWork;
  struct GestureClick {
    base::MonoTime time;
    PointD location;
    vocabulary::MouseButton button;
  };

  void resume(const std::shared_ptr<PencilWork>& work);
  void postProximity(bool entering, SyntheticEvents::PenTool tool, PointD point);
  void postPoint(platform::EventType type, std::uint8_t button, const pencil::PencilSample* sample,
                 PointD point, double pressure, std::int64_t buttons, bool clickState);
  void applyModifierFlags(platform::SyntheticEvent& event) const;
  void showCursorIfHidden();
  void gestureClick(const wire::GestureMessage& message, PointD point);
  void postClick(platform::EventType type, std::uint8_t button, PointD point);
  PointD map(double x, double y, RectD rect) const;

  runtime::Executor& m_queue;
  platform::EventSink& m_sink;
  OrderedInputQueue m_ordered;
  SyntheticEvents::TabletIdentity m_identity;
  KeyInjector m_keys;
  GestureInjector m_gestures;
  PenStateMachine m_pen;
  double m_smoothedPressure = 0;
  PointD m_lastLocation;
  bool m_cursorHidden = false;
  std::int64_t m_clickCount = 1;
  std::optional<base::MonoTime> m_lastDownTime;  // none: the distant past
  bool m_lastContactWasTap = false;
  PointD m_lastDownLocation;
  std::int64_t m_gestureClickCount = 1;
  std::optional<GestureClick> m_lastGestureClick;
  protocol::ClientSettings m_settings;
  std::optional<profile::Profile> m_profile;
  std::string m_appKey;
  double m_panScale = 1.0;
  NoticeHandler m_onNotice;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qel::host::input
