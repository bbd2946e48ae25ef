#include "qel/error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "qel/json.hpp"

namespace qel {
namespace {

TEST(StreamInputError, Text_EachVariant_PrefixThenPayload) {
  struct Case {
    StreamInputError error;
    StreamInputError::Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {StreamInputError::invalid_json("x"), StreamInputError::Kind::InvalidJson, "invalid JSON: x"},
      {StreamInputError::invalid_message("x"), StreamInputError::Kind::InvalidMessage,
       "invalid message: x"},
      {StreamInputError::invalid_binary("key packet is 3 bytes, not 4"),
       StreamInputError::Kind::InvalidBinary,
       "invalid binary payload: key packet is 3 bytes, not 4"},
      {StreamInputError::invalid_profile("x"), StreamInputError::Kind::InvalidProfile,
       "invalid profile: x"},
      {StreamInputError::unknown_method("a.b"), StreamInputError::Kind::UnknownMethod,
       "unknown method: a.b"},
      {StreamInputError::unknown_handle(42), StreamInputError::Kind::UnknownHandle,
       "unknown handle: 42"},
      {StreamInputError::unknown_handle(0), StreamInputError::Kind::UnknownHandle,
       "unknown handle: 0"},
      {StreamInputError::unknown_handle(std::numeric_limits<std::uint64_t>::max()),
       StreamInputError::Kind::UnknownHandle, "unknown handle: 18446744073709551615"},
      {StreamInputError::invalid_arguments(""), StreamInputError::Kind::InvalidArguments,
       "invalid arguments: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.text(), c.text);
  }
  EXPECT_EQ(static_cast<int>(StreamInputError::Kind::InvalidArguments), 6);
}

TEST(StreamInputError, FromJsonError_SyntaxAndDataFailures_MapByDecoder) {
  const auto syntax = json::parse_value("{").error();
  const auto data = json::missing_field("kind");

  EXPECT_EQ(StreamInputError::from_json_error(syntax).text(),
            "invalid JSON: EOF while parsing an object at line 1 column 1");
  EXPECT_EQ(StreamInputError::from_json_error(data).kind(), StreamInputError::Kind::InvalidJson);

  EXPECT_EQ(StreamInputError::from_message_json_error(syntax).kind(),
            StreamInputError::Kind::InvalidJson);
  EXPECT_EQ(StreamInputError::from_message_json_error(data).text(),
            "invalid message: missing field `kind`");

  EXPECT_EQ(StreamInputError::from_profile_json_error(syntax).kind(),
            StreamInputError::Kind::InvalidJson);
  EXPECT_EQ(StreamInputError::from_profile_json_error(data).text(),
            "invalid profile: missing field `kind`");
}

TEST(StreamInputError, EmptyText_IsInvalidJsonNotInvalidMessage) {
  const auto error = StreamInputError::from_message_json_error(json::parse_value("").error());
  EXPECT_EQ(error.text(), "invalid JSON: EOF while parsing a value at line 1 column 0");
}

}  // namespace
}  // namespace qel
