// The host's one logging facade. A line has a subsystem (kHostSubsystem, kProtocolSubsystem), a
// category ("session", "wire", ...), a level and a message formatted printf-style from the log
// texts exactly as the host defines them, privacy and type annotations included:
//   logger.info("hello: ACCEPTING as active (takeover=%{bool}d, replacing a device: %{bool}d)",
//               takeover, replacing);
// Arguments are checked at run time against their conversions, never read through varargs. A
// text argument is shown as a bounded preview with its control characters escaped, so that no
// value a peer sends can make a line long or forge another one.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qel::host::runtime {

// The subsystems of the host's lines: the program's own, and the protocol it shares with the
// tablets (the wire's lines).
inline constexpr char kHostSubsystem[] = "com.vosk.qelhost";
inline constexpr char kProtocolSubsystem[] = "com.vosk.qel";

enum class LogLevel : unsigned char { Info, Error };

std::string_view logLevelName(LogLevel level);

struct LogRecord {
  std::string subsystem;
  std::string category;
  LogLevel level = LogLevel::Info;
  std::string message;
  // The text the message was formatted from: lines from one format are one kind of line.
  std::string format = {};
  // Two records are the same line when they say the same, whatever format they came from.
  bool operator==(const LogRecord& other) const {
    return subsystem == other.subsystem && category == other.category && level == other.level &&
           message == other.message;
  }
};

// Receives every line. Any thread: an implementation guards itself.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

// "subsystem category: message" lines on standard error, one write() each. When standard error is
// the systemd journal's stream (JOURNAL_STREAM names it), each line starts with its syslog
// priority ("<6>", "<3>") so that the journal keeps the level.
class StderrLogSink final : public LogSink {
 public:
  StderrLogSink();
  void write(const LogRecord& record) override;
  // The text of one line as written, without the newline.
  static std::string lineText(const LogRecord& record, bool journalPriority);

 private:
  bool m_journal;
};

// One argument of a log line. A text argument is taken as a C string: it ends at its first NUL,
// as the platform's logger reads it.
using LogArg = std::variant<bool, std::int64_t, std::uint64_t, double, std::string_view>;

// How much of one text argument a line shows, in bytes (as the system's log cuts a long
// message); a text cut there ends in "…".
inline constexpr std::size_t kLogTextBytes = 1024;

// A text as a line shows it: at most kLogTextBytes of it (never half a character), its control
// characters (C0, DEL, C1 and the line and paragraph separators) written as escapes: \n, \r, \t,
// \xHH, \uHHHH.
std::string logText(std::string_view text);

// Formats `format` with `args`: conversions d i u x X s f with the flags 0 and -, a width, a
// precision, length modifiers (h hh l ll z, which do not matter here), %% and the annotations
// {public}, {private} (both shown) and {bool} (true or false). A missing or mismatched argument
// shows as "<?>" instead of failing; a text argument shows as logText of it.
std::string formatLog(std::string_view format, std::span<const LogArg> args);

template <class T>
LogArg toLogArg(const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::same_as<V, bool>)
    return value;
  else if constexpr (std::is_enum_v<V>)
    return toLogArg(static_cast<std::underlying_type_t<V>>(value));
  else if constexpr (std::signed_integral<V>)
    return static_cast<std::int64_t>(value);
  else if constexpr (std::unsigned_integral<V>)
    return static_cast<std::uint64_t>(value);
  else if constexpr (std::floating_point<V>)
    return static_cast<double>(value);
  else
    return std::string_view(value);
}

// A handle for one subsystem and category over a sink. Cheap to copy; the sink outlives it.
class Logger {
 public:
  Logger(LogSink& sink, std::string subsystem, std::string category)
      : m_sink(&sink), m_subsystem(std::move(subsystem)), m_category(std::move(category)) {}

  template <class... Args>
  void info(std::string_view format, const Args&... args) const {
    log(LogLevel::Info, format, args...);
  }
  template <class... Args>
  void error(std::string_view format, const Args&... args) const {
    log(LogLevel::Error, format, args...);
  }
  template <class... Args>
  void log(LogLevel level, std::string_view format, const Args&... args) const {
    const LogArg converted[] = {toLogArg(args)..., LogArg(false)};
    write(level, formatLog(format, std::span(converted, sizeof...(Args))), format);
  }

  const std::string& subsystem() const { return m_subsystem; }
  const std::string& category() const { return m_category; }

 private:
  void write(LogLevel level, std::string message, std::string_view format) const;

  LogSink* m_sink;
  std::string m_subsystem;
  std::string m_category;
};

}  // namespace qel::host::runtime
