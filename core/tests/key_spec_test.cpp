#include "qel/key_spec.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace qel::wire {
namespace {

json::Result<KeySpec> read_text(std::string_view text) {
  return json::decode_strict<&read_key_spec>(text);
}

std::string write_text(const KeySpec& spec) {
  json::Writer writer;
  write_key_spec(writer, spec);
  return std::move(writer).text();
}

TEST(KeySpec, Read_AcceptedBodies_FillTheFields) {
  struct Case {
    std::string_view text;
    KeySpec expected;
  };
  const Case cases[] = {
      {R"({})", {}},
      {R"({"char":"a"})", {"a", std::nullopt, std::nullopt, std::nullopt}},
      {R"({"char":null,"named":null,"hid":null})", {}},
      {R"({"named":"escape","hid":7})", {std::nullopt, "escape", 7, std::nullopt}},
      {R"({"hid":0})", {std::nullopt, std::nullopt, 0, std::nullopt}},
      {R"({"hid":65535})", {std::nullopt, std::nullopt, 65535, std::nullopt}},
      // An empty text stays in the record as read.
      {R"({"char":"","named":""})", {"", "", std::nullopt, std::nullopt}},
      // The named key is not judged while reading.
      {R"({"named":"bogus"})", {std::nullopt, "bogus", std::nullopt, std::nullopt}},
      // Unknown members are kept in name order, their number kinds untouched.
      {R"({"char":"a","zeta":1,"alpha":[true],"f":3.0})",
       {"a", std::nullopt, std::nullopt, R"({"alpha":[true],"f":3.0,"zeta":1})"}},
      // A member spelled like the field is still an unknown member.
      {R"({"extra":{"x":null}})",
       {std::nullopt, std::nullopt, std::nullopt, R"({"extra":{"x":null}})"}},
      // A repeated member keeps its last value.
      {R"({"char":"a","char":"b"})", {"b", std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto spec = read_text(c.text);
    ASSERT_TRUE(spec.has_value()) << spec.error().text();
    EXPECT_EQ(*spec, c.expected);
  }
}

TEST(KeySpec, Read_RefusedBodies_GiveTheReaderText) {
  struct Case {
    std::string_view text;
    std::string_view failure;
  };
  const Case cases[] = {
      {R"({"char":"a","hid":70000})", "hid 70000 out of range 0...65535"},
      {R"({"hid":-1})", "hid -1 out of range 0...65535"},
      {R"({"hid":-9223372036854775808})", "hid -9223372036854775808 out of range 0...65535"},
      {R"({"hid":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"hid":4.0})", "invalid type: floating point `4.0`, expected i64"},
      {R"({"hid":"4"})", R"(invalid type: string "4", expected i64)"},
      {R"({"char":5})", "invalid type: integer `5`, expected a string"},
      {R"({"named":true})", "invalid type: boolean `true`, expected a string"},
      // Members are judged in name order: char, hid, named.
      {R"({"named":1,"hid":70000,"char":[]})", "invalid type: sequence, expected a string"},
      {R"({"named":1,"hid":70000})", "hid 70000 out of range 0...65535"},
      {R"([])", "invalid type: sequence, expected struct KeySpec"},
      {R"(5)", "invalid type: integer `5`, expected struct KeySpec"},
      {R"(null)", "invalid type: null, expected struct KeySpec"},
      {R"("a")", R"(invalid type: string "a", expected struct KeySpec)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto spec = read_text(c.text);
    ASSERT_FALSE(spec.has_value());
    EXPECT_EQ(spec.error().kind, json::JsonError::Kind::Data);
    EXPECT_EQ(spec.error().text(), c.failure);
  }
}

TEST(KeySpec, Write_KnownMembersThenKeptOnes_Canonical) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  const Case cases[] = {
      {R"({})", R"({})"},
      {R"({"hid":4,"named":"escape","char":"a"})", R"({"char":"a","named":"escape","hid":4})"},
      {R"({"char":"","named":null})", R"({"char":""})"},
      {R"({"char":"a","zeta":1,"alpha":[true]})", R"({"char":"a","alpha":[true],"zeta":1})"},
      {R"({"b":1,"a":2,"hid":9})", R"({"hid":9,"a":2,"b":1})"},
      // A kept float stays a float; only a record's own float members lose the point.
      {R"({"x":3.0,"y":1e16})", R"({"x":3.0,"y":1e+16})"},
      {R"({"char":"\t\u0001\"/é"})", R"({"char":"\t\u0001\"/é"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto spec = read_text(c.text);
    ASSERT_TRUE(spec.has_value()) << spec.error().text();
    const std::string written = write_text(*spec);
    EXPECT_EQ(written, c.written);
    auto again = read_text(written);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *spec);
    EXPECT_EQ(write_text(*again), written);
  }
}

TEST(KeySpec, Write_ExtraThatIsNotAnObject_AddsNothing) {
  EXPECT_EQ(write_text({"a", std::nullopt, std::nullopt, "[1]"}), R"({"char":"a"})");
  EXPECT_EQ(write_text({"a", std::nullopt, std::nullopt, "{"}), R"({"char":"a"})");
}

TEST(KeySpec, ToValue_MembersSortedAndKnownOnesWin) {
  auto spec = read_text(R"({"char":"a","zeta":1,"named":"escape","hid":4,"Alpha":2.0})");
  ASSERT_TRUE(spec.has_value());
  EXPECT_EQ(json::to_compact_text(to_value(*spec)),
            R"({"Alpha":2.0,"char":"a","hid":4,"named":"escape","zeta":1})");
  EXPECT_EQ(to_value(*spec).as_object().at("hid").kind(), json::Value::Kind::Unsigned);

  // A hand-built extra that repeats a known name cannot override the field.
  const KeySpec clash{"a", std::nullopt, std::nullopt, R"({"char":"z","hid":1})"};
  EXPECT_EQ(json::to_compact_text(to_value(clash)), R"({"char":"a","hid":1})");
  EXPECT_EQ(json::to_compact_text(to_value(KeySpec{})), "{}");
}

}  // namespace
}  // namespace qel::wire
