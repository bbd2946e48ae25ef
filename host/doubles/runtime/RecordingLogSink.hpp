// A log sink that keeps every line it is given, for tests to read back. Any thread.
#pragma once

#include <mutex>
#include <vector>

#include "runtime/Logger.hpp"

namespace qel::host::platform {

// Keeps every line, for tests.
class RecordingLogSink final : public LogSink {
 public:
  void write(const LogRecord& record) override;
  std::vector<LogRecord> records() const;
  void clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<LogRecord> m_records;
};

inline void RecordingLogSink::write(const LogRecord& record) {
  std::lock_guard lock(m_mutex);
  m_records.push_back(record);
}

inline std::vector<LogRecord> RecordingLogSink::records() const {
  std::lock_guard lock(m_mutex);
  return m_records;
}

inline void RecordingLogSink::clear() {
  std::lock_guard lock(m_mutex);
  m_records.clear();
}

}  // namespace qel::host::platform
