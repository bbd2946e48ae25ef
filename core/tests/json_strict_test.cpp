#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "qel/json.hpp"

namespace qel::json {
namespace {

// Records a failure if the text is refused, but returns null instead so the calling test keeps
// running.
Value parse(std::string_view text) {
  auto parsed = parse_value(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::move(*parsed) : Value();
}

// Accepts any result with boolean test and `error()`, answering "no failure" on success. Reader
// failures must be of kind `Data` and carry no line.
template <class R>
std::string failure_text(const R& result) {
  if (result)
    return "no failure";
  EXPECT_EQ(result.error().kind, JsonError::Kind::Data);
  EXPECT_EQ(result.error().line, 0u);
  return result.error().text();
}

// Runs `reader` over the parsed `text` and answers its failure text, or "no failure".
template <auto Reader>
std::string read_failure(std::string_view text) {
  // Because `Reader` is a template argument, each instantiation such as
  // `read_failure<&Strict::read_u8>` is an ordinary function that fits a `Case::read` pointer.
  return failure_text(Reader(parse(text)));
}

TEST(Strict, Numbers_AcceptanceAndFailureTexts) {
  struct Case {
    std::string (*read)(std::string_view);
    std::string_view text;
    std::string_view expected;
  };
  // An integer outside the target range is an "invalid value", while a non-integer kind is an
  // "invalid type". Since "-0" parses as floating -0.0, it is a type failure for unsigned readers.
  // For the same reason 2^64 fails `read_u64` as a floating point, printed as
  // 1.8446744073709552e+19. `read_f64` accepts integers, and `read_f32` accepts 1e300.
  const Case cases[] = {
      {read_failure<&Strict::read_u8>, "255", "no failure"},
      {read_failure<&Strict::read_u8>, "256", "invalid value: integer `256`, expected u8"},
      {read_failure<&Strict::read_u8>, "-1", "invalid value: integer `-1`, expected u8"},
      {read_failure<&Strict::read_u8>, "1.0", "invalid type: floating point `1.0`, expected u8"},
      {read_failure<&Strict::read_u8>, "-0", "invalid type: floating point `-0.0`, expected u8"},
      {read_failure<&Strict::read_u8>, "\"1\"", "invalid type: string \"1\", expected u8"},
      {read_failure<&Strict::read_u16>, "65535", "no failure"},
      {read_failure<&Strict::read_u16>, "-1", "invalid value: integer `-1`, expected u16"},
      {read_failure<&Strict::read_u16>, "65536", "invalid value: integer `65536`, expected u16"},
      {read_failure<&Strict::read_u32>, "4294967295", "no failure"},
      {read_failure<&Strict::read_u32>, "4294967296",
       "invalid value: integer `4294967296`, expected u32"},
      {read_failure<&Strict::read_u32>, "-0", "invalid type: floating point `-0.0`, expected u32"},
      {read_failure<&Strict::read_u64>, "18446744073709551615", "no failure"},
      {read_failure<&Strict::read_u64>, "18446744073709551616",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {read_failure<&Strict::read_u64>, "-5", "invalid value: integer `-5`, expected u64"},
      {read_failure<&Strict::read_u64>, "null", "invalid type: null, expected u64"},
      {read_failure<&Strict::read_i64>, "-9223372036854775808", "no failure"},
      {read_failure<&Strict::read_i64>, "9223372036854775807", "no failure"},
      {read_failure<&Strict::read_i64>, "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {read_failure<&Strict::read_i64>, "[]", "invalid type: sequence, expected i64"},
      {read_failure<&Strict::read_f64>, "3", "no failure"},
      {read_failure<&Strict::read_f64>, "-3", "no failure"},
      {read_failure<&Strict::read_f64>, "true", "invalid type: boolean `true`, expected f64"},
      {read_failure<&Strict::read_f32>, "1e300", "no failure"},
      {read_failure<&Strict::read_f32>, "{}", "invalid type: map, expected f32"},
      {read_failure<&Strict::read_string>, "5", "invalid type: integer `5`, expected a string"},
      {read_failure<&Strict::read_string>, "null", "invalid type: null, expected a string"},
      {read_failure<&Strict::read_string>, "\"\"", "no failure"},
      {read_failure<&Strict::read_bool>, "0", "invalid type: integer `0`, expected a boolean"},
      {read_failure<&Strict::read_bool>, "\"true\"",
       "invalid type: string \"true\", expected a boolean"},
      {read_failure<&Strict::read_bool>, "false", "no failure"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.read(c.text), c.expected) << c.text;

  // Integer inputs convert to their double value; the int64 minimum is a power of two and converts
  // exactly.
  EXPECT_EQ(*Strict::read_f64(parse("3")), 3.0);
  EXPECT_EQ(*Strict::read_f64(parse("-9223372036854775808")), -9223372036854775808.0);
  // Values beyond float range become signed infinity instead of failing.
  EXPECT_EQ(*Strict::read_f32(parse("1e300")), std::numeric_limits<float>::infinity());
  EXPECT_EQ(*Strict::read_f32(parse("-1e300")), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(*Strict::read_f32(parse("0.1")), 0.1f);
}

TEST(Strict, Describe_StringsEscapedAsDebugText) {
  struct Case {
    std::string_view json;
    std::string_view description;
  };
  const Case cases[] = {
      {R"("say \"hi\"")", R"(string "say \"hi\"")"},
      {R"("a\\b")", R"(string "a\\b")"},
      {R"("\t\r\n\u0000")", R"(string "\t\r\n\0")"},
      {R"("\u001b[0m")", R"(string "\u{1b}[0m")"},
      {R"("\u0007\u007f\u0085")", R"(string "\u{7}\u{7f}\u{85}")"},
      {R"("\u200b\u00ad")", R"(string "\u{200b}\u{ad}")"},                // format characters
      {R"("\u2028\u00a0\u3000")", R"(string "\u{2028}\u{a0}\u{3000}")"},  // separators
      {R"("\ue000\u0378")", R"(string "\u{e000}\u{378}")"},               // private use, unassigned
      {R"("\udbff\udfff")", R"(string "\u{10ffff}")"},
      {R"("e\u0301 \u20dd")", R"(string "e\u{301} \u{20dd}")"},  // combining marks
      {"\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 /\"",
       "string \"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 /\""},
      {"\"\"", "string \"\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(parse(c.json)), c.description) << c.json;
}

TEST(Strict, GenericFailureBuilders_Texts) {
  EXPECT_EQ(invalid_length(2, "an array of length 4").text(),
            "invalid length 2, expected an array of length 4");
  EXPECT_EQ(missing_field("appKey").text(), "missing field `appKey`");
  EXPECT_EQ(data_failure("hid 70000 out of range 0...65535").text(),
            "hid 70000 out of range 0...65535");
  // With no variant names the text says so; with one name it is given alone.
  EXPECT_EQ(unknown_variant("x", {}).text(), "unknown variant `x`, there are no variants");
  constexpr std::array<std::string_view, 1> kOne{"only"};
  EXPECT_EQ(unknown_variant("x", kOne).text(), "unknown variant `x`, expected `only`");
  struct Case {
    std::string_view json;
    std::string_view text;
  };
  // `not_an_object` reports every number kind as "a number", where the scalar readers name the
  // kind and value.
  const Case not_objects[] = {
      {"5", "invalid type: a number, expected an object"},
      {"-5", "invalid type: a number, expected an object"},
      {"2.5", "invalid type: a number, expected an object"},
      {"[]", "invalid type: sequence, expected an object"},
      {"null", "invalid type: null, expected an object"},
      {"true", "invalid type: boolean `true`, expected an object"},
      {"\"x\"", "invalid type: string \"x\", expected an object"},
  };
  for (const Case& c : not_objects)
    EXPECT_EQ(not_an_object(parse(c.json)).text(), c.text);
}

// Enumerations of several sizes, as the record modules declare them.
enum class Button { Left, Right, Middle };
// The names are listed in enumerator order; the tests expect "middle" to read as `Button::Middle`
// and "unknown" as `Preference::Unknown`.
constexpr std::array<std::string_view, 3> kButtonNames{"left", "right", "middle"};
enum class Action { Undo, Redo };
constexpr std::array<std::string_view, 2> kActionNames{"undo", "redo"};
enum class Preference { Ignore, SwitchEraser, Unknown };
constexpr std::array<std::string_view, 3> kPreferenceNames{"ignore", "switchEraser", "unknown"};

// Wraps `read_enum` in a `Value&&` function so it can be passed to `read_failure`.
Result<Button> read_button(Value&& v) {
  return read_enum<Button>(std::move(v), kButtonNames);
}
Result<Action> read_action(Value&& v) {
  return read_enum<Action>(std::move(v), kActionNames);
}
Result<Preference> read_preference(Value&& v) {
  return read_enum<Preference>(std::move(v), kPreferenceNames);
}

TEST(Strict, Enumerations_FormsAndFailureTexts) {
  EXPECT_EQ(*read_button(parse(R"("middle")")), Button::Middle);
  // An enumerator may also be written as a single-member object whose value is null.
  EXPECT_EQ(*read_button(parse(R"({"left":null})")), Button::Left);
  EXPECT_EQ(*read_preference(parse(R"("unknown")")), Preference::Unknown);

  struct Case {
    std::string (*read)(std::string_view);
    std::string_view json;
    std::string_view text;
  };
  // Names match exactly: case and surrounding spaces count. With two names the text lists them as
  // "`a` or `b`", and with three as "one of". A payload other than null is shown in compact,
  // name-sorted text. An object without exactly one member, or a value that is neither a string
  // nor an object, has its own text.
  const Case cases[] = {
      {read_failure<&read_button>, R"("Left")",
       "unknown variant `Left`, expected one of `left`, `right`, `middle`"},
      {read_failure<&read_button>, R"(" left")",
       "unknown variant ` left`, expected one of `left`, `right`, `middle`"},
      {read_failure<&read_button>, R"("")",
       "unknown variant ``, expected one of `left`, `right`, `middle`"},
      {read_failure<&read_action>, R"("Undo")",
       "unknown variant `Undo`, expected `undo` or `redo`"},
      {read_failure<&read_preference>, R"("Unknown")",
       "unknown variant `Unknown`, expected one of `ignore`, `switchEraser`, `unknown`"},
      // The name is judged before the payload.
      {read_failure<&read_button>, R"({"hover":5})",
       "unknown variant `hover`, expected one of `left`, `right`, `middle`"},
      {read_failure<&read_button>, R"({"left":1})", "invalid type: 1, expected a unit variant"},
      {read_failure<&read_button>, R"({"left":{}})", "invalid type: {}, expected a unit variant"},
      {read_failure<&read_button>, R"({"left":"x"})",
       "invalid type: \"x\", expected a unit variant"},
      {read_failure<&read_button>, R"({"left":{"b":[1.0],"a":true}})",
       "invalid type: {\"a\":true,\"b\":[1.0]}, expected a unit variant"},
      {read_failure<&read_button>, "{}", "invalid value: map, expected map with a single key"},
      {read_failure<&read_button>, R"({"left":null,"right":null})",
       "invalid value: map, expected map with a single key"},
      {read_failure<&read_button>, "null", "invalid type: null, expected string or map"},
      {read_failure<&read_button>, "0", "invalid type: integer `0`, expected string or map"},
      {read_failure<&read_button>, "1.5",
       "invalid type: floating point `1.5`, expected string or map"},
      {read_failure<&read_button>, "[\"left\"]", "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.read(c.json), c.text) << c.json;
}

// A record of the kind the wire messages declare: unknown members ignored.
struct Message {
  std::string kind;
  // Declared `Defaulted`, so it stays 0 when the member is absent.
  std::uint8_t modifiers = 0;
  std::optional<std::string> phase;
  std::optional<double> scale;
  // Declared `Required`, so an absent "repeat" is reported as a missing field.
  bool repeat = false;
};

// Each `Field` binds a member name to a reader and to a member of `m`, and `read_record` fills `m`
// through those bindings before it is returned. "kind" gives no presence, and the tests expect it
// to be missing-field checked like "repeat". `Optional` members left absent stay empty.
Result<Message> read_message(Value&& v) {
  Message m;
  const Field fields[] = {
      field<&Strict::read_string>("kind", m.kind),
      field<&Strict::read_u8>("modifiers", m.modifiers, Presence::Defaulted),
      field<&Strict::read_optional<&Strict::read_string>>("phase", m.phase, Presence::Optional),
      field<&Strict::read_optional<&Strict::read_f64>>("scale", m.scale, Presence::Optional),
      field<&Strict::read_bool>("repeat", m.repeat, Presence::Required),
  };
  // `Ignore` drops members no field names, such as "x" in the repeated-members test.
  auto read = Strict::read_record(std::move(v), "Message", UnknownMembers::Ignore, fields);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return m;
}

// A record of the kind profiles declare: unknown members kept.
struct Group {
  std::string id;
  std::vector<std::string> keys;
  // Filled by `read_record` with the compact text of the unknown members, or left empty when there
  // are none.
  std::optional<std::string> extra;
};

// The record name "ProfileGroup" appears in the failure text for a value that is not an object.
Result<Group> read_group(Value&& v) {
  Group g;
  const Field fields[] = {
      field<&Strict::read_string>("id", g.id),
      field<&read_string_list>("keys", g.keys, Presence::Defaulted),
  };
  // `Keep` plus the address of `g.extra` makes unknown members be collected instead of dropped.
  auto read =
      Strict::read_record(std::move(v), "ProfileGroup", UnknownMembers::Keep, fields, &g.extra);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return g;
}

TEST(Strict, Records_VisitInNameOrderThenMissingInDeclarationOrder) {
  struct Case {
    std::string (*read)(std::string_view);
    std::string_view json;
    std::string_view text;
  };
  // For `read_group` a value that is not an object reports "expected struct ProfileGroup" and
  // names an integer as such. For `read_message` it gets the `not_an_object` text instead. A
  // "keys" member holding null is passed to the list reader and fails; it is not treated as
  // absent.
  const Case cases[] = {
      // Of several bad members the one whose name sorts first is reported, whatever the order.
      {read_failure<&read_message>, R"({"phase":1,"modifiers":"x","kind":"a","repeat":true})",
       "invalid type: string \"x\", expected u8"},
      {read_failure<&read_message>, R"({"repeat":1,"scale":"s","kind":5})",
       "invalid type: integer `5`, expected a string"},
      // A bad member is reported before a missing one.
      {read_failure<&read_message>, R"({"scale":"s"})", "invalid type: string \"s\", expected f64"},
      {read_failure<&read_message>, R"({"modifiers":1})", "missing field `kind`"},
      {read_failure<&read_message>, R"({"kind":"a"})", "missing field `repeat`"},
      // A required member holding null goes to its reader.
      {read_failure<&read_message>, R"({"kind":null,"repeat":true})",
       "invalid type: null, expected a string"},
      // An optional member holding the wrong type is not none.
      {read_failure<&read_message>, R"({"kind":"a","repeat":true,"phase":5})",
       "invalid type: integer `5`, expected a string"},
      {read_failure<&read_message>, R"(["a",0,null,null,true])",
       "invalid type: sequence, expected an object"},
      {read_failure<&read_message>, "5", "invalid type: a number, expected an object"},
      {read_failure<&read_group>, R"(["g",[]])",
       "invalid type: sequence, expected struct ProfileGroup"},
      {read_failure<&read_group>, "5", "invalid type: integer `5`, expected struct ProfileGroup"},
      {read_failure<&read_group>, R"({"keys":["a",1]})",
       "invalid type: integer `1`, expected a string"},
      {read_failure<&read_group>, R"({"keys":{}})", "invalid type: map, expected a sequence"},
      {read_failure<&read_group>, R"({"keys":null,"id":"g"})",
       "invalid type: null, expected a sequence"},
      {read_failure<&read_group>, R"({"keys":[]})", "missing field `id`"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.read(c.json), c.text) << c.json;
}

TEST(Strict, Records_DefaultsOptionalsAndRepeatedMembers) {
  // The last "kind" wins, since the parser keeps the later duplicate. "phase": null reads as none,
  // absent "scale" stays none, "x" is ignored, and "modifiers" keeps its default of 0.
  auto m = read_message(parse(R"({"kind":"a","kind":"b","repeat":true,"phase":null,"x":1})"));
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->kind, "b");
  EXPECT_EQ(m->modifiers, 0);
  EXPECT_FALSE(m->phase);
  EXPECT_FALSE(m->scale);

  m = read_message(parse(R"({"kind":"a","repeat":false,"scale":3,"modifiers":255})"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->scale, 3.0);
  EXPECT_EQ(m->modifiers, 255);
}

TEST(Strict, Extra_KeepsUnknownMembersAsReadInNameOrder) {
  // Unknown members are written in name-byte order ("A" < "extra" < "z"). Floating values keep
  // their fraction, so 2.0 stays "2.0".
  auto g = read_group(parse(R"({"z":[1,2.0,null],"id":"g","A":{"b":"c"},"extra":-5})"));
  ASSERT_TRUE(g) << g.error().text();
  EXPECT_EQ(g->extra, R"({"A":{"b":"c"},"extra":-5,"z":[1,2.0,null]})");

  g = read_group(parse(R"({"id":"g","keys":["a"]})"));
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->extra);
  EXPECT_EQ(g->keys, std::vector<std::string>{"a"});

  g = read_group(parse(R"({"id":"g","f":1e16,"e":"\u0001\"","d":{}})"));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->extra, R"({"d":{},"e":"\u0001\"","f":1e+16})");
}

TEST(Strict, SharedReaders_ListsFourNumbersAndFreeForm) {
  // Integers in a number list read as doubles; the first element that is not a number is the one
  // reported.
  auto numbers = read_number_list(parse("[1, -2, 3.5]"));
  ASSERT_TRUE(numbers);
  EXPECT_EQ(*numbers, (std::vector<double>{1.0, -2.0, 3.5}));
  EXPECT_EQ(read_failure<&read_number_list>("[1, null]"), "invalid type: null, expected f64");
  EXPECT_EQ(read_failure<&read_number_list>("[1, 2, \"x\", true]"),
            "invalid type: string \"x\", expected f64");
  EXPECT_EQ(read_failure<&read_string_list>("{}"), "invalid type: map, expected a sequence");
  EXPECT_EQ(read_failure<&read_string_list>("null"), "invalid type: null, expected a sequence");
  EXPECT_TRUE(read_string_list(parse("[]"))->empty());

  // Only the first four elements are read, so a fifth element of any type is ignored.
  auto four = read_four_numbers(parse("[0.5,1,0,1]"));
  ASSERT_TRUE(four);
  EXPECT_EQ(*four, (std::array<double, 4>{0.5, 1.0, 0.0, 1.0}));
  EXPECT_EQ(*read_four_numbers(parse("[1,2,3,4,\"x\"]")), (std::array<double, 4>{1, 2, 3, 4}));
  struct Case {
    std::string_view json;
    std::string_view text;
  };
  // An element type failure is reported before a short length ("[1,true]"). A value that is not an
  // array names the expected "array of length 4".
  const Case four_failures[] = {
      {"[1,2,3]", "invalid length 3, expected an array of length 4"},
      {"[]", "invalid length 0, expected an array of length 4"},
      {"[1,true,3,4]", "invalid type: boolean `true`, expected f64"},
      {"[1,true]", "invalid type: boolean `true`, expected f64"},
      {"{}", "invalid type: map, expected an array of length 4"},
      {"5", "invalid type: integer `5`, expected an array of length 4"},
  };
  for (const Case& c : four_failures) {
    EXPECT_EQ(read_failure<&read_four_numbers>(c.json), c.text) << c.json;
  }

  // `read_any_value` keeps the value as parsed; its compact text sorts members and keeps "2.0".
  auto any = read_any_value(parse(R"({"b":[1,2.0],"a":null})"));
  ASSERT_TRUE(any);
  EXPECT_EQ(to_compact_text(*any), R"({"a":null,"b":[1,2.0]})");
  auto anys = read_any_value_list(parse(R"([3, {"x":-1}, "s"])"));
  ASSERT_TRUE(anys);
  EXPECT_EQ(anys->size(), 3u);
  EXPECT_EQ((*anys)[0], Value::unsigned_integer(3));
}

TEST(Strict, Optional_NullIsNoneOtherValuesGoToTheInnerReader) {
  // Null gives an empty optional; any other value must satisfy the inner reader.
  auto none = Strict::read_optional<&Strict::read_i64>(parse("null"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(**Strict::read_optional<&Strict::read_i64>(parse("-4")), -4);
  EXPECT_EQ(failure_text(Strict::read_optional<&Strict::read_bool>(parse("1"))),
            "invalid type: integer `1`, expected a boolean");
}

// Succeeds only when the value is an array whose every element is a string; a nested array, a
// number or a bare string gives an empty result.
TEST(StringListFromValue, EveryElementMustBeAString) {
  EXPECT_EQ(string_list_from_value(parse(R"(["a","A"])")), (std::vector<std::string>{"a", "A"}));
  EXPECT_EQ(string_list_from_value(parse("[]")), std::vector<std::string>{});
  EXPECT_FALSE(string_list_from_value(parse(R"(["b",7])")));
  EXPECT_FALSE(string_list_from_value(parse(R"(["b",["c"]])")));
  EXPECT_FALSE(string_list_from_value(parse(R"("b")")));
}

// `decode_strict` parses and then reads. A parse failure keeps kind `Syntax` with its position,
// while a reader failure is of kind `Data`.
TEST(DecodeStrict, ParserFailuresKeepPositionReaderFailuresDoNot) {
  auto empty = decode_strict<&read_message>("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, JsonError::Kind::Syntax);
  EXPECT_EQ(empty.error().text(), "EOF while parsing a value at line 1 column 0");

  auto array = decode_strict<&read_message>("[]");
  ASSERT_FALSE(array);
  EXPECT_EQ(array.error().kind, JsonError::Kind::Data);
  EXPECT_EQ(array.error().text(), "invalid type: sequence, expected an object");

  auto ok = decode_strict<&read_group>(R"({"id":"x"})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, "x");
}

}  // namespace
}  // namespace qel::json
