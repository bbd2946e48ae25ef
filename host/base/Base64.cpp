/*
 * Converts bytes to and from standard padded Base64 through OpenSSL's EVP_EncodeBlock and
 * EVP_DecodeBlock, feeding each call whole groups, at most 3 MiB of bytes or 4 MiB of text.
 * Decoding first checks the text's shape itself (length, count of trailing '=', alphabet), then
 * lets OpenSSL decode and trims the zero bytes it produces for padding.
 */
#include "base/Base64.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace qel::host::base {

namespace {
bool isBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}
}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  // Sized for the padded result: 4 characters per started group of 3 bytes, so 4 bytes give 8
  // characters.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; frames are bounded far below that, but stay safe by
  // encoding in whole groups of 3 bytes.
  constexpr std::size_t kChunk = 3 * (1 << 20);
  std::size_t in = 0;
  std::size_t out = 0;
  while (in < bytes.size()) {
    const std::size_t n = std::min(kChunk, bytes.size() - in);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + out),
                                        bytes.data() + in, static_cast<int>(n));
    out += static_cast<std::size_t>(written);
    in += n;
  }
  text.resize(out);
  return text;
}

std::optional<Bytes> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::size_t padding = 0;
  // At most two trailing '=' are counted; a third, as in "Z===", stays in the body and fails the
  // alphabet check.
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
    ++padding;
  const std::string_view body = text.substr(0, text.size() - padding);
  if (!std::ranges::all_of(body, isBase64Letter))
    return std::nullopt;
  // Three bytes per group of four, padding included: "Zg==" gives 3 here, and 3 minus 2 padding
  // leaves 1 byte.
  Bytes bytes(text.size() / 4 * 3);
  constexpr std::size_t kChunk = 4 * (1 << 20);
  std::size_t in = 0;
  std::size_t out = 0;
  while (in < text.size()) {
    const std::size_t n = std::min(kChunk, text.size() - in);
    const int written = EVP_DecodeBlock(bytes.data() + out,
                                        reinterpret_cast<const unsigned char*>(text.data() + in),
                                        static_cast<int>(n));
    if (written < 0)
      return std::nullopt;
    out += static_cast<std::size_t>(written);
    in += n;
  }
  // EVP_DecodeBlock counts the padding as zero bytes.
  bytes.resize(out - padding);
  return bytes;
}

}  // namespace qel::host::base
