// One description per record: a member added to a record and to its description reaches the
// record's reader, its compact text, its value form and its C serialisation; a description that
// leaves a member out, or names members out of order, is refused at compile time.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "marshal.hpp"
#include "qel/json_record.hpp"

namespace {

// `priority` is the member added last, in the record and in its description and nowhere else.
struct TestRecord {
  std::string name;
  std::optional<std::uint32_t> count;
  std::optional<std::string> extra;
  std::uint8_t priority = 0;

  bool operator==(const TestRecord&) const = default;
};

constexpr auto record_description(std::type_identity<TestRecord>) {
  using qel::json::Presence;
  return qel::json::describe<TestRecord>(
      "TestRecord", qel::json::member<&TestRecord::name>("name"),
      qel::json::member<&TestRecord::count>("count", Presence::Optional),
      qel::json::kept_members<&TestRecord::extra>(),
      qel::json::member<&TestRecord::priority>("priority", Presence::Defaulted));
}

// The same record with the added member forgotten in the description.
struct Forgotten {
  std::string name;
  std::uint8_t priority = 0;
};

constexpr auto record_description(std::type_identity<Forgotten>) {
  return qel::json::describe<Forgotten>("Forgotten", qel::json::member<&Forgotten::name>("name"));
}

// And with the added member described before the one it follows.
struct Swapped {
  std::string name;
  std::uint8_t priority = 0;
};

constexpr auto record_description(std::type_identity<Swapped>) {
  return qel::json::describe<Swapped>("Swapped", qel::json::member<&Swapped::priority>("priority"),
                                      qel::json::member<&Swapped::name>("name"));
}

}  // namespace

namespace qel::json {
namespace {

static_assert(describes_every_member(record_description(std::type_identity<TestRecord>{})));
static_assert(!describes_every_member(record_description(std::type_identity<Forgotten>{})));
#if defined(__GNUC__) && !defined(__clang__)
static_assert(!describes_every_member(record_description(std::type_identity<Swapped>{})));
#endif
// The C interface serialises a described record as its description says.
static_assert(capi::serialises_every_member<TestRecord>());

const TestRecord kRecord{"a", std::nullopt, R"({"x":1})", 7};

TEST(RecordDescription, AddedMember_IsRead) {
  auto read = decode_strict<&read_described<TestRecord>>(R"({"x":1,"priority":7,"name":"a"})");
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(*read, kRecord);

  auto absent = decode_strict<&read_described<TestRecord>>(R"({"name":"a"})");
  ASSERT_TRUE(absent.has_value()) << absent.error().text();
  EXPECT_EQ(absent->priority, 0);

  auto wide = decode_strict<&read_described<TestRecord>>(R"({"name":"a","priority":256})");
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error(), data_failure("invalid value: integer `256`, expected u8"));
}

TEST(RecordDescription, AddedMember_IsWrittenAfterTheKeptMembers) {
  EXPECT_EQ(text_of_described(kRecord), R"({"name":"a","x":1,"priority":7})");
}

TEST(RecordDescription, AddedMember_IsInTheValueForm) {
  EXPECT_EQ(to_compact_text(value_of_described(kRecord)), R"({"name":"a","priority":7,"x":1})");
}

TEST(RecordDescription, AddedMember_CrossesTheCInterface) {
  capi::SerialWriter writer;
  capi::write_value(writer, kRecord);
  const std::vector<std::uint8_t> expected = {
      0x00, 0x00, 0x00, 0x01, 'a',                                      // name
      0x00,                                                             // count: absent
      0x01, 0x00, 0x00, 0x00, 0x07, '{', '"', 'x', '"', ':', '1', '}',  // extra
      0x07,                                                             // priority
  };
  EXPECT_EQ(writer.bytes(), expected);

  capi::SerialReader reader(expected);
  TestRecord back;
  ASSERT_TRUE(capi::read_value(reader, back)) << reader.failure();
  EXPECT_EQ(back, kRecord);
  EXPECT_EQ(reader.remaining(), 0u);
}

}  // namespace
}  // namespace qel::json
