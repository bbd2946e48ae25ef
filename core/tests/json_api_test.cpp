#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "arguments.hpp"
#include "handle_table.hpp"
#include "hex.hpp"
#include "method.hpp"
#include "method_table.hpp"
#include "qel/json_api.hpp"

namespace qel::json_api {
namespace {

// Stand-ins for two object kinds, so that the handle table can be driven on its own.
struct FakeLatch {
  int value = 0;
};
struct FakeRouter {};
using FakeLatchKind = ObjectKind<FakeLatch, "fakeLatch">;
using FakeRouterKind = ObjectKind<FakeRouter, "fakeRouter">;

// The interface's own methods over a handle table that the test can reach.
struct Api {
  HandleTable handles;

  Expected<std::string> call(std::string_view method, std::string_view args) {
    return call_method(method_index(), handles, method, args);
  }
  template <class Kind>
  json::Value register_object(std::shared_ptr<typename Kind::type> object) {
    return to_answer(handles, NewObject<Kind>{std::move(object)});
  }
};

using Kind = StreamInputError::Kind;

std::string handle_of(const json::Value& answer) {
  return json::to_compact_text(answer);
}

void expect_error(const Expected<std::string>& answer, Kind kind, const std::string& detail) {
  ASSERT_FALSE(answer.has_value()) << *answer;
  EXPECT_EQ(answer.error().kind(), kind) << answer.error().text();
  EXPECT_EQ(answer.error().detail(), detail);
}

TEST(JsonApiCall, ArgsText_NotAnObject_JudgedBeforeTheMethod) {
  struct Case {
    std::string method;
    std::string args;
    Kind kind;
    std::string detail;
  };
  const Case cases[] = {
      {"handle.release", "", Kind::InvalidArguments, "missing argument handle"},
      {"handle.release", " \t\r\n", Kind::InvalidArguments, "missing argument handle"},
      {"handle.release", "[]", Kind::InvalidArguments, "arguments must be a JSON object"},
      {"handle.release", "null", Kind::InvalidArguments, "arguments must be a JSON object"},
      {"handle.release", "5", Kind::InvalidArguments, "arguments must be a JSON object"},
      {"handle.release", "\"x\"", Kind::InvalidArguments, "arguments must be a JSON object"},
      {"handle.release", "{", Kind::InvalidJson, "EOF while parsing an object at line 1 column 1"},
      // A byte-order mark is not white space: the parser sees it.
      {"handle.release", "\xEF\xBB\xBF{}", Kind::InvalidJson, "expected value at line 1 column 1"},
      {"no.such", "{", Kind::InvalidJson, "EOF while parsing an object at line 1 column 1"},
      {"no.such", "[1]", Kind::InvalidArguments, "arguments must be a JSON object"},
      {"no.such", "{}", Kind::UnknownMethod, "no.such"},
      {"Handle.release", "", Kind::UnknownMethod, "Handle.release"},
      {" handle.release", "", Kind::UnknownMethod, " handle.release"},
      {"", "", Kind::UnknownMethod, ""},
  };
  JsonApi api;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.args);
    expect_error(api.call(c.method, c.args), c.kind, c.detail);
  }
}

TEST(JsonApiCall, ArgsText_UnicodeWhiteSpaceAround_Trimmed) {
  JsonApi api;
  // U+3000, U+00A0, U+2029 and U+0085 around the object.
  auto answer =
      api.call("handle.release", "\xE3\x80\x80\xC2\xA0{\"handle\":7}\xE2\x80\xA9\xC2\x85");
  ASSERT_TRUE(answer.has_value()) << answer.error().text();
  EXPECT_EQ(*answer, "false");
}

TEST(JsonApiCall, HandleArgument_Unreadable_NamesArgumentAndReaderMessage) {
  struct Case {
    std::string args;
    std::string detail;
  };
  const Case cases[] = {
      {R"({"handle":1.5})", "argument handle: invalid type: floating point `1.5`, expected u64"},
      {R"({"handle":-1})", "argument handle: invalid value: integer `-1`, expected u64"},
      {R"({"handle":"1"})", "argument handle: invalid type: string \"1\", expected u64"},
      // A required argument given as null is read as a value.
      {R"({"handle":null})", "argument handle: invalid type: null, expected u64"},
      {R"({"other":1})", "missing argument handle"},
  };
  JsonApi api;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    expect_error(api.call("handle.release", c.args), Kind::InvalidArguments, c.detail);
  }
}

TEST(JsonApiHandles, Numbers_CountUpAndAreNeverReused) {
  Api api;
  EXPECT_EQ(handle_of(api.register_object<FakeLatchKind>(std::make_shared<FakeLatch>())),
            R"({"handle":1})");
  EXPECT_EQ(handle_of(api.register_object<FakeRouterKind>(std::make_shared<FakeRouter>())),
            R"({"handle":2})");
  EXPECT_EQ(api.handles.size(), 2u);

  EXPECT_EQ(api.call("handle.release", R"({"handle":1})").value(), "true");
  EXPECT_EQ(api.handles.size(), 1u);
  EXPECT_EQ(api.call("handle.release", R"({"handle":1})").value(), "false");
  EXPECT_EQ(api.call("handle.release", R"({"handle":0})").value(), "false");
  EXPECT_EQ(api.call("handle.release", R"({"handle":99})").value(), "false");

  EXPECT_EQ(handle_of(api.register_object<FakeLatchKind>(std::make_shared<FakeLatch>())),
            R"({"handle":3})");
}

TEST(JsonApiHandles, RepeatedMember_LastOneCounts) {
  Api api;
  api.register_object<FakeLatchKind>(std::make_shared<FakeLatch>());
  api.register_object<FakeLatchKind>(std::make_shared<FakeLatch>());
  EXPECT_EQ(api.call("handle.release", R"({"handle":1,"handle":2})").value(), "true");
  EXPECT_TRUE(api.handles.find<FakeLatchKind>(1).has_value());
  EXPECT_FALSE(api.handles.find<FakeLatchKind>(2).has_value());
}

TEST(JsonApiHandles, ObjectForHandle_OtherKindOrReleased_UnknownHandle) {
  HandleTable handles;
  handles.add<FakeLatchKind>(std::make_shared<FakeLatch>(FakeLatch{5}));

  Arguments as_router(json::parse_value(R"({"handle":1})")->as_object());
  auto router = Handle<FakeRouterKind>::read(as_router, handles);
  ASSERT_FALSE(router.has_value());
  EXPECT_EQ(router.error(), StreamInputError::unknown_handle(1));

  // The entry of the other kind stays usable.
  Arguments as_latch(json::parse_value(R"({"handle":1})")->as_object());
  auto latch = Handle<FakeLatchKind>::read(as_latch, handles);
  ASSERT_TRUE(latch.has_value());
  EXPECT_EQ((*latch)->value, 5);

  // A method that holds its object keeps it alive past the release of its handle.
  EXPECT_TRUE(handles.release(1));
  EXPECT_EQ((*latch)->value, 5);
  EXPECT_EQ(handles.find<FakeLatchKind>(1).error(), StreamInputError::unknown_handle(1));

  Arguments without(json::Object{});
  EXPECT_EQ(Handle<FakeLatchKind>::read(without, handles).error(),
            StreamInputError::invalid_arguments("missing argument handle"));
}

TEST(JsonApiHandles, Destroyed_DropsEveryEntry) {
  std::weak_ptr<FakeLatch> watched;
  {
    HandleTable handles;
    auto latch = std::make_shared<FakeLatch>();
    watched = latch;
    handles.add<FakeLatchKind>(std::move(latch));
    EXPECT_FALSE(watched.expired());
  }
  EXPECT_TRUE(watched.expired());
}

TEST(JsonApiHandles, RacingRegistrations_GetDistinctNumbers) {
  HandleTable handles;
  constexpr int kPerThread = 500;
  std::vector<std::vector<std::uint64_t>> seen(4);
  std::vector<std::thread> threads;
  for (auto& numbers : seen) {
    threads.emplace_back([&handles, &numbers] {
      for (int i = 0; i < kPerThread; ++i)
        numbers.push_back(handles.add<FakeLatchKind>(std::make_shared<FakeLatch>()));
    });
  }
  for (auto& thread : threads)
    thread.join();
  std::set<std::uint64_t> all;
  for (const auto& numbers : seen)
    all.insert(numbers.begin(), numbers.end());
  EXPECT_EQ(all.size(), 4u * kPerThread);
  EXPECT_EQ(*all.begin(), 1u);
  EXPECT_EQ(*all.rbegin(), 4u * kPerThread);
  EXPECT_EQ(handles.size(), 4u * kPerThread);
}

Arguments arguments(std::string_view text) {
  return Arguments(json::parse_value(text)->as_object());
}

TEST(JsonApiArguments, Optional_AbsentOrNull_TakesDefault) {
  auto args = arguments(R"({"a":null,"b":7,"c":"x"})");
  EXPECT_EQ(args.optional_or<json::Strict::read_u32>("a", 3u).value(), 3u);
  EXPECT_EQ(args.optional_or<json::Strict::read_u32>("b", 3u).value(), 7u);
  EXPECT_EQ(args.optional_or<json::Strict::read_u32>("z", 3u).value(), 3u);
  EXPECT_EQ(
      args.optional<json::Strict::read_u32>("c").error(),
      StreamInputError::invalid_arguments("argument c: invalid type: string \"x\", expected u32"));
  // Each argument is read once.
  EXPECT_EQ(args.required<json::Strict::read_u32>("b").error(),
            StreamInputError::invalid_arguments("missing argument b"));
}

TEST(JsonApiArguments, JsonText_StringVerbatimOtherValuesCompact) {
  auto args = arguments(R"({"s":"{\"a\":1,\"a\":2}","o":{"b":1,"a":[2.0,"\t"]},"n":null})");
  EXPECT_EQ(args.json_text("s").value(), R"({"a":1,"a":2})");
  EXPECT_EQ(args.json_text("o").value(), R"({"a":[2.0,"\t"],"b":1})");
  EXPECT_EQ(args.json_text("n").value(), "null");
  EXPECT_EQ(args.json_text("missing").error(),
            StreamInputError::invalid_arguments("missing argument missing"));
}

TEST(JsonApiHex, ToBytes_Cases) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> bytes;
    std::string failure;
  };
  const Case cases[] = {
      {"", {}, ""},
      {" \t\n", {}, ""},
      {" 00 0f\nAB ", {0x00, 0x0F, 0xAB}, ""},
      {"0F0f", {0x0F, 0x0F}, ""},
      {"\xE3\x80\x80"
       "01\xC2\xA0"
       "02",
       {0x01, 0x02},
       ""},  // U+3000 and U+00A0 are white space
      {"abc", {}, "hex has an odd length"},
      {"\xC3\xA9"
       "0",
       {},
       "hex has an odd length"},                          // three bytes
      {"\xC3\xA9\xC3\xA9", {}, "hex has an odd length"},  // four bytes, not ASCII
      {"\xFF"
       "0",
       {},
       "hex has an odd length"},  // not UTF-8 at all
      {"0g", {}, "hex has a non-hex digit"},
      {"+f", {}, "hex has a non-hex digit"},
      {"-1", {}, "hex has a non-hex digit"},
      {"0x", {}, "hex has a non-hex digit"},
      {"00zz", {}, "hex has a non-hex digit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto bytes = hex_to_bytes(c.text);
    if (c.failure.empty()) {
      ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
      EXPECT_EQ(*bytes, c.bytes);
    } else {
      ASSERT_FALSE(bytes.has_value());
      EXPECT_EQ(bytes.error(), StreamInputError::invalid_arguments(c.failure));
    }
  }
}

TEST(JsonApiHex, FromBytes_LowercasePairs) {
  const std::vector<std::uint8_t> bytes{0x00, 0x0F, 0xAB, 0xFF};
  EXPECT_EQ(bytes_to_hex(bytes), "000fabff");
  EXPECT_EQ(bytes_to_hex({}), "");
  EXPECT_EQ(hex_to_bytes(bytes_to_hex(bytes)).value(), bytes);
}

TEST(JsonApiMethodTable, EveryRow_FoundByItsNameOnly) {
  const MethodIndex& index = method_index();
  std::size_t rows = 0;
  for (const MethodFamily& family : method_families()) {
    for (const MethodRow& row : *family.rows) {
      const MethodRow* found = index.find(row.name);
      ASSERT_NE(found, nullptr) << row.name;
      EXPECT_EQ(found->name, row.name);
      EXPECT_EQ(found->run, row.run) << row.name;
      ++rows;
    }
  }
  EXPECT_EQ(rows, 95u);
  const std::string_view near_misses[] = {
      "keys",       "keys.",        ".names",      "keys..names", "keys.names.", "Keys.names",
      "keys.Names", "keyPacket",    "keyPacket.",  "versions",    "version.",    "version.x",
      "wire",       "wire.decode ", "constants.x", "zzz.decode",  "a",           ".",
  };
  for (std::string_view name : near_misses)
    EXPECT_EQ(index.find(name), nullptr) << name;
}

// A family with objects of its own, built the way a family file builds one: the kind declared
// beside its methods, the rows declarative, the handle read by the row's Handle argument.
struct Counter {
  std::uint64_t total = 0;
};
using CounterKind = ObjectKind<Counter, "counter">;

std::uint64_t counter_add(const std::shared_ptr<Counter>& counter, std::uint32_t amount) {
  return counter->total += amount;
}
std::uint64_t counter_total(const std::shared_ptr<Counter>& counter) {
  return counter->total;
}

constexpr MethodRow kCounterRows[] = {
    method<"counter.add", counter_add, Handle<CounterKind>, Required<"amount", U32>>(
        "Adds to a counter's total and answers the new total."),
    method<"counter.new", make_object<CounterKind>>("A new counter at 0."),
    method<"counter.total", counter_total, Handle<CounterKind>>("A counter's total."),
};
static_assert(rows_form_family("counter", kCounterRows));
constexpr std::span<const MethodRow> kCounterFamilyRows = kCounterRows;

TEST(JsonApiFamilies, ObjectKindDeclaredWithItsFamily_MadeUsedAndReleasedByHandle) {
  // The counter family beside the interface's own handle family, sorted by name.
  std::vector<MethodFamily> families{{"counter", &kCounterFamilyRows}};
  const auto own = method_families();
  families.push_back(*std::ranges::find(own, std::string_view("handle"), &MethodFamily::name));
  ASSERT_TRUE(families_sorted(families));

  const MethodIndex index(families);
  HandleTable handles;
  handles.add<FakeLatchKind>(std::make_shared<FakeLatch>());
  struct Case {
    std::string method;
    std::string args;
    std::string answer;  // the answer text, or the error's one-line text
  };
  const Case cases[] = {
      {"counter.new", "", R"({"handle":2})"},
      {"counter.add", R"({"handle":2,"amount":5})", "5"},
      {"counter.add", R"({"amount":7,"handle":2})", "12"},
      {"counter.total", R"({"handle":2})", "12"},
      {"counter.total", R"({"handle":1})", "unknown handle: 1"},
      {"counter.add", R"({"handle":3,"amount":1})", "unknown handle: 3"},
      // The handle is read and found before the amount is looked at.
      {"counter.add", R"({"handle":1})", "unknown handle: 1"},
      {"counter.add", R"({"handle":2})", "invalid arguments: missing argument amount"},
      {"counter.add", R"({"handle":"2","amount":1})",
       "invalid arguments: argument handle: invalid type: string \"2\", expected u64"},
      {"handle.release", R"({"handle":2})", "true"},
      {"counter.total", R"({"handle":2})", "unknown handle: 2"},
      {"counter.new", "", R"({"handle":3})"},
      {"latchState.new", "", "unknown method: latchState.new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.args);
    auto answer = call_method(index, handles, c.method, c.args);
    EXPECT_EQ(answer ? *answer : answer.error().text(), c.answer);
  }
  EXPECT_EQ(handles.size(), 2u);
}

TEST(JsonApiFamilies, RowArguments_DescribedForTheReference) {
  const auto described = [](const MethodRow& row) {
    std::string text;
    for (const ArgumentDoc& argument : row.arguments) {
      text += std::string(argument.name) + " (" + std::string(argument.type) + ", " +
              std::string(argument.presence) + ") ";
    }
    return text;
  };
  EXPECT_EQ(described(kCounterRows[0]),
            "handle (handle of a counter, required) amount (integer 0 to 4294967295, required) ");
  EXPECT_EQ(described(kCounterRows[1]), "");
  const MethodIndex& index = method_index();
  EXPECT_EQ(described(*index.find("pencil.decode")),
            "hex (hex string: two digits per byte, either case, white space ignored, required) "
            "penV2 (boolean, optional, default false) ");
  EXPECT_EQ(described(*index.find("keys.hardwareKeyForHost")),
            "hid (integer 0 to 65535, required) modifiers (integer 0 to 255, optional, default 0) "
            "host (`\"mac\"` or `\"windows\"`, required) ");
  // The handle table itself is no argument of the call.
  EXPECT_EQ(described(*index.find("handle.release")),
            "handle (integer 0 to 18446744073709551615, required) ");
}

}  // namespace
}  // namespace qel::json_api
