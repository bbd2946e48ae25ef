/*
 * Checks that decodePayload, given a wire logger, refuses a record holding an out-of-range size.
 * Each refusal writes exactly one Error line naming the record type, the range and the whole
 * payload. A readable record writes nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "doubles/runtime/RecordingLogSink.hpp"
#include "protocol/ControlRecords.hpp"
#include "protocol/LoggedDecoding.hpp"
#include "protocol/SessionRecords.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::protocol {
namespace {

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A size a tablet sends outside its range is refused like any malformed record: one error line
// on the wire log, and no record for the caller.
TEST(RecordsLogging, OutOfRangeSizesAreRefusedWithALogLine) {
  doubles::RecordingLogSink sink;
  const auto wire = wireLogger(sink);
  // 4294967297 is 2^32 + 1, above pixelsWide's range of 1 to 16384. -1366 is below pointsWide's
  // lower bound of 0.
  const auto payload = bytesOf(R"({"mode":"virtualExtend","pixelsWide":4294967297})");
  EXPECT_FALSE(decodePayload<SelectDisplayMessage>(wire, payload));
  const auto screen = bytesOf(R"({"pointsWide":-1366,"pointsHigh":1024})");
  EXPECT_FALSE(decodePayload<ScreenInfoMessage>(wire, screen));

  const auto lines = sink.records();
  ASSERT_EQ(lines.size(), 2u);
  // The whole record is compared: subsystem, category, level, and a message ending in the payload
  // verbatim.
  EXPECT_EQ(lines[0], (runtime::LogRecord{
                          "com.vosk.qel", "wire", runtime::LogLevel::Error,
                          "Failed to decode SelectDisplayMessage: pixelsWide 4294967297 out of "
                          "range (1 to 16384) — payload: " +
                              std::string(payload.begin(), payload.end())}));
  EXPECT_EQ(lines[1].message,
            "Failed to decode ScreenInfoMessage: pointsWide -1366 out of range (0 to 16384) — "
            "payload: " +
                std::string(screen.begin(), screen.end()));
}

TEST(RecordsLogging, ReadableRecordsLogNothing) {
  doubles::RecordingLogSink sink;
  const auto wire = wireLogger(sink);
  // forceTakeover is one of Hello's required members; decoding it alone must add no line.
  const auto hello = decodePayload<Hello>(
      wire,
      bytesOf(R"({"protocolVersion":1,"deviceName":"Pad","deviceID":"D","forceTakeover":true})"));
  ASSERT_TRUE(hello);
  EXPECT_TRUE(hello->forceTakeover);
  EXPECT_TRUE(sink.records().empty());
}

}  // namespace
}  // namespace qel::host::protocol
