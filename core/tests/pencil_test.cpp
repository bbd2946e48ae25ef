/*
 * Exercises the binary pencil packet, the enum names and the JSON form of PencilSample. A packet
 * is one count byte followed by that many fixed-size records. Each record holds three one-byte
 * enum codes, seven little-endian floats and a little-endian double timestamp, laid out as in
 * kTwoSamples. decode_pencil_packet checks the length, then each sample's codes, the penV2 rule
 * for cancel and finiteness, and encode_pencil_packet applies matching rules on the way out. The
 * JSON tests read through json::decode_strict and write through to_value.
 */
#include "qel/pencil.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qel::pencil {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two samples: a pen touching down with the left button, then an eraser cancel with the right.
const Bytes kTwoSamples = {
    0x02,                                            // count: 2 samples
    0x01,                                            // phase: down
    0x00,                                            // kind: pen
    0x00,                                            // button: left
    0x00, 0x00, 0x00, 0x3F,                          // x: 0.5f
    0x00, 0x00, 0x80, 0x3E,                          // y: 0.25f
    0x00, 0x00, 0x80, 0x3F,                          // force: 1.0f
    0x00, 0x00, 0xC0, 0x3F,                          // altitude: 1.5f
    0x00, 0x00, 0x80, 0xBF,                          // azimuth: -1.0f
    0x00, 0x00, 0x00, 0x00,                          // roll: 0.0f
    0x00, 0x00, 0x00, 0x3E,                          // hoverZ: 0.125f
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40,  // timestamp: 2.5
    0x05,                                            // phase: cancel
    0x01,                                            // kind: eraser
    0x01,                                            // button: right
    0x00, 0x00, 0x80, 0x3F,                          // x: 1.0f
    0x00, 0x00, 0x00, 0x00,                          // y: 0.0f
    0x00, 0x00, 0x00, 0x80,                          // force: -0.0f
    0x00, 0x00, 0x00, 0x40,                          // altitude: 2.0f
    0x00, 0x00, 0x20, 0x41,                          // azimuth: 10.0f
    0x00, 0x00, 0x80, 0x3E,                          // roll: 0.25f
    0x00, 0x00, 0x80, 0x3F,                          // hoverZ: 1.0f
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF,  // timestamp: -1.0
};

// These are the field values of kTwoSamples, in member order. The second force is -0.0f, so only a
// bit comparison catches a lost sign.
const std::vector<PencilSample> kTwoSampleValues = {
    {PencilPhase::Down, PointerKind::Pen, StrokeButton::Left, 0.5f, 0.25f, 1.0f, 1.5f, -1.0f, 0.0f,
     0.125f, 2.5},
    {PencilPhase::Cancel, PointerKind::Eraser, StrokeButton::Right, 1.0f, 0.0f, -0.0f, 2.0f, 10.0f,
     0.25f, 1.0f, -1.0},
};

// One valid sample body (39 bytes) after a count of 1, to be spoiled field by field.
Bytes one_sample() {
  // Copies the count byte and the first 39-byte record, then sets the count to 1 so the length
  // check passes. An offset into the result is 1 plus the field's position in the record.
  Bytes bytes(kTwoSamples.begin(), kTwoSamples.begin() + 1 + kPencilSampleBytes);
  bytes[0] = 0x01;
  return bytes;
}

// Bit patterns, so that -0.0 and 0.0 are told apart.
std::vector<std::uint64_t> bits_of(const PencilSample& s) {
  // Enums go in as their underlying values and floats as raw bits, so a NaN would equal itself
  // where float == would not. The timestamp is the only 64-bit pattern.
  return {static_cast<std::uint64_t>(s.phase),      static_cast<std::uint64_t>(s.kind),
          static_cast<std::uint64_t>(s.button),     std::bit_cast<std::uint32_t>(s.x),
          std::bit_cast<std::uint32_t>(s.y),        std::bit_cast<std::uint32_t>(s.force),
          std::bit_cast<std::uint32_t>(s.altitude), std::bit_cast<std::uint32_t>(s.azimuth),
          std::bit_cast<std::uint32_t>(s.roll),     std::bit_cast<std::uint32_t>(s.hover_z),
          std::bit_cast<std::uint64_t>(s.timestamp)};
}

// Decoding the literal bytes must give the literal values in order, and encoding those values must
// give back the same bytes, which pins the format in both directions.
TEST(PencilPacket, Decode_LiteralBytes_GivesSamplesInOrder) {
  // pen_v2 is true because the second sample is a cancel, which decoding refuses otherwise.
  auto samples = decode_pencil_packet(kTwoSamples, /*pen_v2=*/true);
  ASSERT_TRUE(samples.has_value()) << samples.error().text();
  ASSERT_EQ(samples->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(bits_of((*samples)[i]), bits_of(kTwoSampleValues[i]));

  auto encoded = encode_pencil_packet(kTwoSampleValues, /*pen_v2=*/true);
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(*encoded, kTwoSamples);
}

// A count of zero with no records is a valid empty packet, and encoding an empty list produces
// just that single zero byte.
TEST(PencilPacket, Decode_CountOnly_IsAnEmptyList) {
  auto samples = decode_pencil_packet(Bytes{0x00}, false);
  ASSERT_TRUE(samples.has_value());
  EXPECT_TRUE(samples->empty());
  EXPECT_EQ(encode_pencil_packet({}, false).value(), Bytes{0x00});
}

// Each case expects exactly one invalid_binary detail. The cases with two faults show which check
// runs first: length before contents, phase before kind, kind before button, and the cancel rule
// before finiteness.
TEST(PencilPacket, Decode_Faults_ReportedInCheckOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Overwrites single bytes of a one-sample packet; offset 1 is the phase, 2 the kind and 3 the
  // button.
  auto spoil = [](std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
    Bytes bytes = one_sample();
    for (auto [at, byte] : changes)
      bytes[at] = byte;
    return bytes;
  };
  // Writes the float's bits least significant byte first, matching the little-endian layout the
  // decoder reads.
  auto with_float = [](std::size_t at, float value) {
    Bytes bytes = one_sample();
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return bytes;
  };
  // Only the second record is spoiled, so the first decodes cleanly before the fault is met.
  Bytes second_bad = kTwoSamples;
  second_bad[1 + kPencilSampleBytes + 2] = 0x07;  // second sample's button
  // Forty bytes with a count of 2 leave 39 bytes after the count, where 2 × 39 = 78 are needed.
  Bytes forty(40, 0x00);
  forty[0] = 0x02;
  // 1 + 31 is the start of the timestamp, the last eight bytes of the record.
  Bytes infinite_time = one_sample();
  infinite_time[1 + 31 + 6] = 0xF0;  // timestamp bits 0x7FF0000000000000: +inf
  infinite_time[1 + 31 + 7] = 0x7F;

  struct Case {
    std::string_view name;
    Bytes bytes;
    bool pen_v2;
    std::string_view detail;
  };
  // The length check compares the bytes after the count with count × 39 and reports both numbers.
  // The "one byte short" case keeps the first 39 bytes of kTwoSamples, the count plus 38, while
  // its count of 2 still asks for 78.
  const Case cases[] = {
      {"empty body", {}, true, "empty pencil packet"},
      {"short by a sample", forty, true,
       "pencil packet of 2 samples has 39 bytes after the count, not 78"},
      {"bytes after no samples",
       {0x00, 0x00},
       true,
       "pencil packet of 0 samples has 1 bytes after the count, not 0"},
      {"one byte short", Bytes(kTwoSamples.begin(), kTwoSamples.begin() + kPencilSampleBytes), true,
       "pencil packet of 2 samples has 38 bytes after the count, not 78"},
      {"phase 6", spoil({{1, 6}}), true, "unknown phase 6"},
      {"phase and kind both bad", spoil({{1, 6}, {2, 3}}), true, "unknown phase 6"},
      {"kind 3", spoil({{2, 3}}), true, "unknown kind 3"},
      {"kind and button both bad", spoil({{2, 255}, {3, 3}}), true, "unknown kind 255"},
      {"button 3", spoil({{3, 3}}), true, "unknown button 3"},
      {"fault in the second sample", second_bad, true, "unknown button 7"},
      {"cancel without penV2", kTwoSamples, false,
       "phase cancel needs penV2; send up to older hosts"},
      {"cancel with a NaN, without penV2",
       [&] {
         // Offset 1 + 11 is the force. Setting the phase byte to 5, the cancel code in
         // kTwoSamples, makes the record fail the cancel rule before its NaN is looked at.
         Bytes b = with_float(1 + 11, nan);
         b[1] = 5;
         return b;
       }(),
       false, "phase cancel needs penV2; send up to older hosts"},
      {"force NaN", with_float(1 + 11, nan), true, "pencil sample has a non-finite value"},
      {"x infinite", with_float(1 + 3, std::numeric_limits<float>::infinity()), true,
       "pencil sample has a non-finite value"},
      {"hoverZ -infinite", with_float(1 + 27, -std::numeric_limits<float>::infinity()), true,
       "pencil sample has a non-finite value"},
      {"timestamp infinite", infinite_time, true, "pencil sample has a non-finite value"},
  };
  for (const Case& c : cases) {
    // Tags any failure with the case name, since all cases share one loop.
    SCOPED_TRACE(c.name);
    auto samples = decode_pencil_packet(c.bytes, c.pen_v2);
    ASSERT_FALSE(samples.has_value());
    EXPECT_EQ(samples.error(), StreamInputError::invalid_binary(std::string(c.detail)));
  }
}

// With pen_v2 set, the same cancel record decodes, so the refusal above comes from the flag alone.
TEST(PencilPacket, Decode_CancelWithPenV2_IsAccepted) {
  auto samples = decode_pencil_packet(kTwoSamples, true);
  ASSERT_TRUE(samples.has_value());
  EXPECT_EQ((*samples)[1].phase, PencilPhase::Cancel);
}

// A failed encode yields only the error. The cases cover the one-byte count limit, the cancel
// rule, and a non-finite value in a later sample after a good one.
TEST(PencilPacket, Encode_Faults_NothingButTheError) {
  const PencilSample good = kTwoSampleValues[0];
  PencilSample nan_roll = good;
  nan_roll.roll = std::numeric_limits<float>::quiet_NaN();
  PencilSample inf_time = good;
  inf_time.timestamp = -std::numeric_limits<double>::infinity();

  struct Case {
    std::string_view name;
    std::vector<PencilSample> samples;
    bool pen_v2;
    std::string_view detail;
  };
  const Case cases[] = {
      {"256 samples", std::vector<PencilSample>(256, good), true,
       "256 samples; a packet holds at most 255"},
      {"cancel without penV2", kTwoSampleValues, false,
       "phase cancel needs penV2; send up to older hosts"},
      {"roll NaN after a good sample",
       {good, nan_roll},
       true,
       "pencil sample has a non-finite value"},
      {"timestamp -infinite", {inf_time}, true, "pencil sample has a non-finite value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = encode_pencil_packet(c.samples, c.pen_v2);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), StreamInputError::invalid_binary(std::string(c.detail)));
  }
}

// 255 is the largest count the byte can hold. The packet is 1 + 255 × 39 = 9946 bytes, its first
// byte reads 255, and decoding gives back equal samples.
TEST(PencilPacket, Encode_255Samples_FillsTheLargestPacket) {
  std::vector<PencilSample> samples(255, kTwoSampleValues[0]);
  auto bytes = encode_pencil_packet(samples, false);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), 9946u);
  EXPECT_EQ(bytes->front(), 255);
  EXPECT_EQ(decode_pencil_packet(*bytes, false).value(), samples);
}

// Encodes and then decodes float and double extremes, denormals, signed zeros and values that are
// not exact in decimal. It compares raw bits, so any rounding or lost sign shows up.
TEST(PencilPacket, RoundTrip_ExtremeFloats_KeepEveryBit) {
  const float fmax = std::numeric_limits<float>::max();
  const float denorm = std::numeric_limits<float>::denorm_min();
  const double dmax = std::numeric_limits<double>::max();
  const std::vector<PencilSample> samples = {
      {PencilPhase::Hover, PointerKind::Finger, StrokeButton::Middle, -0.0f, denorm, -denorm, fmax,
       -fmax, 0.1f, 1e-30f, -0.0},
      {PencilPhase::HoverExit, PointerKind::Pen, StrokeButton::Left, 3.0f, -2.0f, 100.0f, 0.0f,
       0.0f, 0.0f, 0.0f, dmax},
      {PencilPhase::Up, PointerKind::Eraser, StrokeButton::Right, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
       0.0f, 0.0f, std::numeric_limits<double>::denorm_min()},
      {PencilPhase::Moved, PointerKind::Pen, StrokeButton::Left, 0.3f, 0.7f, 0.5f, 1.2f, 3.1f,
       -3.1f, 0.0f, 1234567.890625},
  };
  // pen_v2 is false because none of these samples is a cancel.
  auto bytes = encode_pencil_packet(samples, false);
  ASSERT_TRUE(bytes.has_value());
  auto decoded = decode_pencil_packet(*bytes, false);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(bits_of((*decoded)[i]), bits_of(samples[i])) << "sample " << i;
  }
}

// Each enum's values, cast from 0 upward, must name as and parse from the listed strings.
// enum_count must match the list length, so a new value cannot go unchecked.
TEST(PencilEnums, Names_EveryValue_RoundTrips) {
  {
    const std::vector<std::string_view> expected = {"hover", "down",      "moved",
                                                    "up",    "hoverExit", "cancel"};
    ASSERT_EQ(enum_count<PencilPhase>, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto value = static_cast<PencilPhase>(i);
      EXPECT_EQ(pencil_phase_name(value), expected[i]);
      EXPECT_EQ(pencil_phase_from_name(expected[i]), value);
    }
  }
  {
    const std::vector<std::string_view> expected = {"pen", "eraser", "finger"};
    ASSERT_EQ(enum_count<PointerKind>, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto value = static_cast<PointerKind>(i);
      EXPECT_EQ(pointer_kind_name(value), expected[i]);
      EXPECT_EQ(pointer_kind_from_name(expected[i]), value);
    }
  }
  {
    const std::vector<std::string_view> expected = {"left", "right", "middle"};
    ASSERT_EQ(enum_count<StrokeButton>, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto value = static_cast<StrokeButton>(i);
      EXPECT_EQ(stroke_button_name(value), expected[i]);
      EXPECT_EQ(stroke_button_from_name(expected[i]), value);
    }
  }
  // Parsing is exact: a different case, a trailing blank or an empty name gives nullopt, and a
  // value outside the enum names as an empty string.
  EXPECT_EQ(pencil_phase_name(PencilPhase::HoverExit), "hoverExit");
  EXPECT_EQ(pencil_phase_from_name("HoverExit"), std::nullopt);
  EXPECT_EQ(pointer_kind_from_name("pen "), std::nullopt);
  EXPECT_EQ(stroke_button_from_name(""), std::nullopt);
  EXPECT_EQ(pencil_phase_name(static_cast<PencilPhase>(9)), "");
}

// Reads JSON text through json::decode_strict with read_pencil_sample as the reader, returning the
// sample or the reader's error.
json::Result<PencilSample> read_text(std::string_view text) {
  return json::decode_strict<&read_pencil_sample>(text);
}

// A complete sample with an integer y, a force beyond float range and an unknown "extra" member.
constexpr std::string_view kFullSample =
    R"({"phase":"moved","kind":"eraser","button":"middle","x":0.1,"y":1,"force":1e39,)"
    R"("altitude":-2,"azimuth":0.5,"roll":0,"hoverZ":0.25,"timestamp":12.125,"extra":[1]})";

// JSON numbers are rounded to float: 0.1 becomes the nearest float, 1 is accepted as 1.0f and 1e39
// becomes infinity. The unknown member is ignored rather than refused.
TEST(PencilSampleJson, Read_FullObject_RoundsToFloat) {
  auto sample = read_text(kFullSample);
  ASSERT_TRUE(sample.has_value()) << sample.error().text();
  EXPECT_EQ(sample->phase, PencilPhase::Moved);
  EXPECT_EQ(sample->kind, PointerKind::Eraser);
  EXPECT_EQ(sample->button, StrokeButton::Middle);
  EXPECT_EQ(sample->x, 0.1f);
  EXPECT_EQ(sample->y, 1.0f);
  EXPECT_EQ(sample->force, std::numeric_limits<float>::infinity());
  EXPECT_EQ(sample->altitude, -2.0f);
  EXPECT_EQ(sample->timestamp, 12.125);

  // Reading keeps the infinity; it is encoding that refuses it.
  EXPECT_EQ(encode_pencil_packet(std::vector{*sample}, true).error().detail(),
            "pencil sample has a non-finite value");
}

// The reader's error order: a member that is present with a bad value is reported before any
// missing field. Missing fields are reported in declaration order, from phase to timestamp. Enum
// members accept a string or a map whose value must be a unit variant, and the top level must be
// an object.
TEST(PencilSampleJson, Read_Refusals_GiveTheReaderText) {
  struct Case {
    std::string_view text;
    std::string_view failure;
  };
  const Case cases[] = {
      {R"({})", "missing field `phase`"},
      {R"({"phase":"up"})", "missing field `kind`"},
      {R"({"phase":"up","kind":"pen"})", "missing field `button`"},
      {R"({"phase":"up","kind":"pen","button":"left"})", "missing field `x`"},
      {R"({"phase":"up","kind":"pen","button":"left","x":0,"y":0,"force":0,"altitude":0,)"
       R"("azimuth":0,"roll":0})",
       "missing field `hoverZ`"},
      {R"({"phase":"up","kind":"pen","button":"left","x":0,"y":0,"force":0,"altitude":0,)"
       R"("azimuth":0,"roll":0,"hoverZ":0})",
       "missing field `timestamp`"},
      {R"({"phase":"Up"})",
       "unknown variant `Up`, expected one of `hover`, `down`, `moved`, "
       "`up`, `hoverExit`, `cancel`"},
      {R"({"phase":"up","kind":null})", "invalid type: null, expected string or map"},
      {R"({"phase":"up","kind":"stylus"})",
       "unknown variant `stylus`, expected one of `pen`, `eraser`, `finger`"},
      {R"({"button":{"left":1}})", "invalid type: 1, expected a unit variant"},
      // "altitude" sorts before "phase": the first bad member by name is reported.
      {R"({"phase":"bogus","altitude":"high"})", R"(invalid type: string "high", expected f32)"},
      {R"({"timestamp":true})", "invalid type: boolean `true`, expected f64"},
      {R"([])", "invalid type: sequence, expected an object"},
      {R"(7)", "invalid type: a number, expected an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto sample = read_text(c.text);
    ASSERT_FALSE(sample.has_value());
    EXPECT_EQ(sample.error().text(), c.failure);
  }
}

// to_value writes keys sorted by name and widens each float to double, so 0.1f prints as
// 0.10000000149011612. Whole values print with ".0", and -0.0 keeps its sign.
TEST(PencilSampleJson, ToValue_FloatsStayFloatsSortedByName) {
  const std::vector<PencilSample> samples = {
      {PencilPhase::HoverExit, PointerKind::Finger, StrokeButton::Right, 0.1f, 1.0f, 0.0f, -0.0f,
       0.5f, 2.0f, 0.25f, 3.0},
  };
  EXPECT_EQ(json::to_compact_text(to_value(samples)),
            R"([{"altitude":-0.0,"azimuth":0.5,"button":"right","force":0.0,"hoverZ":0.25,)"
            R"("kind":"finger","phase":"hoverExit","roll":2.0,"timestamp":3.0,)"
            R"("x":0.10000000149011612,"y":1.0}])");

  // A NaN float or an infinite double has no JSON number, so to_value writes null for that member.
  // An empty span gives an empty array.
  PencilSample bad = samples[0];
  bad.x = std::numeric_limits<float>::quiet_NaN();
  bad.timestamp = std::numeric_limits<double>::infinity();
  const json::Value value = to_value(bad);
  EXPECT_TRUE(value.as_object().at("x").is_null());
  EXPECT_TRUE(value.as_object().at("timestamp").is_null());
  EXPECT_EQ(json::to_compact_text(to_value(std::span<const PencilSample>{})), "[]");
}

TEST(PencilSampleJson, ValueThenRead_GivesTheSameSamples) {
  auto text = json::to_compact_text(to_value(kTwoSampleValues));
  auto read = json::decode_strict<&read_pencil_samples>(text);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  ASSERT_EQ(read->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(bits_of((*read)[i]), bits_of(kTwoSampleValues[i]));

  auto not_list = json::decode_strict<&read_pencil_samples>("{}");
  EXPECT_EQ(not_list.error().text(), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace qel::pencil
