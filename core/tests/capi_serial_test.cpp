// The serialised form of compound values at the C interface, and how a broken one is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "marshal.hpp"

namespace {

enum class Color : std::uint8_t { Red, Green, Blue };

struct Tap {
  std::uint8_t fingers = 0;
  bool operator==(const Tap&) const = default;
};
struct Nothing {
  bool operator==(const Nothing&) const = default;
};

struct Sample {
  bool down = false;
  std::uint16_t hid = 0;
  std::string name;
  std::optional<std::int32_t> delta;
  std::vector<float> values;
  std::map<std::string, std::string> params;
  Color color = Color::Red;
  std::variant<Nothing, Tap> action;
  double at = 0;
  bool operator==(const Sample&) const = default;
};

}  // namespace

template <>
struct qel::capi::EnumInfo<Color> {
  static constexpr std::size_t count = 3;
};
template <>
struct qel::capi::RecordFields<Tap> {
  static constexpr auto fields() { return std::make_tuple(&Tap::fingers); }
};
template <>
struct qel::capi::RecordFields<Nothing> {
  static constexpr auto fields() { return std::make_tuple(); }
};
template <>
struct qel::capi::RecordFields<Sample> {
  static constexpr auto fields() {
    return std::make_tuple(&Sample::down, &Sample::hid, &Sample::name, &Sample::delta,
                           &Sample::values, &Sample::params, &Sample::color, &Sample::action,
                           &Sample::at);
  }
};

namespace qel::capi {
namespace {

QelIn in(const std::vector<std::uint8_t>& bytes) {
  return QelIn{static_cast<std::int64_t>(bytes.size()), bytes.data()};
}

std::vector<std::uint8_t> take(QelBuf buf) {
  std::vector<std::uint8_t> bytes(buf.data, buf.data + buf.len);
  qel_buf_free(buf);
  return bytes;
}

const std::vector<std::uint8_t> kSample = {
    0x01,                    // down: true
    0x01, 0x17,              // hid: 0x0117
    0x00, 0x00, 0x00, 0x02,  // name: length 2
    'o',  'k',               //       UTF-8
    0x01,                    // delta: present
    0xFF, 0xFF, 0xFF, 0xFE,  //        -2
    0x00, 0x00, 0x00, 0x01,  // values: count 1
    0x3F, 0xC0, 0x00, 0x00,  //         1.5f
    0x00, 0x00, 0x00, 0x01,  // params: count 1
    0x00, 0x00, 0x00, 0x01,  //         key: length 1
    'k',                     //              UTF-8
    0x00, 0x00, 0x00, 0x00,  //         value: length 0
    0x00, 0x00, 0x00, 0x02,  // color: Blue
    0x00, 0x00, 0x00, 0x01,  // action: Tap
    0x03,                    //         fingers: 3
    0xBF, 0xF0, 0x00, 0x00,  // at: -1.0
    0x00, 0x00, 0x00, 0x00,  //
};

Sample sample() {
  return Sample{true, 0x0117, "ok", -2, {1.5f}, {{"k", ""}}, Color::Blue, Tap{3}, -1.0};
}

TEST(CApiSerial, Record_WritesFieldsInOrderAndReadsBack) {
  EXPECT_EQ(take(out_serial(sample())), kSample);
  auto read = in_serial<Sample>(in(kSample), "sample");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, sample());
}

TEST(CApiSerial, BrokenValue_InternalFailureTextNamesArgument) {
  // kSample with the bytes from `at` overwritten.
  auto with = [](std::size_t at, std::vector<std::uint8_t> replacement) {
    auto bytes = kSample;
    std::copy(replacement.begin(), replacement.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  const std::vector<std::uint8_t> cut(kSample.begin(), kSample.end() - 1);
  std::vector<std::uint8_t> longer(kSample.size() + 1, 0);
  std::copy(kSample.begin(), kSample.end(), longer.begin());

  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const Case cases[] = {
      {{}, "argument s: ends early at byte 0"},
      {cut, "argument s: ends early at byte 44"},
      {longer, "argument s: has 1 bytes left over at byte 52"},
      {with(0, {0x02}), "argument s: holds a boolean that is neither false nor true (2) at byte 1"},
      {with(3, {0xFF, 0xFF, 0xFF, 0xFF}), "argument s: has a negative length (-1) at byte 7"},
      {with(3, {0x7F, 0xFF, 0xFF, 0xFF}), "argument s: ends early at byte 7"},
      {with(7, {0xC3, 0x28}), "argument s: holds text that is not valid UTF-8 at byte 9"},
      {with(9, {0x02}),
       "argument s: holds an optional that is neither absent nor present (2) at byte 10"},
      // A count far beyond the bytes that follow is refused without reserving for it.
      {with(14, {0x7F, 0xFF, 0xFF, 0xFF}), "argument s: ends early at byte 50"},
      {with(35, {0x00, 0x00, 0x00, 0x03}),
       "argument s: holds an enumeration index that names no variant (3) at byte 39"},
      {with(39, {0x80, 0x00, 0x00, 0x00}),
       "argument s: holds an enumeration index that names no variant (-2147483648) at byte 43"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = in_serial<Sample>(in(c.bytes), "s");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.text);
  }
}

TEST(CApiSerial, Map_RepeatedKey_Refused) {
  const std::vector<std::uint8_t> bytes = {
      0x00, 0x00, 0x00, 0x02,                               // count 2
      0x00, 0x00, 0x00, 0x01, 'a', 0x00, 0x00, 0x00, 0x00,  // "a" -> ""
      0x00, 0x00, 0x00, 0x01, 'a', 0x00, 0x00, 0x00, 0x00,  // "a" -> "" again
  };
  auto read = in_serial<std::map<std::string, std::string>>(in(bytes), "params");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "argument params: holds a map key twice at byte 22");
}

TEST(CApiSerial, Scalars_BoolAndEnumRangeChecked) {
  EXPECT_EQ(in_bool(1, "shift").value(), true);
  EXPECT_EQ(in_bool(0, "shift").value(), false);
  EXPECT_EQ(in_bool(2, "shift").error(), "argument shift: 2 is neither false (0) nor true (1)");
  EXPECT_EQ(in_bool(-1, "shift").error(), "argument shift: -1 is neither false (0) nor true (1)");
  EXPECT_EQ(in_enum<Color>(2, "value").value(), Color::Blue);
  EXPECT_EQ(in_enum<Color>(3, "value").error(), "argument value: 3 names no variant");
  EXPECT_EQ(in_enum<Color>(-1, "value").error(), "argument value: -1 names no variant");
}

TEST(CApiSerial, Error_VariantThenField) {
  SerialWriter handle;
  write_error(handle, StreamInputError::unknown_handle(0x0102030405060708));
  EXPECT_EQ(handle.bytes(), (std::vector<std::uint8_t>{
                                0x00, 0x00, 0x00, 0x05,                          // UnknownHandle
                                0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // handle
                            }));
  SerialWriter text;
  write_error(text, StreamInputError::invalid_binary("x"));
  EXPECT_EQ(text.bytes(), (std::vector<std::uint8_t>{
                              0x00, 0x00, 0x00, 0x02,  // InvalidBinary
                              0x00, 0x00, 0x00, 0x01,  // detail: length 1
                              'x',                     //         UTF-8
                          }));
}

TEST(CApiSerial, GeneratedRecords_FieldsInDeclarationOrder) {
  EXPECT_TRUE(fields_in_declaration_order<Sample>());
  EXPECT_EQ(misordered_records(), std::vector<std::string>{});
}

TEST(CApiSerial, Floats_BitsKept) {
  // A NaN with a payload and negative zero: their exact bits cross both ways.
  const double nan = std::bit_cast<double>(std::uint64_t{0x7FF8'0000'0000'1234});
  const std::vector<std::uint8_t> expected = {
      0x00, 0x00, 0x00, 0x02,                          // count
      0x7F, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34,  // NaN
      0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // -0.0
  };
  EXPECT_EQ(take(out_serial(std::vector<double>{nan, -0.0})), expected);
  auto read = in_serial<std::vector<double>>(in(expected), "values");
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>((*read)[0]), 0x7FF8'0000'0000'1234u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>((*read)[1]), 0x8000'0000'0000'0000u);
}

}  // namespace
}  // namespace qel::capi
