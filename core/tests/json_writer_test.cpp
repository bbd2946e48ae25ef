#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "qel/json.hpp"

namespace qel::json {
namespace {

std::string record_float_text(double d) {
  Writer writer;
  writer.record_float(d);
  return std::move(writer).text();
}

std::string float_text(double d) {
  Writer writer;
  writer.float_number(d);
  return std::move(writer).text();
}

TEST(Writer, RecordFloat_IntegralBelow2Pow53AsInteger) {
  struct Case {
    double value;
    std::string_view text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {1.0, "1"},
      {2.0, "2"},
      {-3.0, "-3"},
      {-0.0, "0"},
      {0.25, "0.25"},
      {123.25, "123.25"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992.0"},
      {1e15 + 0.5, "1000000000000000.5"},
      {1e16, "1e+16"},
      {1.5e300, "1.5e+300"},
      {0.1 + 0.2, "0.30000000000000004"},
      {nan, "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(record_float_text(c.value), c.text) << c.value;
}

TEST(Writer, FloatNumber_KeepsAPointOrExponent) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {2.0, "2.0"},
      {0.5, "0.5"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1e300, "1e+300"},
      {1.8446744073709552e19, "1.8446744073709552e+19"},
      {-1.25e-10, "-1.25e-10"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(float_text(c.value), c.text) << c.value;
}

TEST(Writer, RecordFloatValue_ValueFormFollowsTheSameRule) {
  EXPECT_EQ(record_float_value(2.0), Value::unsigned_integer(2));
  EXPECT_EQ(record_float_value(-3.0), Value::integer(-3));
  EXPECT_EQ(record_float_value(-0.0), Value::unsigned_integer(0));
  EXPECT_EQ(record_float_value(0.5), Value::floating(0.5));
  EXPECT_EQ(record_float_value(9007199254740992.0), Value::floating(9007199254740992.0));
  EXPECT_TRUE(record_float_value(std::numeric_limits<double>::quiet_NaN()).is_null());
}

TEST(Writer, Strings_StandardEscapesOthersCopied) {
  Writer writer;
  constexpr char kInput[] = "q\" b\\ s/ t\t n\n r\r b\b f\f \x01 \x1f \x7f \xc3\xa9 \0";
  writer.string(std::string_view(kInput, sizeof kInput - 1));
  EXPECT_EQ(std::move(writer).text(),
            "\"q\\\" b\\\\ s/ t\\t n\\n r\\r b\\b f\\f \\u0001 \\u001f \x7f \xc3\xa9 \\u0000\"");
}

TEST(Writer, Records_CompactInWrittenOrder) {
  Writer writer;
  writer.begin_object();
  writer.key("kind");
  writer.string("scroll");
  writer.key("contacts");
  writer.begin_array();
  writer.record_float(1.0);
  writer.record_float(0.5);
  writer.begin_object();
  writer.end_object();
  writer.begin_array();
  writer.end_array();
  writer.end_array();
  writer.key("ok");
  writer.boolean(true);
  writer.key("n");
  writer.signed_integer(-5);
  writer.key("u");
  writer.unsigned_integer(std::numeric_limits<std::uint64_t>::max());
  writer.key("z");
  writer.null();
  writer.end_object();
  EXPECT_EQ(std::move(writer).text(),
            R"({"kind":"scroll","contacts":[1,0.5,{},[]],"ok":true,"n":-5,)"
            R"("u":18446744073709551615,"z":null})");
}

TEST(Writer, ParsedValues_WrittenAsParsed) {
  struct Case {
    std::string_view input;
    std::string_view text;
  };
  const Case cases[] = {
      {R"({ "b" : [1, 2.0, 2e0, -0, 1e16], "a" : null, "A": {"y":true,"x":"\u00e9\t"} })",
       "{\"A\":{\"x\":\"\xc3\xa9\\t\",\"y\":true},\"a\":null,\"b\":[1,2.0,2.0,-0.0,1e+16]}"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"[]", "[]"},
      {R"({ "code" : "capture.failed", "params" : {} })",
       R"({"code":"capture.failed","params":{}})"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_value(c.input);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(to_compact_text(*parsed), c.text);
  }
}

TEST(Writer, ExtraMembers_WrittenAfterKnownInNameOrder) {
  struct Case {
    std::optional<std::string> extra;
    std::string_view text;
  };
  const Case cases[] = {
      {R"({"b":1,"a":2})", R"({"known":1,"a":2,"b":1})"},
      {R"({"f":3.0})", R"({"known":1,"f":3.0})"},
      {R"([1,2])", R"({"known":1})"},
      {"not json", R"({"known":1})"},
      {std::nullopt, R"({"known":1})"},
  };
  for (const Case& c : cases) {
    Writer writer;
    writer.begin_object();
    writer.key("known");
    writer.record_float(1.0);
    write_extra_members(writer, c.extra);
    writer.end_object();
    EXPECT_EQ(std::move(writer).text(), c.text);
  }

  Object object{{"known", Value::unsigned_integer(1)}};
  extra_members_to_value(object, R"({"known":"kept member wins","z":2.0})");
  EXPECT_EQ(to_compact_text(Value(std::move(object))), R"({"known":1,"z":2.0})");
}

}  // namespace
}  // namespace qel::json
