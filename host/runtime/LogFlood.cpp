/*
 * Passes the first lines of each kind to the inner sink and counts the rest, writing one summary
 * per kind once its window has ended. One mutex covers both the kind map and every inner write, so
 * summaries and lines never interleave. The destructor flushes every count, whatever its window.
 */
#include "runtime/LogFlood.hpp"

namespace qel::host::runtime {

FloodLimitedLogSink::FloodLimitedLogSink(std::unique_ptr<LogSink> inner, const Clock& clock)
    : m_inner(std::move(inner)), m_clock(clock) {}

FloodLimitedLogSink::~FloodLimitedLogSink() {
  std::lock_guard lock(m_mutex);
  writeOwedSummaries(m_clock.now(), true);
}

LogRecord FloodLimitedLogSink::summary(const LogRecord& record, std::uint64_t held) {
  // Summary words are the format up to its first value, minus trailing spaces, colons and
  // parentheses: "read failed: %s" gives "read failed … and 3 more".
  std::string words = record.format.substr(0, record.format.find('%'));
  while (!words.empty() && (words.back() == ' ' || words.back() == ':' || words.back() == '('))
    words.pop_back();
  LogRecord line = record;
  line.message =
      (words.empty() ? "" : words + " ") + "\u2026 and " + std::to_string(held) + " more";
  return line;
}

void FloodLimitedLogSink::writeOwedSummaries(base::MonoTime now, bool all) {
  for (auto& [key, kind] : m_kinds) {
    if (kind.held == 0 || (!all && now - kind.windowStart < kWindow))
      continue;
    m_inner->write(summary(kind.sample, kind.held));
    kind.held = 0;
  }
}

void FloodLimitedLogSink::write(const LogRecord& record) {
  std::lock_guard lock(m_mutex);
  const base::MonoTime now = m_clock.now();
  writeOwedSummaries(now, false);
  Kind& kind = m_kinds
                   .try_emplace(Key{record.subsystem, record.category, record.level, record.format},
                                Kind{.windowStart = now})
                   .first->second;
  // writeOwedSummaries above already flushed this kind's held count under the same condition, so
  // resetting the window here loses no count.
  if (now - kind.windowStart >= kWindow) {
    kind.windowStart = now;
    kind.written = 0;
  }
  if (kind.written < kLinesPerWindow) {
    ++kind.written;
    m_inner->write(record);
    return;
  }
  ++kind.held;
  kind.sample = record;
}

}  // namespace qel::host::runtime
