/*
 * Turns a printf-style format and type-checked arguments into a line's text, and writes finished
 * records to standard error. formatLog reads the format once, parsing each conversion into a Spec.
 * It takes the next argument and renders it through integerText, floatText or logText, then pad
 * applies the width and flags. logText bounds and escapes text. Logger::write packs the message
 * with its subsystem, category and format into a LogRecord. StderrLogSink prefixes a journal
 * priority only when standard error is the journal's own stream.
 */
#include "runtime/Logger.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qel/utf8.hpp"

namespace qel::host::runtime {

// Any value outside the enum falls back to "info".
std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

namespace {

// precision -1 means none was given. boolean is set only by the {bool} annotation.
struct Spec {
  bool left = false;
  bool zero = false;
  int width = 0;
  int precision = -1;
  bool boolean = false;
  char conversion = 0;
};

// A body at least as wide as the width goes out unchanged. '-' wins over '0', and zeros are only
// used for numbers, after any sign: "-42" at width 6 becomes "-00042".
void pad(std::string& out, std::string_view body, const Spec& spec, bool numeric) {
  const auto width = static_cast<std::size_t>(spec.width);
  if (body.size() >= width) {
    out += body;
    return;
  }
  const std::size_t fill = width - body.size();
  if (spec.left) {
    out += body;
    out.append(fill, ' ');
  } else if (spec.zero && numeric) {
    std::size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+')) ? 1 : 0;
    out += body.substr(0, sign);
    out.append(fill, '0');
    out += body.substr(sign);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

// Magnitude and sign are kept apart. Negation happens in unsigned arithmetic, so INT64_MIN yields
// 9223372036854775808 without overflow. A bool prints as 0 or 1, and a double or text prints as
// "<?>".
std::string integerText(const LogArg& arg, char conversion) {
  std::int64_t signedValue = 0;
  std::uint64_t unsignedValue = 0;
  bool negative = false;
  if (const auto* s = std::get_if<std::int64_t>(&arg)) {
    signedValue = *s;
    negative = signedValue < 0;
    unsignedValue = negative ? 0 - static_cast<std::uint64_t>(signedValue)
                             : static_cast<std::uint64_t>(signedValue);
  } else if (const auto* u = std::get_if<std::uint64_t>(&arg)) {
    unsignedValue = *u;
  } else if (const auto* b = std::get_if<bool>(&arg)) {
    unsignedValue = *b ? 1 : 0;
  } else {
    return "<?>";
  }
  char buffer[32];
  int base = 10;
  if (conversion == 'x' || conversion == 'X')
    base = 16;
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, unsignedValue, base);
  std::string digits(buffer, end);
  if (conversion == 'X')
    for (char& c : digits)
      if (c >= 'a' && c <= 'f')
        c = static_cast<char>(c - 'a' + 'A');
  // The minus sign is added only in decimal.
  if (negative && base == 10)
    digits.insert(digits.begin(), '-');
  return digits;
}

// Integers are widened to double. With no precision, six decimals are shown.
std::string floatText(const LogArg& arg, int precision) {
  double value = 0;
  if (const auto* d = std::get_if<double>(&arg))
    value = *d;
  else if (const auto* s = std::get_if<std::int64_t>(&arg))
    value = static_cast<double>(*s);
  else if (const auto* u = std::get_if<std::uint64_t>(&arg))
    value = static_cast<double>(*u);
  else
    return "<?>";
  char buffer[512];
  const int written =
      std::snprintf(buffer, sizeof buffer, "%.*f", precision < 0 ? 6 : precision, value);
  if (written < 0)
    return "<?>";
  // snprintf returns the full length even when it truncated, so the copy is clamped to what the
  // buffer holds.
  return std::string(buffer, std::min(static_cast<std::size_t>(written), sizeof buffer - 1));
}

// Writes `digits` nibbles, high first: value 0x1B with 2 digits gives "1b".
void appendHex(std::string& out, std::string_view prefix, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += kDigits[(value >> shift) & 0xF];
}

// Where a text may be cut: not inside a UTF-8 sequence.
std::size_t cutAt(std::string_view text, std::size_t limit) {
  // The check guarantees that text[limit] exists when stepping back below.
  if (text.size() <= limit)
    return text.size();
  std::size_t cut = limit;
  // Steps back over continuation bytes (10xxxxxx) so the cut lands on a lead byte. If limit falls
  // on the A9 of C3 A9, the whole character is left out.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return cut;
}

}  // namespace

std::string logText(std::string_view text) {
  const std::size_t cut = cutAt(text, kLogTextBytes);
  const std::string_view shown = text.substr(0, cut);
  std::string out;
  out.reserve(shown.size() + 8);
  for (std::size_t i = 0; i < shown.size();) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    // A length of 0 marks a byte that starts no valid sequence.
    const std::size_t length = unicode::utf8_sequence_length(shown, i);
    const auto at = [&](std::size_t offset) {
      return static_cast<unsigned char>(shown[i + offset]);
    };
    if (length == 0) {
      // Not UTF-8: the byte itself, so that a terminal never reads it as a control.
      appendHex(out, "\\x", byte, 2);
      i += 1;
      continue;
    }
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (length == 1 && (byte < 0x20 || byte == 0x7F)) {
      // C0 controls other than the three above, and DEL: 0x1B becomes "\x1b".
      appendHex(out, "\\x", byte, 2);
    } else if (length == 2 && byte == 0xC2 && at(1) <= 0x9F) {
      // The C1 controls, U+0080 to U+009F.
      appendHex(out, "\\u", at(1), 4);
    } else if (length == 3 && byte == 0xE2 && at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9)) {
      // The line and paragraph separators, U+2028 and U+2029.
      appendHex(out, "\\u", 0x2000u + (at(2) - 0x80u), 4);
    } else {
      out += shown.substr(i, length);
    }
    i += length;
  }
  // The ellipsis is appended after escaping, so it is not counted against kLogTextBytes.
  if (cut < text.size())
    out += "\u2026";
  return out;
}

std::string formatLog(std::string_view format, std::span<const LogArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i++];
    // A '%' that ends the format is written as is.
    if (c != '%' || i >= format.size()) {
      out += c;
      continue;
    }
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Spec spec;
    // Any {…} annotation is consumed, but only "bool" changes the rendering, so {public} and
    // {private} simply disappear.
    if (format[i] == '{') {
      const std::size_t close = format.find('}', i);
      if (close == std::string_view::npos) {
        // An unclosed annotation copies the rest of the format, '%' included, and ends the line.
        out += format.substr(i - 1);
        break;
      }
      const std::string_view annotation = format.substr(i + 1, close - i - 1);
      spec.boolean = annotation == "bool";
      i = close + 1;
    }
    for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i)
      (format[i] == '-' ? spec.left : spec.zero) = true;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
      spec.width = spec.width * 10 + (format[i] - '0');
    if (i < format.size() && format[i] == '.') {
      spec.precision = 0;
      for (++i; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
        spec.precision = spec.precision * 10 + (format[i] - '0');
    }
    // Length modifiers are skipped because each argument already carries its own type.
    while (i < format.size() && (format[i] == 'h' || format[i] == 'l' || format[i] == 'z' ||
                                 format[i] == 'j' || format[i] == 't' || format[i] == 'q'))
      ++i;
    // A spec that ends before its conversion letter ends the line, and the partial spec is not
    // written.
    if (i >= format.size())
      break;
    spec.conversion = format[i++];

    // With arguments exhausted, this and every later conversion show "<?>".
    if (next >= args.size()) {
      out += "<?>";
      continue;
    }
    // The argument is consumed before the conversion is checked, so an unknown conversion still
    // uses one up.
    const LogArg& arg = args[next++];
    switch (spec.conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
        // A bool or a nonzero integer is true. A double or a text is shown as false.
        if (spec.boolean) {
          bool truth = false;
          if (const auto* b = std::get_if<bool>(&arg))
            truth = *b;
          else if (const auto* s = std::get_if<std::int64_t>(&arg))
            truth = *s != 0;
          else if (const auto* u = std::get_if<std::uint64_t>(&arg))
            truth = *u != 0;
          pad(out, truth ? "true" : "false", spec, false);
        } else {
          pad(out, integerText(arg, spec.conversion), spec, true);
        }
        break;
      case 'f':
      case 'F':
        pad(out, floatText(arg, spec.precision), spec, true);
        break;
      case 's': {
        const auto* text = std::get_if<std::string_view>(&arg);
        if (!text) {
          pad(out, "<?>", spec, false);
          break;
        }
        // The text is cut at its first NUL, then to the precision in raw bytes, before escaping.
        // The width is then measured on the escaped text.
        std::string_view shown = text->substr(0, text->find('\0'));
        if (spec.precision >= 0)
          shown = shown.substr(0, static_cast<std::size_t>(spec.precision));
        pad(out, logText(shown), spec, false);
        break;
      }
      default:
        out += "<?>";
        break;
    }
  }
  return out;
}

namespace {
// JOURNAL_STREAM is "device:inode" of the journal's stream; it is only ours when standard error
// is that very stream (a child may inherit the variable with its output redirected).
bool stderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream)
    return false;
  std::uintmax_t device = 0, inode = 0;
  // Both numbers must parse, or the variable is ignored.
  if (std::sscanf(stream, "%ju:%ju", &device, &inode) != 2)
    return false;
  struct stat info {};
  if (fstat(STDERR_FILENO, &info) != 0)
    return false;
  // The variable is honoured only when standard error's own device and inode match it.
  return info.st_dev == device && info.st_ino == inode;
}
}  // namespace

StderrLogSink::StderrLogSink() : m_journal(stderrIsJournal()) {}

// Builds "sub cat: msg", or "<3>sub cat: msg" for an error bound for the journal.
std::string StderrLogSink::lineText(const LogRecord& record, bool journalPriority) {
  std::string line;
  if (journalPriority)
    line += record.level == LogLevel::Error ? "<3>" : "<6>";
  line += record.subsystem;
  line += ' ';
  line += record.category;
  line += ": ";
  line += record.message;
  return line;
}

void StderrLogSink::write(const LogRecord& record) {
  std::string line = lineText(record, m_journal);
  line += '\n';
  // One write per line, so that lines from several threads never interleave.
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    // Partial writes resume where they stopped. An error or a zero return abandons the rest of the
    // line without any report.
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written <= 0)
      return;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

// The raw format travels with the message so that FloodLimitedLogSink can group lines by kind.
void Logger::write(LogLevel level, std::string message, std::string_view format) const {
  m_sink->write(LogRecord{m_subsystem, m_category, level, std::move(message), std::string(format)});
}

}  // namespace qel::host::runtime
