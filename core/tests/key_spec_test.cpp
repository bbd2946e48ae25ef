#include "qel/key_spec.hpp"

#include "qel/wire.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qel::wire {
namespace {

json::Result<KeySpec> read_text(std::string_view text) {
  return json::decode_strict<&read_key_spec>(text);
}

std::string write_text(const KeySpec& spec) {
  json::Writer writer;
  write_json(writer, spec);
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

TEST(KeySpec, Helpers_EmptyTextsCountAsAbsent) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> character;
    std::optional<std::string_view> named;
    std::optional<keys::NamedKey> key;
    std::optional<std::uint16_t> fallback;
  };
  const Case cases[] = {
      {R"({"named":"escape","hid":7})", std::nullopt, "escape", keys::NamedKey::Escape, 7},
      {R"({"named":"escape"})", std::nullopt, "escape", keys::NamedKey::Escape, 0x29},
      {R"({"named":"pageUp"})", std::nullopt, "pageUp", keys::NamedKey::PageUp, 0x4B},
      {R"({"char":"a"})", "a", std::nullopt, std::nullopt, std::nullopt},
      {R"({"char":"a","hid":4})", "a", std::nullopt, std::nullopt, 4},
      {R"({"named":"bogus"})", std::nullopt, "bogus", std::nullopt, std::nullopt},
      {R"({"named":"PageUp"})", std::nullopt, "PageUp", std::nullopt, std::nullopt},
      {R"({"char":"","named":"","hid":3})", std::nullopt, std::nullopt, std::nullopt, 3},
      {R"({})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const KeySpec spec = read_text(c.text).value();
    EXPECT_EQ(spec.char_value(), c.character);
    EXPECT_EQ(spec.named_value(), c.named);
    EXPECT_EQ(spec.named_key(), c.key);
    EXPECT_EQ(spec.fallback_hid(), c.fallback);
  }
}

TEST(KeySpec, FromNamed_OnlyTheName) {
  const KeySpec spec = KeySpec::from_named(keys::NamedKey::KeypadEnter);
  EXPECT_EQ(spec, (KeySpec{std::nullopt, "keypadEnter", std::nullopt, std::nullopt}));
  EXPECT_EQ(write_text(spec), R"({"named":"keypadEnter"})");
  // An empty char is not the same spec as an absent one.
  EXPECT_NE((KeySpec{"", std::nullopt, std::nullopt, std::nullopt}), KeySpec{});
}

TEST(KeySpecProblem, Specs_ProblemsAndUnknownNamesApart) {
  using Texts = std::vector<std::string>;
  struct Case {
    std::string_view text;
    Texts problems;
    Texts unknown_names;
  };
  const Case cases[] = {
      {R"({"char":"a"})", {}, {}},
      {R"({"hid":0})", {}, {}},
      {R"({"named":"f24","hid":99})", {}, {}},
      {R"({"char":"ab"})", {}, {}},
      {R"({"char":"😀"})", {}, {}},        // one scalar, two UTF-16 units
      {R"({"char":"e\u0301"})", {}, {}},  // a letter and a combining accent
      {R"({"char":"😀a"})", {R"(p: key char "😀a" is longer than one character)"}, {}},
      {R"({"char":"abc"})", {R"(p: key char "abc" is longer than one character)"}, {}},
      {R"({})", {"p: key has neither char, named nor hid"}, {}},
      {R"({"char":"","named":""})", {"p: key has neither char, named nor hid"}, {}},
      {R"({"char":"a","named":"escape"})", {"p: key has both char and named"}, {}},
      // Every finding is kept; the caller decides which one it reports.
      {R"({"char":"abc","named":"bogus"})",
       {"p: key has both char and named", R"(p: key char "abc" is longer than one character)"},
       {R"(p: unknown named key "bogus")"}},
      {R"({"named":"bogus","hid":4})", {}, {R"(p: unknown named key "bogus")"}},
      {R"({"named":" escape"})", {}, {R"(p: unknown named key " escape")"}},
      // Quoting: escapes for quote, backslash, tab, line breaks and NUL; other invisible
      // characters by code point.
      {R"({"char":"a\"\\"})", {R"(p: key char "a\"\\" is longer than one character)"}, {}},
      {R"({"char":"\t\r\n\u0000"})",
       {R"(p: key char "\t\r\n\0" is longer than one character)"},
       {}},
      {R"({"named":"\u001b\u200bx"})", {}, {R"(p: unknown named key "\u{1b}\u{200b}x")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Texts problems;
    Texts unknown_names;
    key_spec_problem(read_text(c.text).value(), "p", problems, unknown_names);
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(unknown_names, c.unknown_names);
  }
}

TEST(KeySpecProblem, Lists_AppendedAfterWhatTheCallerHas) {
  std::vector<std::string> problems = {"earlier"};
  std::vector<std::string> unknown_names;
  key_spec_problem(KeySpec{}, "groups[0].keys[2].action.shortcut.key", problems, unknown_names);
  EXPECT_EQ(problems,
            (std::vector<std::string>{
                "earlier",
                "groups[0].keys[2].action.shortcut.key: key has neither char, named nor hid"}));
  EXPECT_TRUE(unknown_names.empty());
}

}  // namespace
}  // namespace qel::wire
