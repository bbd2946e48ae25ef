// An input device file that keeps every report written to it, for tests to read back as the
// kernel would receive them. Single-threaded.
#pragma once

#include <libevdev/libevdev.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/input/InputDeviceFile.hpp"

namespace qel::host::doubles {

class RecordingDeviceFile final : public linux_input::InputDeviceFile {
 public:
  // Runs after every write, with the reports written (for a test's journal of both ways).
  std::function<void(const std::vector<std::string>&)> onWrite;

  bool write(std::span<const input_event> reports) override {
    std::vector<std::string> written;
    std::string report;
    for (const input_event& event : reports) {
      m_events.push_back(event);
      if (event.type == EV_SYN && event.code == SYN_REPORT) {
        written.push_back(report);
        report.clear();
        continue;
      }
      if (!report.empty())
        report += ", ";
      const char* name = libevdev_event_code_get_name(event.type, event.code);
      report += (name ? name : "?") + (" " + std::to_string(event.value));
    }
    if (!report.empty())
      written.push_back("not closed: " + report);
    m_reports.insert(m_reports.end(), written.begin(), written.end());
    if (onWrite)
      onWrite(written);
    return true;
  }

  // Every event written, in order.
  const std::vector<input_event>& events() const { return m_events; }
  // Each report as "ABS_X 8000, ABS_Y 6400", without its closing sync report; a report that was
  // not closed shows as "not closed: ...".
  const std::vector<std::string>& reports() const { return m_reports; }
  std::vector<std::string> takeReports() { return std::exchange(m_reports, {}); }

 private:
  std::vector<input_event> m_events;
  std::vector<std::string> m_reports;
};

}  // namespace qel::host::doubles
