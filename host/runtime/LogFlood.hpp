// Keeps a flood of one kind of line out of the log: the program's sink sees the first lines of a
// kind, then a count of the ones held back. A kind is one format of one subsystem, category and
// level, so a flood of one failure never hides another line (a pairing code among them).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "runtime/Clock.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::runtime {

class FloodLimitedLogSink final : public LogSink {
 public:
  // Lines of one kind written per window; the rest of the window's are counted.
  static constexpr std::uint64_t kLinesPerWindow = 50;
  static constexpr base::Duration kWindow = std::chrono::minutes(1);

  // `clock` outlives the sink.
  FloodLimitedLogSink(std::unique_ptr<LogSink> inner, const Clock& clock);
  // Writes what is still owed: "… and N more" for each kind with lines held back.
  ~FloodLimitedLogSink() override;
  FloodLimitedLogSink(const FloodLimitedLogSink&) = delete;
  FloodLimitedLogSink& operator=(const FloodLimitedLogSink&) = delete;

  // Any thread. The first kLinesPerWindow lines of a kind in a window go through; later ones are
  // counted, and once their window has passed the next line written (of any kind) is preceded by
  // one line that says how many were held back: the kind's words up to its first value, then
  // "… and N more".
  void write(const LogRecord& record) override;

  // The summary of `held` lines held back of the kind of `record`.
  static LogRecord summary(const LogRecord& record, std::uint64_t held);

 private:
  using Key = std::tuple<std::string, std::string, LogLevel, std::string>;
  struct Kind {
    base::MonoTime windowStart;
    std::uint64_t written = 0;
    std::uint64_t held = 0;
    LogRecord sample = {};  // the kind's last line held back
  };

  void writeOwedSummaries(base::MonoTime now, bool all);

  std::unique_ptr<LogSink> m_inner;
  const Clock& m_clock;
  std::mutex m_mutex;  // guards m_kinds and orders the inner sink's lines
  std::map<Key, Kind> m_kinds;
};

}  // namespace qel::host::runtime
