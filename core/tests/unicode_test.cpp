#include "internal/unicode.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::unicode {
namespace {

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text)
    append_utf8(out, c);
  return out;
}

// The lookups are binary searches: they rely on the generated tables being sorted.
TEST(UnicodeTables, Rows_EachTable_SortedAndDisjoint) {
  auto check_ranges = [](const CodeRange* ranges, std::size_t count, const char* name) {
    ASSERT_GT(count, 0u) << name;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_LE(ranges[i].first, ranges[i].last) << name << " row " << i;
      if (i > 0) {
        EXPECT_LT(ranges[i - 1].last, ranges[i].first) << name << " row " << i;
      }
    }
  };
  check_ranges(tables::kNotPrintable, tables::kNotPrintableCount, "kNotPrintable");
  check_ranges(tables::kWhiteSpace, tables::kWhiteSpaceCount, "kWhiteSpace");

  auto check_mappings = [](const CaseMapping* rows, std::size_t count, const char* name) {
    ASSERT_GT(count, 0u) << name;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_NE(rows[i].to[0], 0u) << name << " row " << i;
      if (i > 0) {
        EXPECT_LT(rows[i - 1].from, rows[i].from) << name << " row " << i;
      }
    }
  };
  check_mappings(tables::kUpperMappings, tables::kUpperMappingsCount, "kUpperMappings");
  check_mappings(tables::kLowerMappings, tables::kLowerMappingsCount, "kLowerMappings");
}

TEST(Unicode, IsWhiteSpace_PropertyAndItsNeighbours_MatchPropList) {
  const char32_t white[] = {0x09,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000,
                            0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  const char32_t not_white[] = {
      0x00,   0x08,   0x0E,   0x1F,     0x21, 0x84, 0x1FFF, 0x200B,  // zero width space
      0x180E,                                                        // no longer a space since 6.3
      0x2060, 0x3001, 0xFEFF, 0x10FFFF,
  };
  for (char32_t c : not_white) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Unicode, TrimWhiteSpace_Texts_TrimsOnlyWellFormedWhiteSpaceAtEitherEnd) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"a", "a"},
      {"  a b  ", "a b"},
      {"\u3000host\u0085", "host"},                 // ideographic space, next line
      {"\u00A0\u2028a\u2029\u202F", "a"},           // no-break, line and paragraph separators
      {"\u200Bhost\u200B", "\u200Bhost\u200B"},     // zero width space is no white space
      {" \xFF ", "\xFF"},                           // a stray byte stops the trim
      {"\xC3 a ", "\xC3 a"},                        // a cut sequence is no white space
      {" a\xE3\x80", "a\xE3\x80"},                  // U+3000 cut short at the end
      {"\xC0\xA0x", "\xC0\xA0x"},                   // overlong U+0020
      {"\xED\xA0\x80 ", "\xED\xA0\x80"},            // an encoded surrogate
      {"a \xE3\x80\x80", "a"},                      // U+3000 whole at the end
      {"x\xC2\x85\x80", "x\xC2\x85\x80"},           // a stray byte after NEL stays
      {"\xE2\x80\xE2\x80\xA8", "\xE2\x80"},         // a cut sequence, then a whole separator
      {"a\x80\x80\x80\x80 ", "a\x80\x80\x80\x80"},  // a run of stray continuation bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(Unicode, AppendUpper_Characters_FullUpperCaseAppended) {
  struct Case {
    char32_t c;
    std::u32string_view expected;
  };
  const Case cases[] = {
      {U'a', U"A"},
      {U'A', U"A"},
      {U'1', U"1"},
      {0x00DF, U"SS"},                  // sharp s
      {0xFB03, U"FFI"},                 // ffi ligature
      {0x0390, U"\u0399\u0308\u0301"},  // iota with dialytika and tonos
      {0x01C5, U"\u01C4"},              // title-case dz with caron
      {0x0131, U"I"},                   // dotless i
      {0x03C2, U"\u03A3"},              // final sigma
      {0x10428, U"\U00010400"},         // Deseret, outside the BMP
      {0x65E5, U"\u65E5"},              // no case
  };
  for (const Case& c : cases) {
    std::string out = "x";
    append_upper(out, c.c);
    EXPECT_EQ(out, "x" + utf8(c.expected)) << std::hex << static_cast<unsigned>(c.c);
  }
}

TEST(Unicode, AppendLower_Characters_FullLowerCaseAppended) {
  struct Case {
    char32_t c;
    std::u32string_view expected;
  };
  const Case cases[] = {
      {U'A', U"a"},
      {U'a', U"a"},
      {U'-', U"-"},
      {0x0130, U"i\u0307"},      // capital I with dot above: i and a combining dot
      {0x03A3, U"\u03C3"},       // capital sigma: the medial form, without context
      {0x01C5, U"\u01C6"},       // title-case dz with caron
      {0x1E9E, U"\u00DF"},       // capital sharp s
      {0x00DF, U"\u00DF"},       // sharp s has no other lower case
      {0x212A, U"k"},            // Kelvin sign
      {0x2126, U"\u03C9"},       // ohm sign
      {0x1F88, U"\u1F80"},       // Greek title case with prosgegrammeni
      {0x10400, U"\U00010428"},  // Deseret, outside the BMP
  };
  for (const Case& c : cases) {
    std::string out = "X";
    append_lower(out, c.c);
    EXPECT_EQ(out, "X" + utf8(c.expected)) << std::hex << static_cast<unsigned>(c.c);
  }
}

TEST(Unicode, ToLower_Texts_LowerCaseWithIllFormedBytesKept) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},
      {"org.kde.krita", "org.kde.krita"},
      {"Org.KDE.Krita", "org.kde.krita"},
      {"wmclass.GIMP-2.10", "wmclass.gimp-2.10"},
      {"\u0130STANBUL", "i\u0307stanbul"},  // grows by a byte
      // Capital sigma ending a word takes the final form; elsewhere the medial one.
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
      {"\u039F\u03A3.", "\u03BF\u03C2."},
      {"\u039F\u03A3'", "\u03BF\u03C2'"},                        // an apostrophe is case-ignorable
      {"\u03A3\u039F", "\u03C3\u03BF"},                          // starting a word
      {"\u03A3", "\u03C3"},                                      // alone
      {"\u039F\u03A3\u0301\u039F", "\u03BF\u03C3\u0301\u03BF"},  // inside a word
      {"\u00C9T\u00C9", "\u00E9t\u00E9"},
      {"\U00010400X", "\U00010428x"},
      {"A\xFF"
       "B",
       "a\xFF"
       "b"},
      {"\xC3", "\xC3"},                    // cut short
      {"\xC3\xC3\x89", "\xC3\xC3\xA9"},    // a stray lead byte, then E acute
      {"\xED\xA0\x80Q", "\xED\xA0\x80q"},  // an encoded surrogate
      {"\xC1\x81", "\xC1\x81"},            // overlong A stays as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_lower(c.text), c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace qel::unicode
