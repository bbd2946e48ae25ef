// Start-code streams to length-prefixed NAL units and parameter sets.
#include "platform/linux/av/AnnexB.hpp"

#include <gtest/gtest.h>

namespace qel::host::platform {
namespace {

// A start code of three or four bytes becomes a four-byte big-endian length of the unit that
// follows. For example, the unit 0x67 0x42 after 0,0,1 becomes 0,0,0,2,0x67,0x42.
TEST(AnnexB, UnitsToLengthPrefixed) {
  struct Case {
    const char* what;
    base::Bytes stream;
    base::Bytes expected;
  } cases[] = {
      {"empty", {}, {}},
      {"no start code", {0x65, 0x88, 0x84}, {}},
      {"four-byte start code", {0, 0, 0, 1, 0x65, 0x88}, {0, 0, 0, 2, 0x65, 0x88}},
      {"three-byte start codes",
       {0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xce},
       {0, 0, 0, 2, 0x67, 0x42, 0, 0, 0, 2, 0x68, 0xce}},
      {"trailing zeros belong to no unit",
       {0, 0, 0, 1, 0x41, 0x9a, 0, 0, 0, 0, 0, 1, 0x41, 0x9b, 0, 0},
       {0, 0, 0, 2, 0x41, 0x9a, 0, 0, 0, 2, 0x41, 0x9b}},
      {"emulation prevention bytes stay",
       {0, 0, 1, 0x65, 0, 0, 3, 1, 0x7f},
       {0, 0, 0, 6, 0x65, 0, 0, 3, 1, 0x7f}},
      {"bytes before the first start code are dropped",
       {0x12, 0x34, 0, 0, 1, 0x09, 0xf0},
       {0, 0, 0, 2, 0x09, 0xf0}},
      {"an empty unit between start codes is skipped",
       {0, 0, 1, 0, 0, 1, 0x06, 0x05},
       {0, 0, 0, 2, 0x06, 0x05}},
      {"a stream ending in a start code", {0, 0, 1, 0x41, 0x01, 0, 0, 1}, {0, 0, 0, 2, 0x41, 0x01}},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels any failure in this iteration with the case's name.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(linux_av::lengthPrefixed(c.stream), c.expected);
  }
}

// The unit is the 0x65 byte plus 0x012345 filler bytes, so it is 0x012346 bytes long. That length
// is written as 00 01 23 46, and every one of the four bytes is non-zero except the first.
TEST(AnnexB, LongUnitsGetAllFourLengthBytes) {
  base::Bytes stream = {0, 0, 0, 1, 0x65};
  stream.resize(5 + 0x012345, 0x5a);
  base::Bytes out = linux_av::lengthPrefixed(stream);
  // The output is four length bytes, then the one header byte, then the filler.
  ASSERT_EQ(out.size(), 4u + 1 + 0x012345);
  EXPECT_EQ((base::Bytes{out.begin(), out.begin() + 5}),
            (base::Bytes{0x00, 0x01, 0x23, 0x46, 0x65}));
}

// Only the parameter sets are returned, in the order the stream holds them. The SEI and the slice
// are left out.
TEST(AnnexB, ParameterSetsInStreamOrderWithoutSei) {
  const base::Bytes h264 = {0, 0, 0, 1,    0x67, 0x64, 0x00, 0x1f,  // SPS
                            0, 0, 0, 1,    0x68, 0xee, 0x3c, 0x80,  // PPS
                            0, 0, 1, 0x06, 0x05, 0x11,              // SEI
                            0, 0, 1, 0x65, 0x88};                   // IDR slice
  EXPECT_EQ(linux_av::parameterSetsOf(h264, Codec::H264),
            (std::vector<base::Bytes>{{0x67, 0x64, 0x00, 0x1f}, {0x68, 0xee, 0x3c, 0x80}}));

  const base::Bytes hevc = {0, 0, 0, 1, 0x40, 0x01, 0x0c,   // VPS
                            0, 0, 0, 1, 0x42, 0x01, 0x01,   // SPS
                            0, 0, 0, 1, 0x44, 0x01, 0xc1,   // PPS
                            0, 0, 0, 1, 0x4e, 0x01, 0x05,   // prefix SEI
                            0, 0, 0, 1, 0x26, 0x01, 0xaf};  // IDR_W_RADL
  EXPECT_EQ(linux_av::parameterSetsOf(hevc, Codec::Hevc),
            (std::vector<base::Bytes>{{0x40, 0x01, 0x0c}, {0x42, 0x01, 0x01}, {0x44, 0x01, 0xc1}}));
  // The same HEVC bytes read under H.264's header rules yield no parameter sets, so the result
  // depends on the codec passed in.
  EXPECT_TRUE(linux_av::parameterSetsOf(hevc, Codec::H264).empty())
      << "the codec decides what a header means";
}

}  // namespace
}  // namespace qel::host::platform
