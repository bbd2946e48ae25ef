/*
 * Tests the byte layouts of three link payloads. A video frame packet is an 8-byte little-endian
 * double timestamp, then one keyframe byte, then the frame, and it decodes back to an equal
 * packet. A NACK is a 4-byte little-endian number, a count byte and up to that many 2-byte
 * little-endian indexes. An LTR ack is a 4-byte little-endian value.
 */
#include "protocol/LinkPayloads.hpp"

#include <gtest/gtest.h>

namespace qel::host::protocol {
namespace {

TEST(VideoFramePacket, KeyframeAtOnePointFiveWithThreeBytes) {
  const Bytes frame = {0xAA, 0xBB, 0xCC};
  // 1.5 as an IEEE double is 0x3FF8000000000000; written low byte first, that gives six zero bytes
  // and then F8 3F.
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // pts 1.5, little-endian double
      0x01,                                            // keyframe
      0xAA, 0xBB, 0xCC,                                // the frame
  };
  EXPECT_EQ(VideoFramePacket::encode(1.5, true, frame), expected);
  const auto back = VideoFramePacket::decode(expected);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (VideoFramePacket{1.5, true, frame}));
}

// Nine bytes are the smallest packet. Cutting the keyframe byte leaves eight, and those decode to
// nothing.
TEST(VideoFramePacket, EmptyFrameIsTheHeaderAloneAndShorterPayloadsDoNotDecode) {
  const Bytes header = VideoFramePacket::encode(0.25, false, {});
  EXPECT_EQ(header.size(), 9u);
  EXPECT_EQ(header[8], 0x00);
  EXPECT_EQ(VideoFramePacket::decode(header), (VideoFramePacket{0.25, false, {}}));
  EXPECT_FALSE(VideoFramePacket::decode(std::span(header).first(8)));
}

TEST(Nack, LengthRules) {
  struct Case {
    const char* name;
    Bytes payload;
    std::optional<NackRequest> expected;
  };
  // Fewer than five bytes give no request. The count byte only caps how many pairs are read:
  // absent pairs shorten the list, a lone trailing byte is dropped, and bytes after the counted
  // pairs are ignored. For example, 10 20 30 40 reads as 0x40302010, and 02 01 reads as 0x0102.
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"four bytes", {1, 0, 0, 0}, std::nullopt},
      {"count 0", {0x07, 0, 0, 0, 0}, NackRequest{7, {}}},
      {"count 5 and no indexes", {0x07, 0, 0, 0, 5}, NackRequest{7, {}}},
      {"count 3 with two indexes",
       {0x10, 0x20, 0x30, 0x40, 3, 0x01, 0x00, 0x02, 0x01},
       NackRequest{0x40302010, {1, 0x0102}}},
      {"an odd trailing byte", {1, 0, 0, 0, 2, 9, 0, 7}, NackRequest{1, {9}}},
      {"bytes after the counted indexes",
       {0xFF, 0xFF, 0xFF, 0xFF, 1, 0x34, 0x12, 0xEE, 0xEE},
       NackRequest{0xFFFFFFFF, {0x1234}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readNack(c.payload), c.expected) << c.name;
}

// 255 is the largest count a byte holds. Index i is written as i, 0, so the last index is 254.
TEST(Nack, FullCountOf255) {
  Bytes payload = {5, 0, 0, 0, 255};
  for (int i = 0; i < 255; ++i) {
    payload.push_back(static_cast<std::uint8_t>(i));
    payload.push_back(0);
  }
  const auto request = readNack(payload);
  ASSERT_TRUE(request);
  ASSERT_EQ(request->indexes.size(), 255u);
  EXPECT_EQ(request->indexes.back(), 254);
}

TEST(LtrAck, LengthRules) {
  EXPECT_EQ(readLtrAck(Bytes{}), std::nullopt);
  EXPECT_EQ(readLtrAck(Bytes{1, 2, 3}), std::nullopt);
  EXPECT_EQ(readLtrAck(Bytes{0x78, 0x56, 0x34, 0x12}), 0x12345678u);
  // Only the first four bytes count; the trailing AB CD is ignored.
  EXPECT_EQ(readLtrAck(Bytes{0x01, 0x00, 0x00, 0x00, 0xAB, 0xCD}), 1u);
}

}  // namespace
}  // namespace qel::host::protocol
