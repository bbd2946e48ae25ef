/*
 * Checks `parse_value` and `parse_listed_document` against exact failure texts and exact parsed
 * values, driven by tables of cases. The `failure` helper turns any parse result into a comparable
 * string and also checks that every refusal is of kind `Syntax`. The tests cover refused inputs
 * with their line and column, bytes that are not UTF-8, the nesting limit, number kinds,
 * structural equality, string escapes, object member order and duplicates, white space, and the
 * listed-document split.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "qel/json.hpp"

namespace qel::json {
namespace {

// Returns "parsed" on success so a table entry that wrongly parses shows up as a text mismatch;
// otherwise checks the kind without stopping the test and returns the error text.
std::string failure(std::string_view text) {
  auto parsed = parse_value(text);
  if (parsed)
    return "parsed";
  EXPECT_EQ(parsed.error().kind, JsonError::Kind::Syntax);
  return parsed.error().text();
}

// Inputs that must be refused, one per line, with the exact text and position.
TEST(ParseValue, Refused_ExactTextAndPosition) {
  // One refused input and the full text its error must produce, position included.
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\n", "EOF while parsing a value at line 2 column 0"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1 ", "EOF while parsing a list at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
      {"\"\\ud800\\", "EOF while parsing a string at line 1 column 8"},
      {"x", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {"'a'", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulL", "expected ident at line 1 column 4"},
      {"fals e", "expected ident at line 1 column 5"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"truex", "trailing characters at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[1.5e999999999999999999]", "number out of range at line 1 column 23"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\uZ", "invalid escape at line 1 column 4"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800\\ud800\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      // Positions count lines by line feeds and columns in bytes of the line.
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"[\n1,\n", "EOF while parsing a value at line 3 column 0"},
      {"[\"é\" x]", "expected `,` or `]` at line 1 column 7"},
  };
  // Streams the input into the failure message so a failing row can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(failure(c.text), c.expected) << "input: " << c.text;
  }
}

// Bytes that are not UTF-8 never pass: inside a string they fail where the bad sequence starts,
// elsewhere they are not the start of any token.
TEST(ParseValue, InvalidUtf8_RefusedWithPosition) {
  // Holds the text as `std::string` for inputs built from raw `\x` byte escapes.
  struct Case {
    std::string text;
    std::string_view expected;
  };
  // Inside a string the column is the first byte of the bad sequence: in "\"a\xff\"" the quote is
  // 1, `a` is 2, and 0xff is 3. A sequence cut short by the end of input reports EOF instead.
  const Case cases[] = {
      {"\"a\xff\"", "invalid UTF-8 in string at line 1 column 3"},
      {"\"\xc3\x28\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid UTF-8 in string at line 1 column 2"},          // overlong
      {"\"\xed\xa0\x80\"", "invalid UTF-8 in string at line 1 column 2"},      // surrogate
      {"\"\xf4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 2"},  // above U+10FFFF
      {"\"\x80\"", "invalid UTF-8 in string at line 1 column 2"},              // lone continuation
      {"{\"\xfe\":1}", "invalid UTF-8 in string at line 1 column 3"},          // in a name
      {"\"\xe2\x82", "EOF while parsing a string at line 1 column 3"},         // cut by the end
      {"\xff", "expected value at line 1 column 1"},
      {"1\xff", "trailing characters at line 1 column 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(c.text), c.expected);
  }
  // Well-formed three-, four- and two-byte sequences in one string must parse.
  EXPECT_TRUE(parse_value("\"\xe2\x82\xac \xf0\x9f\x98\x80 \xc3\xa9\""));
}

// Builds `depth` opening brackets followed by as many closing ones; for example, nested(2) is
// "[[]]".
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// 127 levels are the most accepted; the level that would be the 128th fails where it opens.
TEST(ParseValue, Nesting_127LevelsParse128Fail) {
  EXPECT_TRUE(parse_value(nested(127)));
  // The 128th `[` is byte 128, so the failure is reported at column 128.
  EXPECT_EQ(failure(nested(128)), "recursion limit exceeded at line 1 column 128");
  // Each "{\"a\":" prefix is 5 bytes and opens one level, so 127 of them make 635 bytes.
  std::string objects;
  for (int i = 0; i < 127; ++i)
    objects += "{\"a\":";
  // A scalar at the innermost position adds no level, so 127 object levels parse.
  EXPECT_TRUE(parse_value(objects + "1" + std::string(127, '}')));
  // The `[` after the 635 prefix bytes opens level 128 at column 636.
  EXPECT_EQ(failure(objects + "[1]" + std::string(127, '}')),
            "recursion limit exceeded at line 1 column 636");
  // Far beyond the limit the parser stops at the limit instead of recursing.
  EXPECT_EQ(failure(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 128");
  // The depth is released when a level closes: many shallow siblings are fine.
  std::string siblings = "[";
  // Each sibling is 100 deep inside the outer list, so the depth never passes 101.
  for (int i = 0; i < 1000; ++i)
    siblings += nested(100) + ",";
  // The final element avoids a trailing comma after the last sibling.
  siblings += "1]";
  EXPECT_TRUE(parse_value(siblings));
}

// A non-negative integer without a fraction or exponent becomes `unsigned_integer` and a negative
// one becomes `integer`. A fraction or exponent makes it `floating`, and so does "-0". Integers
// beyond the 64-bit ranges fall back to `floating`. Underflow rounds to a signed zero, while
// overflow is refused, as the refused table shows for 1e400.
TEST(ParseValue, Numbers_KeepTheirKind) {
  struct Case {
    std::string_view text;
    Value expected;
  };
  const Case cases[] = {
      {"5", Value::unsigned_integer(5)},
      {"5.0", Value::floating(5.0)},
      {"0", Value::unsigned_integer(0)},
      {"-0", Value::floating(-0.0)},
      {"-0.0", Value::floating(-0.0)},
      {"-1", Value::integer(-1)},
      {"1e2", Value::floating(100.0)},
      {"1E+2", Value::floating(100.0)},
      {"25e-1", Value::floating(2.5)},
      {"18446744073709551615", Value::unsigned_integer(std::numeric_limits<std::uint64_t>::max())},
      {"18446744073709551616", Value::floating(18446744073709551616.0)},
      {"-9223372036854775808", Value::integer(std::numeric_limits<std::int64_t>::min())},
      {"-9223372036854775809", Value::floating(-9223372036854775809.0)},
      {"-18446744073709551616", Value::floating(-18446744073709551616.0)},
      {"123456789012345678901234567890", Value::floating(1.2345678901234568e29)},
      {"1.7976931348623157e308", Value::floating(std::numeric_limits<double>::max())},
      {"5e-324", Value::floating(std::numeric_limits<double>::denorm_min())},
      {"1e-400", Value::floating(0.0)},
      {"-1e-400", Value::floating(-0.0)},
      {"0.1", Value::floating(0.1)},
  };
  for (const Case& c : cases) {
    auto parsed = parse_value(c.text);
    // Stops this case with the parser's own error text if the input is refused.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
  // Equality compares the kind as well as the number: 5 and 5.0 differ, and so do 0 and -0.0.
  EXPECT_NE(*parse_value("5"), *parse_value("5.0"));
  EXPECT_NE(*parse_value("0"), *parse_value("-0"));
}

// Object equality ignores member order, array equality does not, and a default `Value` equals
// null.
TEST(ParseValue, Equality_StructuralWhateverTheMemberOrder) {
  EXPECT_EQ(*parse_value(R"({"a":1,"b":[2,"x"]})"), *parse_value(R"({"b":[2,"x"],"a":1})"));
  EXPECT_EQ(Value(), *parse_value("null"));
  EXPECT_NE(*parse_value("true"), *parse_value("1"));
  EXPECT_NE(*parse_value(R"({"a":1})"), *parse_value(R"({"a":1,"b":2})"));
  EXPECT_NE(*parse_value("[1,2]"), *parse_value("[2,1]"));
}

// Escapes decode to UTF-8, and a surrogate pair decodes to one four-byte sequence.
TEST(ParseValue, Strings_EscapesAndSurrogatePairs) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {R"("\" \\ \/ \b \f \n \r \t")", "\" \\ / \b \f \n \r \t"},
      {R"("\u0041\u00e9\u20AC")", "A\xc3\xa9\xe2\x82\xac"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\uD834\uDD1E")", "\xf0\x9d\x84\x9e"},
      {R"("a\u0000b")", std::string_view("a\0b", 3)},
      {"\"\x7f\"", "\x7f"},
      {R"("")", ""},
  };
  for (const Case& c : cases) {
    auto parsed = parse_value(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->as_string(), c.expected) << c.text;
  }
}

// Member names come back sorted by byte value: "" < "B" (0x42) < "a" < "ab" < "b". Of the two "a"
// members the later one, 5, is kept.
TEST(ParseValue, Objects_OrderedByNameBytesLastDuplicateWins) {
  auto parsed = parse_value(R"({"b":1,"a":2,"B":3,"ab":4,"a":5,"":6})");
  ASSERT_TRUE(parsed);
  std::vector<std::string> names;
  for (const auto& [name, value] : parsed->as_object())
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "B", "a", "ab", "b"}));
  EXPECT_EQ(parsed->as_object().at("a"), Value::unsigned_integer(5));
  // Bytes above 0x7f sort after ASCII.
  parsed = parse_value("{\"\xc3\xa9\":1,\"z\":2}");
  ASSERT_TRUE(parsed);
  // The first byte of "é" is 0xc3, which is above the byte of `z` (0x7a), so `z` comes first.
  EXPECT_EQ(parsed->as_object().begin()->first, "z");
}

// Space, tab, CR and LF are accepted before, between and after tokens.
TEST(ParseValue, WhiteSpace_AroundValuesAccepted) {
  auto parsed = parse_value(" \t\r\n[ 1 , { \"a\" : null } , true , false ] \n\n ");
  ASSERT_TRUE(parsed);
  const Array& items = parsed->as_array();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(items[1].as_object().at("a").is_null());
  EXPECT_EQ(items[2], Value(true));
  EXPECT_EQ(items[3], Value(false));
}

// The list of a document kept as the text of its entries: which list, and that an entry's text
// is exactly what was written, whatever a Value would make of it.
TEST(ParseListedDocument, EntriesAreTheTextAsWritten) {
  // `entries` holds the raw text of each list element; `document` is the compact text of the rest
  // once the list is emptied.
  struct Case {
    std::string_view text;
    std::vector<std::string_view> entries;
    std::string_view document;  // compact text of what stays of the document
  };
  // A top-level array is itself the list. Otherwise only a top-level member named "list" is split
  // out, and a nested one (inside "z") is left alone. Entries keep their inner spacing, escapes,
  // duplicate members and oversized numbers exactly, but the spacing around them is dropped. A
  // member named "list" that is not an array, a missing member and a string document give no
  // entries and leave the document unchanged.
  const Case cases[] = {
      {R"( [ 1 , {"a":1,"a":2} ,"\u0041", 123456789012345678901234567890 ] )",
       {"1", R"({"a":1,"a":2})", R"("\u0041")", "123456789012345678901234567890"},
       "[]"},
      {"[]", {}, "[]"},
      {R"({"n":1,"list":[ {"x" : [1,2]},"t" ],"z":{"list":[3]}})",
       {R"({"x" : [1,2]})", R"("t")"},
       R"({"list":[],"n":1,"z":{"list":[3]}})"},
      // Of a repeated name, the one written last, as a Value keeps it.
      {R"({"list":[1],"list":[2,3]})", {"2", "3"}, R"({"list":[]})"},
      {R"({"list":[1],"list":"no list"})", {}, R"({"list":"no list"})"},
      {R"({"other":[1]})", {}, R"({"other":[1]})"},
      {R"("text")", {}, R"("text")"},
  };
  for (const Case& c : cases) {
    const auto listed = parse_listed_document(c.text, "list");
    // Stops with the parser's error text when the document is refused.
    ASSERT_TRUE(listed) << c.text << ": " << listed.error().text();
    EXPECT_EQ(listed->entries, c.entries) << c.text;
    EXPECT_EQ(to_compact_text(listed->document), c.document) << c.text;
  }
}

// A listed document that fails must give the same error value, position included, as `parse_value`
// on the same text.
TEST(ParseListedDocument, AFaultInsideAnEntryFailsAsParseValueDoes) {
  for (std::string_view text :
       {R"({"list":[{"a":}]})", "[1,2,]", "[[1]", R"({"list":[1 2]})", "[\"\xff\"]", "[1] x"}) {
    const auto listed = parse_listed_document(text, "list");
    ASSERT_FALSE(listed) << text;
    EXPECT_EQ(listed.error(), parse_value(text).error()) << text;
  }
}

}  // namespace
}  // namespace qel::json
