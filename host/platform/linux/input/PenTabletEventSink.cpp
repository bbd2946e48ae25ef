#include "platform/linux/input/PenTabletEventSink.hpp"

namespace qel::host::linux_input {

PenTabletEventSink::PenTabletEventSink(std::unique_ptr<platform::EventSink> desktop,
                                       std::unique_ptr<InputDeviceFile> device,
                                       const PenTabletGeometry& geometry, Hooks hooks)
    : m_desktop(std::move(desktop)),
      m_device(std::move(device)),
      m_reports(geometry),
      m_hooks(std::move(hooks)) {}

PenTabletEventSink::~PenTabletEventSink() {
  write(m_reports.release());
}

void PenTabletEventSink::post(const platform::SyntheticEvent& event) {
  if (!PenTabletReports::isPenEvent(event)) {
    toDesktop();
    m_desktop->post(event);
    return;
  }
  m_reports.setScreenSize(m_hooks.screenSize());
  const auto reports = m_reports.translate(event);
  if (reports.empty())
    return;
  if (m_last == Way::desktop)
    m_hooks.awaitDesktop();
  write(reports);
}

void PenTabletEventSink::write(std::span<const input_event> reports) {
  if (reports.empty())
    return;
  // A refused report is lost like an event the desktop cannot express: the next one still goes.
  m_device->write(reports);
  m_last = Way::device;
  m_lastReport = std::chrono::steady_clock::now();
}

void PenTabletEventSink::toDesktop() {
  if (m_last == Way::device)
    m_hooks.awaitDevice(m_lastReport);
  m_last = Way::desktop;
}

void PenTabletEventSink::setCursorHidden(bool hidden) {
  m_desktop->setCursorHidden(hidden);
}

std::optional<base::PointD> PenTabletEventSink::cursorLocation() {
  return m_desktop->cursorLocation();
}

void PenTabletEventSink::warpCursor(base::PointD location) {
  toDesktop();
  m_desktop->warpCursor(location);
}

std::pair<double, double> PenTabletEventSink::keyRepeatDelayInterval() {
  return m_desktop->keyRepeatDelayInterval();
}

}  // namespace qel::host::linux_input
