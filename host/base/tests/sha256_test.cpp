// SHA-256 fed piece by piece gives the digest of the whole, and starts afresh after each one.
#include "base/Sha256.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace qel::host::base {
namespace {

std::string hex(const Sha256::Digest& digest) {
  std::string text;
  for (const std::uint8_t byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256, KnownDigests) {
  const struct {
    std::string_view in;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  Sha256 sha;
  for (const auto& c : cases) {
    sha.update(bytes(c.in));
    EXPECT_EQ(hex(sha.finish()), c.digest) << c.in << " (each finish starts afresh)";
  }
}

TEST(Sha256, PiecesOfAnySizeMakeTheDigestOfTheWhole) {
  // A million 'a's, fed in pieces that straddle the 64-byte blocks unevenly.
  const std::string million(1'000'000, 'a');
  for (std::size_t piece : {1'000'000u, 1u, 63u, 64u, 65u, 4099u}) {
    Sha256 sha;
    for (std::size_t at = 0; at < million.size(); at += piece)
      sha.update(bytes(std::string_view(million).substr(at, piece)));
    sha.update({});
    EXPECT_EQ(hex(sha.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0")
        << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace qel::host::base
