// The datagram forms of the video port: how frames are cut, the header's bytes, and which
// datagrams read as fragments or hellos.
#include "protocol/VideoDatagrams.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <numeric>

namespace qel::host::protocol {
namespace {

// Each byte depends on its index, so a fragment that is lost, repeated or joined out of order
// makes the joined bytes differ from the frame.
base::Bytes pattern(std::size_t size) {
  base::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// The fragment count is the frame size divided by 1100, rounded up, but never below one. An empty
// frame still makes one empty fragment, 1101 bytes make two with a 1-byte tail, and 8801 bytes
// make nine.
TEST(VideoDatagramsTest, FramesAreCutAt1100BytesAndReassembleExactly) {
  struct Case {
    std::size_t frameBytes;
    std::size_t fragments;
    std::size_t lastPayload;
  };
  for (const Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{1100, 1, 1100}, Case{1101, 2, 1},
                       Case{8800, 8, 1100}, Case{8801, 9, 1}}) {
    SCOPED_TRACE(c.frameBytes);
    const auto frame = pattern(c.frameBytes);
    const auto datagrams = fragmentFrame(42, frame, 1.5, false);
    ASSERT_TRUE(datagrams);
    ASSERT_EQ(datagrams->size(), c.fragments);
    EXPECT_EQ(fragmentCount(c.frameBytes), c.fragments);
    base::Bytes joined;
    for (std::size_t i = 0; i < datagrams->size(); ++i) {
      const auto& datagram = (*datagrams)[i];
      // Every fragment but the last is full. The last carries what remains.
      const std::size_t payload = i + 1 == c.fragments ? c.lastPayload : kFragmentPayloadBytes;
      ASSERT_EQ(datagram.size(), kFragmentHeaderBytes + payload);
      const auto header = readFragmentHeader(datagram);
      ASSERT_TRUE(header);
      // Each fragment repeats the frame's id, flag and presentation time, plus its own index and
      // the total count.
      EXPECT_EQ(*header, (FragmentHeader{42, static_cast<std::uint16_t>(i),
                                         static_cast<std::uint16_t>(c.fragments), false, 1.5}));
      joined.insert(joined.end(), datagram.begin() + kFragmentHeaderBytes, datagram.end());
    }
    EXPECT_EQ(joined, frame);
  }
}

// 2300 bytes cut into three fragments, so the second is full and reaches kMaxDatagramBytes. Its
// first 19 bytes are the magic 0xBD, the kind byte, the id 0x04030201 as 01 02 03 04, index 1 as
// 01 00, count 3 as 03 00, the flag as 0x01, then the double's bits low byte first.
TEST(VideoDatagramsTest, HeaderFieldsAreLittleEndianAtTheirOffsets) {
  const base::Bytes frame(2300, 0xEE);
  const auto datagrams = fragmentFrame(0x04030201, frame, 2.25, true);
  ASSERT_TRUE(datagrams);
  const auto& second = (*datagrams)[1];
  const auto pts = std::bit_cast<std::uint64_t>(2.25);
  base::Bytes expected{0xBD, 0x01, 0x01, 0x02, 0x03, 0x04, 0x01, 0x00, 0x03, 0x00, 0x01};
  for (int shift = 0; shift < 64; shift += 8)
    expected.push_back(static_cast<std::uint8_t>(pts >> shift));
  EXPECT_EQ(base::Bytes(second.begin(), second.begin() + 19), expected);
  EXPECT_EQ(second.size(), kMaxDatagramBytes);
}

// One byte more than kMaxFragmentCount full payloads would need one fragment beyond what the
// 16-bit count holds.
TEST(VideoDatagramsTest, AFrameBeyond65535FragmentsIsRefused) {
  const base::Bytes frame(kMaxFragmentCount * kFragmentPayloadBytes + 1);
  EXPECT_FALSE(fragmentFrame(0, frame, 0, true));
}

// A header reads only from at least kFragmentHeaderBytes bytes, with magic 0xBD and a kind byte
// other than the hello kind.
TEST(VideoDatagramsTest, OnlyWholeFragmentHeadersRead) {
  auto fragment = (*fragmentFrame(7, base::Bytes{1, 2, 3}, 0, false))[0];
  EXPECT_TRUE(readFragmentHeader(fragment));
  EXPECT_TRUE(readFragmentHeader(std::span(fragment).first(kFragmentHeaderBytes)));
  EXPECT_FALSE(readFragmentHeader(std::span(fragment).first(kFragmentHeaderBytes - 1)));
  auto otherMagic = fragment;
  otherMagic[0] = 0xBC;
  EXPECT_FALSE(readFragmentHeader(otherMagic));
  auto hello = fragment;
  hello[1] = kVideoDatagramHello;
  EXPECT_FALSE(readFragmentHeader(hello));
}

// A hello is 0xBD, 0x00 and then the id bytes. Invalid or truncated UTF-8 still counts as a hello,
// but without an id. An empty id is "" rather than none. Datagrams shorter than two bytes, or with
// another kind or magic, are not hellos.
TEST(VideoDatagramsTest, HellosCarryTheDeviceIDWhenItIsUTF8) {
  struct Case {
    base::Bytes datagram;
    bool isHello;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {{0xBD, 0x00}, true, ""},
      {{0xBD, 0x00, 'T', '-', '1'}, true, "T-1"},
      {{0xBD, 0x00, 0xC3, 0xA9}, true, "\xC3\xA9"},
      {{0xBD, 0x00, 0xFF, 'a'}, true, std::nullopt},
      {{0xBD, 0x00, 0xC3}, true, std::nullopt},
      {{0xBD}, false, std::nullopt},
      {{0xBD, 0x01, 'a'}, false, std::nullopt},
      {{0xBC, 0x00, 'a'}, false, std::nullopt},
      {{}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.datagram));
    const auto hello = readHelloDatagram(c.datagram);
    ASSERT_EQ(hello.has_value(), c.isHello);
    if (hello) {
      EXPECT_EQ(hello->deviceID, c.id);
    }
  }
  EXPECT_EQ(helloDatagram("T-1"), (base::Bytes{0xBD, 0x00, 'T', '-', '1'}));
}

}  // namespace
}  // namespace qel::host::protocol
