/*
 * Checks formatLog, which expands printf-style conversions against a span of LogArg values,
 * including the %{public}, %{private} and %{bool} forms. It also checks Logger, which turns each
 * call into a LogRecord carrying its subsystem, category and level and hands it to its sink. Last
 * it checks StderrLogSink::lineText, which renders a record as one line with an optional journal
 * priority prefix. The helper format converts its arguments through toLogArg, so each test reads
 * as a direct call.
 */
#include "runtime/Logger.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qel::host::runtime {
namespace {

// Converts each argument with toLogArg and passes only the first sizeof...(args) entries. The
// trailing LogArg(false) keeps the array non-empty when no argument is given, since a zero-length
// array is ill-formed, so format("%d and %s") still compiles.
std::string format(std::string_view text, auto... args) {
  const LogArg converted[] = {toLogArg(args)..., LogArg(false)};
  return formatLog(text, std::span(converted, sizeof...(args)));
}

TEST(FormatLog, TheHostsConversions) {
  EXPECT_EQ(format("Failed to decode %{public}s: %{public}s — payload: %{public}s", "KeyPacket",
                   "bad", "abc"),
            "Failed to decode KeyPacket: bad — payload: abc");
  EXPECT_EQ(format("hello: ACCEPTING as active (takeover=%{bool}d, replacing a device: %{bool}d)",
                   true, false),
            "hello: ACCEPTING as active (takeover=true, replacing a device: false)");
  EXPECT_EQ(format("USB listener failed on %hu: %{public}s", std::uint16_t{47810}, "in use"),
            "USB listener failed on 47810: in use");
  EXPECT_EQ(format("adb at %{public}s (Qelhost's, server port %ld)", "/x/adb", 15037L),
            "adb at /x/adb (Qelhost's, server port 15037)");
  // Flags, widths and length modifiers are honoured: %06d pads 7 to 000007, %04X prints 0x18d1 as
  // 18D1, %02x keeps lower-case ab, and %lld takes a signed long long.
  EXPECT_EQ(format("%06d|%04X:%04X|%02x|%lld", 7, 0x18d1u, 0x4ee7u, 0xabu, -12LL),
            "000007|18D1:4EE7|ab|-12");
  // %% prints one percent sign and uses no argument.
  EXPECT_EQ(format("%.1f ms, 100%%", 7.0), "7.0 ms, 100%");
  // %{private}s prints its text as plainly as %s here, and both std::string and std::string_view
  // are accepted as text.
  EXPECT_EQ(format("%{private}s and %s", std::string("a"), std::string_view("b")), "a and b");
}

// An embedded NUL ends a text argument: "\0abc" shows as nothing and "ab\0cd" as ab.
TEST(FormatLog, TextArgumentsEndAtTheirFirstNul) {
  const std::string payload("\0abc", 4);
  EXPECT_EQ(format("payload: %{public}s.", payload), "payload: .");
  EXPECT_EQ(format("%s", std::string("ab\0cd", 5)), "ab");
}

// A text argument cannot end its line or start another, nor steer a terminal: control
// characters are escaped, and a long text is cut to a bounded preview, never inside a character.
TEST(FormatLog, TextArgumentsAreEscapedAndBounded) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "plain"},
      {"two\nlines\r\tand a tab", "two\\nlines\\r\\tand a tab"},
      {"\x1b[2Kgone\x07\x7f", "\\x1b[2Kgone\\x07\\x7f"},
      {"next\u0085line, csi\u009b", "next\\u0085line, csi\\u009b"},
      {"line\u2028para\u2029", "line\\u2028para\\u2029"},
      {"not UTF-8: \xff\x9b", "not UTF-8: \\xff\\x9b"},
      {"Caf\u00e9 \u2192 \U0001F58A \u202e", "Caf\u00e9 \u2192 \U0001F58A \u202e"},
  };
  // Each case sits between fixed text on both sides, so an escape cannot spill past its own
  // argument; the streamed shown text names a failing case.
  for (const auto& c : cases)
    EXPECT_EQ(format("name: %{public}s.", c.text), "name: " + c.shown + ".") << c.shown;

  const std::string longText(5000, 'a');
  // 5000 bytes are cut to exactly kLogTextBytes and followed by an ellipsis marking the cut.
  EXPECT_EQ(format("%s", longText), std::string(kLogTextBytes, 'a') + "\u2026");
  // A character that would straddle the cut is left out whole.
  const std::string straddling = std::string(kLogTextBytes - 1, 'a') + "\u00e9" + "tail";
  // The two-byte é starts on the last byte that still fits, so only its first byte would fit; the
  // preview stops one byte short, and é and tail are dropped.
  EXPECT_EQ(format("%s", straddling), std::string(kLogTextBytes - 1, 'a') + "\u2026");
  // A text of exactly kLogTextBytes bytes is not cut and gets no ellipsis.
  EXPECT_EQ(format("%s", std::string(kLogTextBytes, 'b')), std::string(kLogTextBytes, 'b'));
}

// A missing argument, or one whose kind does not match its conversion, prints <?> instead of
// failing; a lone trailing % is left as written.
TEST(FormatLog, MissingOrMismatchedArgumentsShowAsPlaceholders) {
  EXPECT_EQ(format("%d and %s"), "<?> and <?>");
  EXPECT_EQ(format("%d", "text"), "<?>");
  EXPECT_EQ(format("%s", 5), "<?>");
  EXPECT_EQ(format("trailing %"), "trailing %");
}

// Each Logger stamps its own subsystem and category; both share one sink, and records arrive in
// call order.
TEST(Logger, RecordsSubsystemCategoryLevelAndText) {
  doubles::RecordingLogSink sink;
  Logger wire(sink, "com.vosk.qel", "wire");
  Logger session(sink, "com.vosk.qelhost", "session");
  wire.error("Failed to decode %{public}s", "gesture");
  session.info("sessionBegan");
  const auto records = sink.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0],
            (LogRecord{"com.vosk.qel", "wire", LogLevel::Error, "Failed to decode gesture"}));
  EXPECT_EQ(records[1], (LogRecord{"com.vosk.qelhost", "session", LogLevel::Info, "sessionBegan"}));
}

// The <3> for Error and <6> for Info are the syslog priority numbers read from stderr by the
// systemd journal; the flag chooses whether the prefix is added.
TEST(StderrLogSink, LineCarriesSubsystemCategoryAndJournalPriority) {
  const LogRecord record{"com.vosk.qel", "wire", LogLevel::Error, "boom"};
  EXPECT_EQ(StderrLogSink::lineText(record, false), "com.vosk.qel wire: boom");
  EXPECT_EQ(StderrLogSink::lineText(record, true), "<3>com.vosk.qel wire: boom");
  EXPECT_EQ(StderrLogSink::lineText({"s", "c", LogLevel::Info, "m"}, true), "<6>s c: m");
}

}  // namespace
}  // namespace qel::host::runtime
