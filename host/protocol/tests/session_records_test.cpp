/*
 * Tests reading and writing of session records. Hello needs four members and checks member types
 * and screen-size ranges. ServerState defaults every member, and a malformed notices or source
 * member falls back instead of failing. HelloAck needs only accepted. Writing leaves out absent
 * members, embeds the core's JSON for notices and source, and reads back to an equal record.
 * Parameter sets travel as padded base64, and non-finite numbers make encoding fail.
 */
#include "protocol/SessionRecords.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RecordTestSupport.hpp"
#include "qel/wire_messages.hpp"

namespace qel::host::protocol {
namespace {

using protocol::failure;
using protocol::read;
using protocol::text;

// These four members are the ones Hello requires; the rest are optional.
constexpr std::string_view kMinimalHello =
    R"({"protocolVersion":1,"deviceName":"Pad","deviceID":"D1","forceTakeover":false})";

// An explicit null pairingToken reads the same as an absent one. Unknown members such as zzz are
// skipped whatever their nested content.
TEST(Hello, MinimalIsCompleteAndExtraMembersAreIgnored) {
  const Hello expected{1,     "Pad",       "D1", std::nullopt, std::nullopt, std::nullopt,
                       false, std::nullopt};
  EXPECT_EQ(read<Hello>(kMinimalHello), expected);
  EXPECT_EQ(read<Hello>(R"({"protocolVersion":1,"deviceName":"Pad","deviceID":"D1",)"
                        R"("forceTakeover":false,"pairingToken":null,"zzz":[1,{"a":2}]})"),
            expected);
}

TEST(Hello, RefusedMembers) {
  struct Case {
    std::string json;
    std::string error;
  };
  // Null for a required boolean is a type error, not an absent member. The screen sizes must lie
  // in 0..16384, and 1e300 is printed back as 1e+300. A capability list is refused at its first
  // non-string, and a top-level array is refused outright.
  const Case cases[] = {
      {R"({"protocolVersion":1,"deviceName":"Pad","deviceID":"D1"})",
       "missing field `forceTakeover`"},
      {R"({"protocolVersion":1,"deviceName":"Pad","deviceID":"D1","forceTakeover":null})",
       "invalid type: null, expected a boolean"},
      {R"({"protocolVersion":"1","deviceName":"Pad","deviceID":"D1","forceTakeover":true})",
       "invalid type: string \"1\", expected i64"},
      {R"({"protocolVersion":1,"deviceName":"Pad","deviceID":"D1","forceTakeover":true,)"
       R"("screenPointsWide":-1024,"screenPointsHigh":768})",
       "screenPointsWide -1024 out of range (0 to 16384)"},
      {R"({"protocolVersion":1,"deviceName":"Pad","deviceID":"D1","forceTakeover":true,)"
       R"("screenPointsWide":1024,"screenPointsHigh":1e300})",
       "screenPointsHigh 1e+300 out of range (0 to 16384)"},
      {R"({"protocolVersion":1,"deviceName":"Pad","deviceID":"D1","forceTakeover":true,)"
       R"("clientCapabilities":["penV2",7]})",
       "invalid type: integer `7`, expected a string"},
      {R"([])", "invalid type: sequence, expected an object"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure<Hello>(c.json), c.error) << c.json;
}

// Zero lies inside the 0..16384 range, so a zero size is read rather than refused.
TEST(Hello, ScreenSizeZeroStillReads) {
  // The handshake itself treats a height of 0 as "size unknown".
  const auto hello = read<Hello>(
      R"({"protocolVersion":1,"deviceName":"Pad","deviceID":"D1","forceTakeover":true,)"
      R"("screenPointsWide":0,"screenPointsHigh":0,"clientCapabilities":["profiles"]})");
  ASSERT_TRUE(hello) << hello.error().text();
  EXPECT_EQ(hello->screenPointsHigh, 0.0);
  EXPECT_EQ(hello->clientCapabilities, std::vector<std::string>{"profiles"});
}

// Every member read as null gives the same record as "{}", which is the default ServerState.
TEST(ServerState, EmptyObjectAndNullsReadAsTheDefaults) {
  const ServerState defaults;
  for (std::string_view json :
       {std::string_view("{}"),
        std::string_view(R"({"displays":null,"activeDisplayID":null,"streaming":null,)"
                         R"("hasScreenRecording":null,"hasAccessibility":null,)"
                         R"("availability":null,"hostOS":null,"capabilities":null,)"
                         R"("notices":null,"source":null})")}) {
    const auto state = read<ServerState>(json);
    ASSERT_TRUE(state) << state.error().text();
    EXPECT_EQ(*state, defaults) << json;
  }
  EXPECT_TRUE(defaults.displays.empty());
  EXPECT_FALSE(defaults.activeDisplayID);
  EXPECT_FALSE(defaults.virtualDisplayAvailable || defaults.streaming || defaults.sourceIsSpecial ||
               defaults.sourceSupportsFit);
  // Unlike the other flags, both permissions default to true.
  EXPECT_TRUE(defaults.hasScreenRecording && defaults.hasAccessibility);
  EXPECT_EQ(defaults.availability, "ready");
  EXPECT_EQ(defaults.hostOS, "unknown");
  EXPECT_TRUE(defaults.capabilities.empty() && defaults.notices.empty());
  EXPECT_FALSE(defaults.source);
}

// A notices member that is not a list, or a source that is not an object, falls back to empty or
// absent. A notice without a code is dropped alone, keeping the valid ones. Other members still
// fail the whole record when their type is wrong.
TEST(ServerState, BadNoticesOrSourceFallBackWhileOtherMembersMustHaveTheirType) {
  const auto state =
      read<ServerState>(R"({"streaming":true,"notices":"capture.failed","source":[1]})");
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->streaming);
  EXPECT_TRUE(state->notices.empty());
  EXPECT_FALSE(state->source);

  const auto partly = read<ServerState>(
      R"({"notices":[{"params":{}},{"code":"display.asleep"}],"source":{"kind":"window"}})");
  ASSERT_TRUE(partly);
  ASSERT_EQ(partly->notices.size(), 1u);
  EXPECT_EQ(partly->notices[0].code, "display.asleep");
  EXPECT_EQ(partly->source, (wire::SourceInfo{"window", std::nullopt}));

  EXPECT_EQ(failure<ServerState>(R"({"streaming":"yes"})"),
            "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(failure<ServerState>(R"({"displays":[{"id":1}]})"), "missing field `name`");
}

// A default state writes no activeDisplayID, source or other unset optional, not even as null.
// Notices and source are compared as parsed values against the core's encoders, so member order
// inside them does not matter.
TEST(ServerState, WritingLeavesOutAbsentMembersAndEmbedsTheCoresJson) {
  ServerState state;
  EXPECT_EQ(text(state),
            R"({"displays":[],"virtualDisplayAvailable":false,"streaming":false,)"
            R"("sourceIsSpecial":false,"sourceSupportsFit":false,"hasScreenRecording":true,)"
            R"("hasAccessibility":true,"availability":"ready","hostOS":"unknown",)"
            R"("capabilities":[],"notices":[]})");

  state.notices = {wire::ServerNotice::make("capture.failed", {{"name", "Display"}}),
                   wire::ServerNotice::make("computer.locked", {})};
  state.source = wire::SourceInfo{"display", "Built-in"};
  auto written = json::parse_value(text(state));
  ASSERT_TRUE(written);
  const auto& members = written->as_object();
  EXPECT_EQ(members.at("notices"), *json::parse_value(wire::encode_server_notices(state.notices)));
  EXPECT_EQ(members.at("source"), *json::parse_value(wire::encode_source(*state.source)));
  EXPECT_EQ(read<ServerState>(text(state)), state);
}

// Only accepted is required. macName defaults to "Computer" and state to a default ServerState,
// but members that are present still must have their type.
TEST(HelloAck, OnlyAcceptedAndReasonGiveTheDefaults) {
  const auto ack = read<HelloAck>(R"({"accepted":false,"reason":"busy"})");
  ASSERT_TRUE(ack);
  EXPECT_FALSE(ack->accepted);
  EXPECT_EQ(ack->reason, "busy");
  EXPECT_EQ(ack->macName, "Computer");
  EXPECT_EQ(ack->state, ServerState{});
  EXPECT_EQ(failure<HelloAck>(R"({"reason":"busy"})"), "missing field `accepted`");
  EXPECT_EQ(failure<HelloAck>(R"({"accepted":true,"macName":5})"),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(failure<HelloAck>(R"({"accepted":true,"videoUDPPort":"x"})"),
            "invalid type: string \"x\", expected i64");
}

TEST(SessionRecords, WritingRoundTrips) {
  const DisplayInfo display{69733378, "Built-in", 1512, 982.5, 3024, 1964, true, false};
  ServerState state;
  state.displays = {display};
  state.activeDisplayID = display.id;
  state.streaming = true;
  state.sourceDescription = "Display 1";
  state.hostOS = "macOS";
  state.hostApp = "Qelhost 0.1.0";
  state.capabilities = {"profiles", "hostStats"};
  state.screenRecordingState = "granted";
  HelloAck ack{true, std::nullopt, std::nullopt, "Studio", state, std::nullopt, 50123};
  EXPECT_EQ(read<HelloAck>(text(ack)), ack);

  Hello hello{1,    "Pad", "D1", "123456",
              1366, 1024,  true, std::vector<std::string>{"penV2", "profiles"}};
  EXPECT_EQ(read<Hello>(text(hello)), hello);
  EXPECT_EQ(read<DisplayInfo>(text(display)), display);
  EXPECT_EQ(std::hash<DisplayInfo>{}(display), std::hash<DisplayInfo>{}(DisplayInfo(display)));
}

// 67 42 C0 1F encodes as "Z0LAHw==", and 68 CE as "aM4=". Missing padding, an inner space, extra
// padding, an "=" in the middle and a newline are each refused.
TEST(VideoConfig, ParameterSetsAreBase64Strings) {
  const VideoConfig config{
      "h264", 1920, 1080, {ByteString{{0x67, 0x42, 0xC0, 0x1F}}, ByteString{{0x68, 0xCE}}}, 4};
  EXPECT_EQ(text(config), R"({"codec":"h264","width":1920,"height":1080,)"
                          R"("parameterSets":["Z0LAHw==","aM4="],"nalLengthSize":4})");
  EXPECT_EQ(read<VideoConfig>(text(config)), config);
  for (std::string_view bad : {"Z0LAHw=", "Z0L AHw=", "Z0LAH===", "Z0=AHw==", "Z0LA\nHw=="}) {
    std::string json = R"({"codec":"h264","width":1,"height":1,"parameterSets":[")" +
                       std::string(bad) + R"("],"nalLengthSize":4})";
    EXPECT_FALSE(read<VideoConfig>(json)) << bad;
  }
}

// An infinite or NaN width makes encodeRecord fail, both for the display alone and for a
// ServerState holding it. A finite width makes it succeed again.
TEST(SessionRecords, NonFiniteNumbersAreNotWritten) {
  DisplayInfo display{1, "D", std::numeric_limits<double>::infinity(), 1, 1, 1, true, false};
  EXPECT_FALSE(encodeRecord(display));
  ServerState state;
  state.displays = {display};
  EXPECT_FALSE(encodeRecord(state));
  display.pointsWidth = std::nan("");
  EXPECT_FALSE(encodeRecord(display));
  display.pointsWidth = 100;
  EXPECT_TRUE(encodeRecord(display));
}

}  // namespace
}  // namespace qel::host::protocol
