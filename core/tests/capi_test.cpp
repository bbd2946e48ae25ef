// The C interface as a front end sees it: only qelcore.h and libqelcore.so.
#include "qelcore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../fuzz/fuzz_capi.hpp"

namespace {

QelIn in(std::string_view text) {
  return QelIn{static_cast<std::int64_t>(text.size()),
               reinterpret_cast<const std::uint8_t*>(text.data())};
}

std::vector<std::uint8_t> take(QelBuf buf) {
  std::vector<std::uint8_t> bytes(buf.data, buf.data + buf.len);
  qel_buf_free(buf);
  return bytes;
}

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
  qel_buf_free(status.error);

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

TEST(CApiFuzz, FixedInputs_NoImpossibleOutcome) {
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {},
      {0x00},
      {0x00, 0x5E, 0xFF, 0x02, '{', '}'},  // handle.release with args of negative length
      {0x01, 0x01, 0x0E, 'h', 'a', 'n', 'd', 'l',  'e', '.',
       'r',  'e',  'l',  'e', 'a', 's', 'e', 0x02, '{', '}'},
      {0x01, 0x00, 0xFD, 0xFE},
      {0x00, 0xFA, 0x03, 0xC3, 0x28, 0x00, 0x01, 0x20},
  };
  for (const auto& input : inputs)
    fuzz_capi(input.data(), input.size());

  std::mt19937 random(20240611);
  for (int i = 0; i < 2000; ++i) {
    std::vector<std::uint8_t> input(random() % 96);
    for (auto& b : input)
      b = static_cast<std::uint8_t>(random());
    fuzz_capi(input.data(), input.size());
  }
}

}  // namespace
