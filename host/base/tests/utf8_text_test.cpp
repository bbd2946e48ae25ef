// Outside text made well-formed UTF-8: each ill-formed sequence becomes one U+FFFD per maximal
// subpart, and well-formed text passes unchanged.
#include "base/Utf8Text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qel::host::base {
namespace {

// The three bytes every expected output uses for one replacement; bad(n) repeats them n times, so
// bad(3) is nine bytes.
constexpr std::string_view kBad = "\xEF\xBF\xBD";

std::string bad(int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += kBad;
  return text;
}

// Each input must come back byte for byte, the empty string and the one with an embedded NUL
// included.
TEST(Utf8Text, WellFormedTextPassesUnchanged) {
  using namespace std::string_view_literals;
  // The sv literals keep their full length, so the NUL in the last one is part of the text rather
  // than its end.
  for (std::string_view text :
       {""sv, "plain ASCII\n\t"sv, "caf\xC3\xA9"sv, "\xE2\x82\xAC 5"sv, "\xF0\x9F\x96\x8A pen"sv,
        "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"sv, "nul\0inside"sv})
    EXPECT_EQ(wellFormedUtf8(text), text) << text;
}

TEST(Utf8Text, EachMaximalSubpartBecomesOneReplacement) {
  const struct {
    std::string_view in;
    std::string out;
    const char* why;
  } cases[] = {
      {"\x80", bad(1), "a continuation byte alone"},
      {"a\xFF"
       "b",
       "a" + bad(1) + "b", "a byte no UTF-8 uses"},
      {"\xC0\x80", bad(2), "an overlong NUL: C0 leads nothing"},
      {"\xE0\x80\x80", bad(3), "an overlong three-byte form"},
      {"\xED\xA0\x80", bad(3), "a surrogate"},
      {"\xF4\x90\x80\x80", bad(4), "above U+10FFFF"},
      {"\xF5\x80", bad(2), "a lead byte beyond F4"},
      {"\xE2\x82", bad(1), "cut short at the end: one for the whole start"},
      {"\xE2\x82"
       "A",
       bad(1) + "A", "cut short before ASCII, which is kept"},
      {"\xF0\x9F\x96"
       "\xC3\xA9",
       bad(1) + "\xC3\xA9", "cut short before a good sequence"},
      {"\xC3\xA9\x80\xC3\xA9", "\xC3\xA9" + bad(1) + "\xC3\xA9", "a stray byte between good ones"},
  };
  // Each case goes through both overloads, the character view and a byte span over the same
  // storage, and both must give the same output.
  for (const auto& c : cases) {
    EXPECT_EQ(wellFormedUtf8(c.in), c.out) << c.why;
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.in.data());
    EXPECT_EQ(wellFormedUtf8(std::span(data, c.in.size())), c.out) << c.why << " (bytes)";
  }
}

TEST(Utf8Text, Latin1BytesAreTheirCodePoints) {
  EXPECT_EQ(utf8FromLatin1("plain"), "plain");
  EXPECT_EQ(utf8FromLatin1("caf\xE9 \xA9\xFF"), "caf\xC3\xA9 \xC2\xA9\xC3\xBF");
  std::string every;
  for (int byte = 0; byte < 256; ++byte)
    every += static_cast<char>(byte);
  const std::string text = utf8FromLatin1(every);
  // The 128 ASCII bytes stay one byte each and the 128 from 0x80 up become two each, so the 256
  // inputs give 384 bytes.
  EXPECT_EQ(text.size(), 128u + 2 * 128u);
  EXPECT_EQ(wellFormedUtf8(text), text) << "always well-formed";
}

}  // namespace
}  // namespace qel::host::base
