// A log sink that keeps every line it is given, for tests to read back. Any thread.
#pragma once

#include <mutex>
#include <vector>

#include "runtime/Logger.hpp"

namespace qel::host::doubles {

// Keeps every line, for tests.
class RecordingLogSink final : public runtime::LogSink {
 public:
  void write(const runtime::LogRecord& record) override;
  std::vector<runtime::LogRecord> records() const;
  void clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<runtime::LogRecord> m_records;
};

inline void RecordingLogSink::write(const runtime::LogRecord& record) {
  std::lock_guard lock(m_mutex);
  m_records.push_back(record);
}

inline std::vector<runtime::LogRecord> RecordingLogSink::records() const {
  std::lock_guard lock(m_mutex);
  return m_records;
}

inline void RecordingLogSink::clear() {
  std::lock_guard lock(m_mutex);
  m_records.clear();
}

}  // namespace qel::host::doubles
