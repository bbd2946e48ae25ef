// Base64 as the control records and the stored settings both write and read it.
#include "base/Base64.hpp"

#include <gtest/gtest.h>

namespace qel::host::base {
namespace {

TEST(Base64, EncodesEveryRemainderLength) {
  EXPECT_EQ(base64Encode(Bytes{}), "");
  // One and two leftover bytes pad with two and one '='.
  EXPECT_EQ(base64Encode(Bytes{'f'}), "Zg==");
  EXPECT_EQ(base64Encode(Bytes{'f', 'o'}), "Zm8=");
  EXPECT_EQ(base64Encode(Bytes{'f', 'o', 'o'}), "Zm9v");
  EXPECT_EQ(base64Decode("Zg=="), (Bytes{'f'}));
  EXPECT_EQ(base64Decode("Zm8="), (Bytes{'f', 'o'}));
  EXPECT_EQ(base64Decode(""), Bytes{});
  Bytes all(256);
  for (int i = 0; i < 256; ++i)
    all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  // All 256 byte values make 85 full groups plus one byte, so the round trip also ends in "==".
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64, OnlyCanonicalPaddedTextDecodes) {
  EXPECT_EQ(base64Decode("+/+/"), (Bytes{0xFB, 0xFF, 0xBF})) << "the standard alphabet";
  using namespace std::string_view_literals;
  // Each fails one rule: a length not a multiple of 4, a third '=', '=' before the end, the
  // URL-safe alphabet, whitespace or a NUL byte.
  for (auto bad : {"Zg"sv, "Zm8"sv, "Zg="sv, "Z==="sv, "Zg==Zg=="sv, "Z=g="sv, "-_-_"sv, "Zm9v\n"sv,
                   " Zm9v"sv, "Zm 9v"sv, "Zg\0="sv})
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace qel::host::base
