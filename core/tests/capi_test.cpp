// The C interface as a front end sees it: only qelcore.h and libqelcore.so.
#include "qelcore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "capi_buffers.hpp"
#include "fuzz_capi.hpp"

void PrintTo(const CapiOutcome& outcome, std::ostream* out) {
  *out << "{" << outcome.call << ", code " << outcome.code << ", error \""
       << std::string(outcome.error.begin(), outcome.error.end()) << "\"";
  if (!outcome.impossible.empty())
    *out << ", impossible: " << outcome.impossible;
  *out << "}";
}

namespace {

using namespace std::string_view_literals;

using capi_buffers::in;
using capi_buffers::take;

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct Outcome {
  int code = -1;
  std::string result;
  std::vector<std::uint8_t> error;
};

Outcome call(std::uint64_t api, QelIn method, QelIn args) {
  QelStatus status{7, {3, nullptr}};  // overwritten by every call
  QelBuf result = qel_json_api_call(api, method, args, &status);
  Outcome outcome;
  outcome.code = status.code;
  if (status.code != QEL_OK) {
    EXPECT_EQ(result.len, 0);
    EXPECT_EQ(result.data, nullptr);
  } else {
    EXPECT_EQ(status.error.len, 0);
    EXPECT_EQ(status.error.data, nullptr);
  }
  outcome.result = text_of(take(result));
  outcome.error = take(status.error);
  return outcome;
}

Outcome call(std::uint64_t api, std::string_view method, std::string_view args) {
  return call(api, in(method), in(args));
}

// The serialised error value: int32 variant, then int32 length + UTF-8.
std::vector<std::uint8_t> text_error(std::uint8_t variant, std::string_view detail) {
  const auto n = static_cast<std::uint32_t>(detail.size());
  std::string bytes{0,
                    0,
                    0,
                    static_cast<char>(variant),
                    static_cast<char>(n >> 24),
                    static_cast<char>(n >> 16),
                    static_cast<char>(n >> 8),
                    static_cast<char>(n)};
  bytes += detail;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

class CApi : public ::testing::Test {
 protected:
  void SetUp() override {
    QelStatus status{};
    m_api = qel_json_api_new(&status);
    ASSERT_EQ(status.code, QEL_OK);
    ASSERT_NE(m_api, 0u);
  }
  void TearDown() override {
    if (m_api != 0)
      qel_json_api_release(m_api, nullptr);
  }

  std::uint64_t m_api = 0;
};

TEST_F(CApi, JsonApiCall_Success_AnswersJsonText) {
  const Outcome outcome = call(m_api, "handle.release", R"({"handle":1})");
  EXPECT_EQ(outcome.code, QEL_OK);
  EXPECT_EQ(outcome.result, "false");
}

TEST_F(CApi, JsonApiCall_OperationFailure_SerialisedVariantAndField) {
  // UnknownMethod "ab", byte by byte.
  const std::vector<std::uint8_t> unknown_ab{
      0x00, 0x00, 0x00, 0x04,  // variant: UnknownMethod
      0x00, 0x00, 0x00, 0x02,  // method: length 2
      'a',  'b',               //         UTF-8
  };
  EXPECT_EQ(call(m_api, "ab", "").error, unknown_ab);

  struct Case {
    std::string method;
    std::string args;
    std::vector<std::uint8_t> error;
  };
  const Case cases[] = {
      {"", "", text_error(QEL_ERROR_UNKNOWN_METHOD, "")},
      {"handle.release", "{",
       text_error(QEL_ERROR_INVALID_JSON, "EOF while parsing an object at line 1 column 1")},
      {"handle.release", "{\n\"handle\" 1}",
       text_error(QEL_ERROR_INVALID_JSON, "expected `:` at line 2 column 10")},
      {"handle.release", "", text_error(QEL_ERROR_INVALID_ARGUMENTS, "missing argument handle")},
      {"handle.release", "[]",
       text_error(QEL_ERROR_INVALID_ARGUMENTS, "arguments must be a JSON object")},
      {"handle.release", R"({"handle":true})",
       text_error(QEL_ERROR_INVALID_ARGUMENTS,
                  "argument handle: invalid type: boolean `true`, expected u64")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.args);
    const Outcome outcome = call(m_api, c.method, c.args);
    EXPECT_EQ(outcome.code, QEL_OPERATION_FAILED);
    EXPECT_EQ(outcome.error, c.error) << text_of(outcome.error);
  }
}

TEST_F(CApi, JsonApiCall_UnreadableArgument_InternalFailureNamingIt) {
  const std::uint8_t broken_utf8[] = {'a', 0xC3, '(', 'b'};
  struct Case {
    QelIn method;
    QelIn args;
    std::string text;
  };
  const Case cases[] = {
      {QelIn{4, broken_utf8}, in("{}"), "argument method: is not valid UTF-8 at byte 1"},
      {in("handle.release"), QelIn{4, broken_utf8}, "argument args: is not valid UTF-8 at byte 1"},
      {QelIn{-1, nullptr}, in("{}"), "argument method: has a negative length (-1)"},
      {in("handle.release"), QelIn{INT64_MIN, nullptr},
       "argument args: has a negative length (-9223372036854775808)"},
      {in("handle.release"), QelIn{3, nullptr}, "argument args: has a length but no data"},
      // The first argument that cannot be read ends the call; the later ones are not looked at.
      {QelIn{-1, nullptr}, QelIn{4, broken_utf8}, "argument method: has a negative length (-1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome outcome = call(m_api, c.method, c.args);
    EXPECT_EQ(outcome.code, QEL_INTERNAL_FAILURE);
    EXPECT_EQ(text_of(outcome.error), c.text);
  }
  // No data with no length is the empty text: the empty args object.
  EXPECT_EQ(call(m_api, in("handle.release"), QelIn{0, nullptr}).error,
            text_error(QEL_ERROR_INVALID_ARGUMENTS, "missing argument handle"));
}

TEST_F(CApi, Status_Null_CallsStillAnswer) {
  const std::string method = "handle.release";
  const std::string args = R"({"handle":3})";
  EXPECT_EQ(text_of(take(qel_json_api_call(m_api, in(method), in(args), nullptr))), "false");
  const QelBuf failed = qel_json_api_call(m_api, in("nope"), in(""), nullptr);
  EXPECT_EQ(failed.len, 0);
  EXPECT_EQ(failed.data, nullptr);
  EXPECT_EQ(qel_json_api_live_objects(m_api, nullptr), 0u);
}

TEST(CApiHandles, RetainAndRelease_LastReleaseDestroys) {
  QelStatus status{};
  const std::uint64_t api = qel_json_api_new(&status);
  ASSERT_EQ(status.code, QEL_OK);

  EXPECT_EQ(qel_json_api_retain(api, &status), api);
  EXPECT_EQ(status.code, QEL_OK);
  qel_json_api_release(api, &status);
  EXPECT_EQ(status.code, QEL_OK);
  // One reference is left: still usable.
  EXPECT_EQ(call(api, "handle.release", R"({"handle":1})").result, "false");
  EXPECT_EQ(qel_json_api_live_objects(api, &status), 0u);
  EXPECT_EQ(status.code, QEL_OK);

  qel_json_api_release(api, &status);
  EXPECT_EQ(status.code, QEL_OK);

  const Outcome gone = call(api, "handle.release", R"({"handle":1})");
  EXPECT_EQ(gone.code, QEL_INTERNAL_FAILURE);
  EXPECT_EQ(text_of(gone.error),
            "argument api: handle " + std::to_string(api) + " names no live JsonApi");

  EXPECT_EQ(qel_json_api_retain(api, &status), 0u);
  EXPECT_EQ(status.code, QEL_INTERNAL_FAILURE);
  EXPECT_EQ(text_of(take(status.error)),
            "argument handle: handle " + std::to_string(api) + " names no live JsonApi");
  qel_json_api_release(api, &status);
  EXPECT_EQ(status.code, QEL_INTERNAL_FAILURE);
  EXPECT_EQ(text_of(take(status.error)),
            "argument handle: handle " + std::to_string(api) + " names no live JsonApi");

  // Handles are never given out twice.
  const std::uint64_t next = qel_json_api_new(nullptr);
  EXPECT_NE(next, 0u);
  EXPECT_NE(next, api);
  qel_json_api_release(next, nullptr);
}

TEST(CApiHandles, HandleZero_NamesNothing) {
  QelStatus status{};
  EXPECT_EQ(qel_json_api_live_objects(0, &status), 0u);
  EXPECT_EQ(status.code, QEL_INTERNAL_FAILURE);
  EXPECT_EQ(text_of(take(status.error)), "argument api: handle 0 names no live JsonApi");
}

// A status checked and emptied: its code, and the error's bytes freed.
struct Checked {
  QelStatus status{};
  int code() {
    const int code = status.code;
    error = take(status.error);
    status = QelStatus{};
    return code;
  }
  std::vector<std::uint8_t> error;
};

std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> list) {
  return list;
}

TEST(CApiEntryPoints, EnumerationsCrossAsIndices) {
  Checked s;
  EXPECT_EQ(text_of(take(qel_action_type_name(5, &s.status))), "none");
  EXPECT_EQ(s.code(), QEL_OK);
  EXPECT_EQ(take(qel_action_type_name(6, &s.status)).size(), 0u);
  EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
  EXPECT_EQ(text_of(s.error), "argument value: 6 names no variant");

  EXPECT_EQ(qel_host_os_from_name(in(" WINDOWS\n"), &s.status), 1);
  EXPECT_EQ(qel_host_os_from_name(in("win"), &s.status), 0);
  EXPECT_EQ(qel_named_key_hid(2, &s.status), 0x28);  // return
  EXPECT_EQ(s.code(), QEL_OK);
  EXPECT_EQ(qel_resolve_modifiers(24, 2, &s.status), 0);
  EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
  EXPECT_EQ(text_of(s.error), "argument host: 2 names no variant");
}

TEST(CApiEntryPoints, SerialisedResults) {
  Checked s;
  EXPECT_EQ(take(qel_pan_delivery_from_name(in("scroll"), &s.status)),
            bytes({0x01,                       // present
                   0x00, 0x00, 0x00, 0x00}));  // Scroll
  EXPECT_EQ(take(qel_pan_delivery_from_name(in(" scroll"), &s.status)), bytes({0x00}));
  EXPECT_EQ(take(qel_us_key_for_char(in("A"), &s.status)),
            bytes({0x01,                                                                // present
                   0x00, 0x04,                                                          // hid
                   0x01}));                                                             // shift
  EXPECT_EQ(take(qel_hardware_key_for_host(0xE3, 8, 1, &s.status)), bytes({0x00, 0xE0,  // hid_usage
                                                                           0x02}));     // modifiers
  EXPECT_EQ(take(qel_us_key_for_hid(0x35, 1, &s.status)),
            bytes({0x01,                    // present
                   0x00, 0x00, 0x00, 0x01,  // length 1
                   '~'}));
  const auto names = take(qel_mouse_button_names(&s.status));
  EXPECT_EQ(names, bytes({0x00, 0x00, 0x00, 0x03,                      // count
                          0x00, 0x00, 0x00, 0x04, 'l', 'e', 'f', 't',  //
                          0x00, 0x00, 0x00, 0x05, 'r', 'i', 'g', 'h', 't', 0x00,
                          0x00, 0x00, 0x06, 'm',  'i', 'd', 'd', 'l', 'e'}));
  EXPECT_EQ(s.code(), QEL_OK);

  EXPECT_EQ(qel_us_key_for_hid(0x35, 2, &s.status).len, 0);
  EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
  EXPECT_EQ(text_of(s.error), "argument shift: 2 is neither false (0) nor true (1)");
}

TEST(CApiEntryPoints, ConstantsAlwaysSucceed) {
  Checked s;
  EXPECT_EQ(qel_input_model_version(&s.status), 1u);
  EXPECT_EQ(qel_hid_left_control(&s.status), 0xE0);
  EXPECT_EQ(qel_hid_right_command(&s.status), 0xE7);
  EXPECT_EQ(text_of(take(qel_every_other_app_key(&s.status))), "*");
  EXPECT_EQ(text_of(take(qel_notice_needs_relaunch(&s.status))), "permission.needsRelaunch");
  EXPECT_EQ(s.code(), QEL_OK);
}

TEST(CApiEntryPoints, OperationFailure_NoResult) {
  Checked s;
  EXPECT_EQ(qel_modifiers_to_velmark(15, &s.status), 30u);
  EXPECT_EQ(s.code(), QEL_OK);
  EXPECT_EQ(qel_modifiers_to_velmark(16, &s.status), 0u);
  EXPECT_EQ(s.code(), QEL_OPERATION_FAILED);
  EXPECT_EQ(s.error, text_error(QEL_ERROR_INVALID_MESSAGE,
                                "modifiers 16 are not literal: only shift, control, option and "
                                "command map to Velmark"));
}

// An optional text, serialised.
std::vector<std::uint8_t> some_text(std::string_view text) {
  auto out = text_error(0, text);  // variant 0 + length + text
  out.erase(out.begin(), out.begin() + 3);
  out[0] = 0x01;  // present
  return out;
}

TEST(CApiEntryPoints, SerialisedArguments_ReadInOrder) {
  const auto previous = some_text("2030-01-01T00:00:00.500Z");
  const auto now = some_text("2020-01-01T00:00:00Z");
  const std::vector<std::uint8_t> absent{0x00};
  const std::vector<std::uint8_t> bad_tag{0x02};
  auto arg = [](const std::vector<std::uint8_t>& b) {
    return QelIn{static_cast<std::int64_t>(b.size()), b.data()};
  };

  Checked s;
  EXPECT_EQ(text_of(take(qel_profile_timestamp_after(arg(previous), arg(now), &s.status))),
            "2030-01-01T00:00:00.501Z");
  EXPECT_EQ(s.code(), QEL_OK);
  EXPECT_EQ(text_of(take(qel_profile_timestamp_after(arg(absent), arg(now), &s.status))),
            "2020-01-01T00:00:00.000Z");

  struct Case {
    QelIn previous;
    QelIn now;
    std::string text;
  };
  std::vector<std::uint8_t> longer = now;
  longer.push_back(0);
  const Case cases[] = {
      {arg(bad_tag), arg(now),
       "argument previous: holds an optional that is neither absent nor present (2) at byte 1"},
      {arg(previous), arg(longer), "argument now: has 1 bytes left over at byte 25"},
      {arg(previous), QelIn{0, nullptr}, "argument now: ends early at byte 0"},
      {arg(bad_tag), arg(longer),
       "argument previous: holds an optional that is neither absent nor present (2) at byte 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(take(qel_profile_timestamp_after(c.previous, c.now, &s.status)).size(), 0u);
    EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
    EXPECT_EQ(text_of(s.error), c.text);
  }

  const auto not_a_stamp = some_text("soon");
  EXPECT_EQ(take(qel_profile_timestamp_after(arg(absent), arg(not_a_stamp), &s.status)).size(), 0u);
  EXPECT_EQ(s.code(), QEL_OPERATION_FAILED);
  EXPECT_EQ(s.error, text_error(QEL_ERROR_INVALID_MESSAGE, "now must be an RFC 3339 timestamp"));
}

TEST(CApiEntryPoints, ListArgument_HostCapabilities) {
  const std::vector<std::uint8_t> names{
      0x00, 0x00, 0x00, 0x03,                           // count
      0x00, 0x00, 0x00, 0x05, 'p', 'e', 'n', 'V', '2',  // "penV2"
      0x00, 0x00, 0x00, 0x05, 'P', 'e', 'n', 'V', '2',  // "PenV2"
      0x00, 0x00, 0x00, 0x09, 'o', 'p', 'e', 'n', 'S', 'e', 't', 'u', 'p',
  };
  Checked s;
  EXPECT_EQ(take(qel_host_capabilities(QelIn{static_cast<std::int64_t>(names.size()), names.data()},
                                       &s.status)),
            bytes({0, 0, 0, 0, 0, 1, 0, 0, 0}));  // only pen_v2
  EXPECT_EQ(s.code(), QEL_OK);
}

QelIn in_bytes(const std::vector<std::uint8_t>& b) {
  return in(b);
}

TEST(CApiEntryPoints, KeyPacket_BytesAndRecord) {
  Checked s;
  EXPECT_EQ(take(qel_decode_key_packet(in_bytes({0x01, 0x04, 0x00, 0x08}), &s.status)),
            bytes({0x01,        // is_down
                   0x00, 0x04,  // hid_usage
                   0x08}));     // modifiers
  EXPECT_EQ(s.code(), QEL_OK);
  EXPECT_EQ(take(qel_decode_key_packet(in_bytes({0x02, 0x04, 0x00, 0x10}), &s.status)).size(), 0u);
  EXPECT_EQ(s.code(), QEL_OPERATION_FAILED);
  EXPECT_EQ(s.error, text_error(QEL_ERROR_INVALID_BINARY, "key packet isDown is 2"));

  EXPECT_EQ(take(qel_encode_key_packet(in_bytes({0x00, 0x01, 0x17, 0x0F}), &s.status)),
            bytes({0x00, 0x17, 0x01, 0x0F}));
  EXPECT_EQ(s.code(), QEL_OK);
  EXPECT_EQ(take(qel_encode_key_packet(in_bytes({0x00, 0x01, 0x17, 0x10}), &s.status)).size(), 0u);
  EXPECT_EQ(s.code(), QEL_OPERATION_FAILED);
  EXPECT_EQ(s.error,
            text_error(QEL_ERROR_INVALID_BINARY,
                       "modifiers 16 use bits other than shift, control, option and command"));
  EXPECT_EQ(take(qel_encode_key_packet(in_bytes({0x02, 0x01, 0x17, 0x0F}), &s.status)).size(), 0u);
  EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
  EXPECT_EQ(text_of(s.error),
            "argument packet: holds a boolean that is neither false nor true (2) at byte 1");
}

TEST(CApiEntryPoints, ValidateKeyShortcut_NothingOrTheError) {
  auto message = [](std::uint8_t modifiers) {
    return std::vector<std::uint8_t>{
        0x01,      0x00, 0x00, 0x00, 0x01, 'z',  // key.character: "z"
        0x00,                                    // key.named: absent
        0x00,                                    // key.hid: absent
        0x00,                                    // key.extra: absent
        modifiers,                               // modifiers
        0x00,      0x00, 0x00, 0x00,             // phase: tap
        0x00,                                    // auto_repeat: false
    };
  };
  Checked s;
  qel_validate_key_shortcut(in_bytes(message(8)), &s.status);
  EXPECT_EQ(s.code(), QEL_OK);
  qel_validate_key_shortcut(in_bytes(message(16)), &s.status);
  EXPECT_EQ(s.code(), QEL_OPERATION_FAILED);
  EXPECT_EQ(s.error, text_error(QEL_ERROR_INVALID_MESSAGE,
                                "modifiers 16 out of range for literal modifiers (0...15)"));
}

TEST(CApiEntryPoints, MessageTypes_IndexAndCode) {
  Checked s;
  EXPECT_EQ(take(qel_qel_message_type_from_code(0x54, &s.status)),
            bytes({0x01, 0x00, 0x00, 0x00, 0x0D}));  // present, OpenSetup
  EXPECT_EQ(take(qel_qel_message_type_from_code(0x23, &s.status)), bytes({0x00}));
  EXPECT_EQ(qel_qel_message_type_code(13, &s.status), 0x54);
  EXPECT_EQ(s.code(), QEL_OK);
  EXPECT_EQ(qel_qel_message_type_code(14, &s.status), 0);
  EXPECT_EQ(s.code(), QEL_INTERNAL_FAILURE);
  EXPECT_EQ(text_of(s.error), "argument message_type: 14 names no variant");
}

// Every field of every message record survives the trip through its serialised form: decoded to
// the record, handed back, encoded. Compared as the JSON interface reads both texts.
TEST_F(CApi, MessageRecords_RoundTripThroughSerialisedForm) {
  using Coder = QelBuf (*)(QelIn, QelStatus*);
  struct Case {
    std::string type;
    Coder decode;
    Coder encode;
    std::string json;
  };
  const std::string action = R"({"type":"qel","qel":"undo","u":0})";
  const std::string shortcut = R"({"key":{"char":"="},"modifiers":24})";
  const std::string profile =
      R"({"schema":1,"appKey":"com.x","aliases":["x.exe"],"name":"X","preset":"x",)"
      R"("updatedAt":"2026-03-01T08:05:09.042Z","groups":[{"id":"g","name":"G","keys":[)"
      R"({"id":"k","name":"K","icon":"star","color":"red","action":{"type":"shortcut",)"
      R"("shortcut":{"key":{"char":"z","hid":29,"u":1},"modifiers":8,"hosts":{"mac":)"
      R"({"key":{"char":"z"},"modifiers":8,"u":2},"windows":{"key":{"named":"f1"},)"
      R"("modifiers":2},"u":3},"u":4},"text":"t","button":"left","modifiers":1,"qel":"undo",)"
      R"("u":5},"repeat":true,"u":6}],"u":7}],"gestures":{"twoFinger":"zoomView",)"
      R"("viewZoomLocked":true,"delivery":"shortcuts","pan":"spaceDrag","tap2":)" +
      action + R"(,"tap3":)" + action + R"(,"tap4":)" + action + R"(,"fingerPen1":)" + action +
      R"(,"fingerPen2":)" + action + R"(,"fingerPen3":)" + action +
      R"(,"u":8},"pen":{"followSystem":false,"doubleTap":)" + action + R"(,"squeeze":)" + action +
      R"(,"barrelRollRotatesBrush":true,"lowerButton":)" + action + R"(,"upperButton":)" + action +
      R"(,"eraserEnd":)" + action +
      R"(,"buttonsWhileHovering":true,"undoCancelledStrokes":true,"u":9},"fallbacks":{"zoomIn":)" +
      shortcut + R"(,"zoomOut":)" + shortcut + R"(,"rotateLeft":)" + shortcut +
      R"(,"rotateRight":)" + shortcut + R"(,"rotateStepDegrees":7.5,"zoomStep":0.125,"redo":)" +
      shortcut + R"(,"u":10},"u":11})";
  const std::string app = R"({"bundleID":"a.b","name":"A","iconPNG":"AAAA","appKey":"a.b"})";
  const Case cases[] = {
      {"text", qel_decode_text, qel_encode_text, R"({"text":"h\u00e9","replaceBefore":3})"},
      {"notice", qel_decode_notice, qel_encode_notice,
       R"({"code":"key.unavailable","params":{"char":"\u00e9","layout":"French"}})"},
      {"source", qel_decode_source, qel_encode_source, R"({"kind":"window","name":"Canvas"})"},
      {"gesture", qel_decode_gesture, qel_encode_gesture,
       R"({"kind":"twoFinger","phase":"changed","scale":1.5,"rotation":-2.5,"dx":1.25,)"
       R"("dy":2,"x":0.5,"y":0.25,"contacts":[0.1,0.2,0.3,0.4]})"},
      {"gesture", qel_decode_gesture, qel_encode_gesture,
       R"({"kind":"click","phase":"tap","x":0.5,"y":0.25,"button":"right"})"},
      {"gesture", qel_decode_gesture, qel_encode_gesture,
       R"({"kind":"zoom","phase":"began","delta":0.5})"},
      {"gesture", qel_decode_gesture, qel_encode_gesture, R"({"kind":"action","action":"redo"})"},
      {"appList", qel_decode_app_list, qel_encode_app_list, R"({"apps":[)" + app + "]}"},
      {"frontApp", qel_decode_front_app, qel_encode_front_app, app},
      {"openSetup", qel_decode_open_setup, qel_encode_open_setup, "{}"},
      {"hostStats", qel_decode_host_stats, qel_encode_host_stats,
       R"j({"encoder":"software","encoderName":"H.264 (libx264)","captureToSendMs":3.5,)j"
       R"("fps":59.5,"link":"usb","dropped":7})"},
      {"layoutInfo", qel_decode_layout_info, qel_encode_layout_info,
       R"({"id":"fr","name":"French","short":"AZERTY","locale":"fr-FR",)"
       R"("labels":{"20":["a","A"],"31":["\u00e9","2"]}})"},
      {"keyShortcut", qel_decode_key_shortcut, qel_encode_key_shortcut,
       R"({"key":{"char":"z","hid":29,"u":1},"modifiers":9,"phase":"down","repeat":true})"},
      {"keyShortcut", qel_decode_key_shortcut, qel_encode_key_shortcut,
       R"({"key":{"named":"escape"},"phase":"up"})"},
      {"serverNotices", qel_decode_server_notices, qel_encode_server_notices,
       R"([{"code":"a","params":{"x":"y"}},{"code":"b"}])"},
      {"profileUpsert", qel_decode_profile_upsert, qel_encode_profile_upsert,
       R"({"profile":)" + profile + "}"},
      {"profileDelete", qel_decode_profile_delete, qel_encode_profile_delete,
       R"({"appKey":"com.x"})"},
      {"profileChanged", qel_decode_profile_changed, qel_encode_profile_changed,
       R"({"revision":5,"profile":)" + profile + "}"},
      {"profileChanged", qel_decode_profile_changed, qel_encode_profile_changed,
       R"({"revision":6,"deleted":"com.x"})"},
      {"profilesSnapshot", qel_decode_profiles_snapshot, qel_encode_profiles_snapshot,
       R"({"schema":1,"revision":9,"profiles":[)" + profile + "]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.json);
    QelStatus status{};
    const std::vector<std::uint8_t> record = take(c.decode(in(c.json), &status));
    ASSERT_EQ(status.code, QEL_OK) << text_of(take(status.error));
    const std::string text = text_of(
        take(c.encode(QelIn{static_cast<std::int64_t>(record.size()), record.data()}, &status)));
    ASSERT_EQ(status.code, QEL_OK) << text_of(take(status.error));

    const Outcome original =
        call(m_api, "wire.decode", R"({"type":")" + c.type + R"(","json":)" + c.json + "}");
    const Outcome again =
        call(m_api, "wire.decode", R"({"type":")" + c.type + R"(","json":)" + text + "}");
    ASSERT_EQ(original.code, QEL_OK) << text_of(original.error);
    EXPECT_EQ(again.result, original.result);
  }
}

TEST(CApiEntryPoints, Profile_DecodeEncodeAndNormalize) {
  const std::string text =
      R"({"schema":1,"appKey":"com.x","name":"X","updatedAt":"2026-03-01T08:05:09Z",)"
      R"("groups":[{"id":"g","name":"G","keys":[{"id":"k","name":"K","action":{"type":"shortcut",)"
      R"("shortcut":{"key":{"char":"z"},"modifiers":8,"u":1,"hosts":{"windows":{"key":)"
      R"({"named":"f1"},"modifiers":2}}}}}]}],"z":2.0})";
  QelStatus status{};
  const std::vector<std::uint8_t> record = take(qel_decode_profile(in(text), &status));
  ASSERT_EQ(status.code, QEL_OK) << text_of(take(status.error));
  const std::string encoded = text_of(take(
      qel_encode_profile(QelIn{static_cast<std::int64_t>(record.size()), record.data()}, &status)));
  ASSERT_EQ(status.code, QEL_OK);
  EXPECT_EQ(encoded, text);

  Checked s;
  take(qel_decode_profile(in("[]"), &s.status));
  EXPECT_EQ(s.code(), QEL_OPERATION_FAILED);
  EXPECT_EQ(s.error, text_error(QEL_ERROR_INVALID_PROFILE,
                                "invalid type: sequence, expected struct Profile"));

  EXPECT_EQ(text_of(take(qel_normalize_app_key(in(" C:/Apps/Krita.exe "), &s.status))),
            "krita.exe");
  EXPECT_EQ(s.code(), QEL_OK);
}

std::vector<std::uint8_t> input_of(std::initializer_list<std::string_view> parts) {
  std::vector<std::uint8_t> out;
  for (std::string_view part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::string byte(std::uint8_t b) {
  return std::string(1, static_cast<char>(b));
}

// A call by the fuzz input's rules: a method call names its method after 0xFF (no known name
// picked), an entry point call names its entry by its selector; a buffer argument is a length
// byte and that many bytes, or 0xFF (length -1), 0xFE (INT64_MIN), 0xFD (a length but no data);
// a scalar below 0xF0 is taken modulo 16.
std::string method_call(std::string_view method) {
  return byte(0x00) + byte(0xFF) + byte(static_cast<std::uint8_t>(method.size())) +
         std::string(method);
}
std::string entry_call(std::string_view entry) {
  const std::uint8_t selector = capi_entry_selector(entry);
  EXPECT_NE(selector, 0xFF) << entry;
  return byte(0x01) + byte(selector);
}
std::string buffer(std::string_view bytes) {
  return byte(static_cast<std::uint8_t>(bytes.size())) + std::string(bytes);
}

CapiOutcome ok(std::string call) {
  return CapiOutcome{std::move(call), QEL_OK, {}, ""};
}
CapiOutcome failed(std::string call, std::uint8_t variant, std::string_view detail) {
  return CapiOutcome{std::move(call), QEL_OPERATION_FAILED, text_error(variant, detail), ""};
}
CapiOutcome internal(std::string call, std::string_view text) {
  return CapiOutcome{std::move(call), QEL_INTERNAL_FAILURE, {text.begin(), text.end()}, ""};
}

// The harness the fuzz target runs: what each call of an input answered.
TEST(CApiFuzz, FixedInputs_ExactOutcomes) {
  struct Case {
    std::vector<std::uint8_t> input;
    std::vector<CapiOutcome> outcomes;
  };
  const Case cases[] = {
      {{}, {}},
      {input_of({method_call("handle.release"), buffer(R"({"handle":1})"),  //
                 method_call("ab"), buffer("{}"),                           //
                 method_call("handle.release"), byte(0xFF)}),
       {ok("json_api_call"), failed("json_api_call", QEL_ERROR_UNKNOWN_METHOD, "ab"),
        internal("json_api_call", "argument args: has a negative length (-1)")}},
      {input_of({entry_call("decode_key_packet"), buffer("\x02\x04\x00\x10"sv),
                 entry_call("decode_key_packet"), buffer("\x01\x04\x00\x08"sv)}),
       {failed("decode_key_packet", QEL_ERROR_INVALID_BINARY, "key packet isDown is 2"),
        ok("decode_key_packet")}},
      {input_of({entry_call("decode_text"), byte(0xFD),  //
                 entry_call("normalize_app_key"), byte(0xFE), entry_call("us_key_for_hid"),
                 byte(0x35), byte(0x02)}),
       {internal("decode_text", "argument json: has a length but no data"),
        internal("normalize_app_key",
                 "argument app_key: has a negative length (-9223372036854775808)"),
        internal("us_key_for_hid", "argument shift: 2 is neither false (0) nor true (1)")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text_of(c.input));
    EXPECT_EQ(run_capi(c.input.data(), c.input.size()), c.outcomes);
  }
}

// Arbitrary bytes reach every entry point, and every answer is one of the three outcomes with a
// well-formed error value.
TEST(CApiFuzz, RandomInputs_EveryEntryReached_EveryOutcomePossible) {
  std::set<std::string> reached;
  std::set<int> codes;
  std::mt19937 random(20240611);
  for (int i = 0; i < 5000; ++i) {
    std::vector<std::uint8_t> input(random() % 96);
    for (auto& b : input)
      b = static_cast<std::uint8_t>(random());
    for (const CapiOutcome& outcome : run_capi(input.data(), input.size())) {
      EXPECT_EQ(outcome.impossible, "") << outcome.call << " on random input " << i;
      reached.insert(outcome.call);
      codes.insert(outcome.code);
    }
  }
  std::set<std::string> every;
  for (const std::string& name : capi_entry_names())
    every.insert(name);
  every.insert("json_api_call");
  EXPECT_EQ(reached, every);
  EXPECT_EQ(codes, (std::set<int>{QEL_OK, QEL_OPERATION_FAILED, QEL_INTERNAL_FAILURE}));
}

}  // namespace
