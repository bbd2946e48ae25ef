// The desktop side of the tablet's two-finger gestures: the core's router decides what the
// desktop should see, and this turns each of its outputs into events: a trackpad gesture bracket
// with magnify and rotate events, a phased scroll that keeps its fractions, a scroll with the
// zoom modifiers, a pan performed as a mouse drag (middle button, or Space with the left button)
// that is remembered so that it can be released, fallback shortcuts, and a report of a missing
// fallback once per profile and kind. Also the two older gesture kinds, scroll and zoom.
//
// Injection queue only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <qel/gestures.hpp>
#include <qel/profile.hpp>
#include <qel/wire.hpp>
#include <qel/wire_messages.hpp>

#include "base/Types.hpp"
#include "input/KeyInjector.hpp"
#include "platform/EventSink.hpp"
#include "protocol/ControlRecords.hpp"

namespace qel::host::input {

// What a pan drag holds, and the steps that press, move and release it.
struct PanDragPlan {
  struct Step {
    struct Space {  // the Space key down or up
      bool down = false;
      bool operator==(const Space&) const = default;
    };
    struct Mouse {  // one mouse button event
      platform::EventType type = platform::EventType::OtherDown;
      std::uint8_t button = 0;  // left 0, right 1, centre 2
      base::PointD point;
      bool operator==(const Mouse&) const = default;
    };
    std::variant<Space, Mouse> kind;
    bool operator==(const Step&) const = default;
  };
  using Steps = std::vector<Step>;

  // The steps of one pan output at `at` (the gesture's point): the first output that is not an
  // end presses at `at` (nothing at all for the scroll delivery), a movement drags by (dx, dy);
  // an ended or cancelled output releases.
  Steps steps(const gestures::PanDrag& output, base::PointD at);
  // The steps that release what is held; nothing when nothing is.
  Steps release();

  std::optional<vocabulary::PanDelivery> held;
  base::PointD point;  // where the drag is, in screen points
};

class GestureInjector {
 public:
  using NoticeHandler = std::function<void(const wire::ServerNotice&)>;

  // `keys` and `sink` outlive the injector.
  GestureInjector(KeyInjector& keys, platform::EventSink& sink);
  GestureInjector(const GestureInjector&) = delete;
  GestureInjector& operator=(const GestureInjector&) = delete;

  // Posts every output in order at `point`.
  void post(const std::vector<gestures::TwoFingerOutput>& outputs,
            const std::optional<profile::Profile>& profile, protocol::Modifiers zoomModifiers,
            base::PointD point);
  // The older scroll and zoom gestures; other kinds do nothing.
  void handleLegacy(const wire::GestureMessage& message, protocol::Modifiers zoomModifiers,
                    base::RectD rect, base::PointD point);
  void performSteps(const PanDragPlan::Steps& steps);
  // Ends what is in flight at `point`: both routers finish as cancelled, the pan drag is
  // released, the scroll fractions and the fallback reports are forgotten.
  void reset(base::PointD point);

  // The router of two-finger messages, driven by the input injector.
  gestures::TwoFingerRouter& router() { return m_router; }
  base::PointD panRemainder() const { return m_panRemainder; }
  const PanDragPlan& panDrag() const { return m_panDrag; }

  NoticeHandler onNotice;

 private:
  void postScroll(const gestures::Scroll& scroll, base::PointD point);
  void postZoomScroll(const gestures::ZoomScroll& scroll, protocol::Modifiers zoomModifiers,
                      base::PointD point);
  void reportUnavailable(const std::string& kind, const std::optional<profile::Profile>& profile);

  KeyInjector& m_keys;
  platform::EventSink& m_sink;
  gestures::TwoFingerRouter m_router;
  gestures::TwoFingerRouter m_legacyZoom;
  base::PointD m_panRemainder;
  PanDragPlan m_panDrag;
  std::set<std::string, std::less<>> m_reportedFallbacks;
};

// The phase number of gesture and scroll events: began 1, changed 2, ended 4, cancelled 8, and
// 2 for every other phase.
std::int64_t phaseNumber(wire::GesturePhase phase);
// A scroll amount as a wheel value: truncated towards zero and limited to the 32-bit range; 0
// when not finite or beyond any 64-bit integer.
std::int32_t wheelValue(double amount);

}  // namespace qel::host::input
