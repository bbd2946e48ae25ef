// The event sink of a desktop with a pen tablet device of the host's own: pen events (tablet
// proximity and the tablet's pointer events) go to the device, which moves the pointer while the
// pen is in use; keys, text, scrolls, plain clicks, gestures and the cursor go to the desktop's
// own sink.
//
// The two reach applications by different ways (the device through the kernel and the display
// server's input thread, the desktop's injection through its connection), so nothing keeps them
// in order by itself: a key held for a stroke must be down before the stroke, and the undo after
// a cancelled stroke must come after its end. Where the events change from one way to the other,
// the sink first waits for the way they leave.
#pragma once

#include <functional>
#include <memory>

#include "platform/EventSink.hpp"
#include "platform/linux/input/InputDeviceFile.hpp"
#include "platform/linux/input/PenTabletReports.hpp"

namespace qel::host::linux_input {

class PenTabletEventSink final : public platform::EventSink {
 public:
  // What the sink asks of the desktop beside the device; each may be empty.
  struct Hooks {
    // Returns once the desktop has taken in every event posted to it.
    std::function<void()> awaitDesktop = [] {};
    // Returns once the device's last report, written at the time given, has been taken in.
    std::function<void(base::MonoTime lastReport)> awaitDevice = [](base::MonoTime) {};
    // The screen's size in pixels now (it grows and shrinks as displays come and go); an empty
    // size keeps the device's own screen.
    std::function<base::SizeD()> screenSize = [] { return base::SizeD{}; };
  };

  PenTabletEventSink(std::unique_ptr<platform::EventSink> desktop,
                     std::unique_ptr<InputDeviceFile> device, const PenTabletGeometry& geometry,
                     Hooks hooks);
  // Lifts the pen and takes it out of proximity before the device goes.
  ~PenTabletEventSink() override;
  PenTabletEventSink(const PenTabletEventSink&) = delete;
  PenTabletEventSink& operator=(const PenTabletEventSink&) = delete;

  void post(const platform::SyntheticEvent& event) override;
  void setCursorHidden(bool hidden) override;
  std::optional<base::PointD> cursorLocation() override;
  void warpCursor(base::PointD location) override;
  std::pair<double, double> keyRepeatDelayInterval() override;

 private:
  enum class Way : unsigned char { none, desktop, device };

  void toDesktop();
  void write(std::span<const input_event> reports);

  std::unique_ptr<platform::EventSink> m_desktop;
  std::unique_ptr<InputDeviceFile> m_device;
  PenTabletReports m_reports;
  Hooks m_hooks;
  Way m_last = Way::none;
  base::MonoTime m_lastReport;
};

}  // namespace qel::host::linux_input
