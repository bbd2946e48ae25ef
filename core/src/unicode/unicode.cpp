#include "internal/unicode.hpp"

#include <algorithm>
#include <vector>

namespace qel::unicode {

namespace {

bool in_ranges(const CodeRange* begin, std::size_t count, char32_t c) {
  const CodeRange* end = begin + count;
  // The first range whose last code point is not below c.
  const CodeRange* it =
      std::lower_bound(begin, end, c, [](const CodeRange& r, char32_t v) { return r.last < v; });
  return it != end && it->first <= c;
}

void append_mapped(std::string& out, const CaseMapping* begin, std::size_t count, char32_t c) {
  const CaseMapping* end = begin + count;
  const CaseMapping* it =
      std::lower_bound(begin, end, c, [](const CaseMapping& m, char32_t v) { return m.from < v; });
  if (it == end || it->from != c) {
    append_utf8(out, c);
    return;
  }
  for (char32_t to : it->to) {
    if (to == 0)
      break;
    append_utf8(out, to);
  }
}

}  // namespace

bool is_printable(char32_t c) {
  return !in_ranges(tables::kNotPrintable, tables::kNotPrintableCount, c);
}

bool is_uppercase(char32_t c) {
  return in_ranges(tables::kUppercase, tables::kUppercaseCount, c);
}

bool is_white_space(char32_t c) {
  return in_ranges(tables::kWhiteSpace, tables::kWhiteSpaceCount, c);
}

std::string_view trim_white_space(std::string_view text) {
  // Only the ends are looked at: app keys are trimmed on every comparison.
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = utf8_sequence_length(text, begin);
    if (length == 0 || !is_white_space(decode_utf8(text, begin, length)))
      break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // The last character starts at the nearest byte that is not a continuation byte; when the
    // bytes from there do not form one sequence, the last byte is a stray one, which is no white
    // space.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const std::size_t length = utf8_sequence_length(text, start);
    if (length != end - start || !is_white_space(decode_utf8(text, start, length)))
      break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80)
    return 1;
  std::size_t length = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      lo = 0xA0;  // overlong
    if (lead == 0xED)
      hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      lo = 0x90;  // overlong
    if (lead == 0xF4)
      hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - pos < length)
    return 0;
  if (byte(pos + 1) < lo || byte(pos + 1) > hi)
    return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80)
      return 0;
  }
  return length;
}

std::size_t find_invalid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, pos);
    if (length == 0)
      return pos;
    pos += length;
  }
  return std::string_view::npos;
}

char32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t length) {
  auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[i]));
  };
  switch (length) {
    case 1:
      return byte(pos);
    case 2:
      return ((byte(pos) & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    case 3:
      return ((byte(pos) & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
    default:
      return ((byte(pos) & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12) |
             ((byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_upper(std::string& out, char32_t c) {
  append_mapped(out, tables::kUpperMappings, tables::kUpperMappingsCount, c);
}

void append_lower(std::string& out, char32_t c) {
  append_mapped(out, tables::kLowerMappings, tables::kLowerMappingsCount, c);
}

namespace {

bool is_cased(char32_t c) {
  return in_ranges(tables::kCased, tables::kCasedCount, c);
}

bool is_case_ignorable(char32_t c) {
  return in_ranges(tables::kCaseIgnorable, tables::kCaseIgnorableCount, c);
}

// The characters of a text; a byte that is not well-formed UTF-8 stands for itself (as a value
// above U+10FFFF, so that it is neither cased nor case-ignorable).
std::vector<char32_t> decode_lenient(std::string_view text) {
  constexpr char32_t kBrokenByte = 0x110000;
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = utf8_sequence_length(text, pos);
    if (length == 0) {
      out.push_back(kBrokenByte + static_cast<unsigned char>(text[pos]));
      ++pos;
      continue;
    }
    out.push_back(decode_utf8(text, pos, length));
    pos += length;
  }
  return out;
}

// Final_Sigma: a cased letter comes before (skipping case-ignorable characters) and none after.
bool ends_a_word(const std::vector<char32_t>& chars, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && is_case_ignorable(chars[before - 1]))
    --before;
  if (before == 0 || !is_cased(chars[before - 1]))
    return false;
  std::size_t after = at + 1;
  while (after < chars.size() && is_case_ignorable(chars[after]))
    ++after;
  return after == chars.size() || !is_cased(chars[after]);
}

}  // namespace

std::string to_lower(std::string_view text) {
  constexpr char32_t kCapitalSigma = 0x03A3;
  constexpr char32_t kFinalSigma = 0x03C2;
  const std::vector<char32_t> chars = decode_lenient(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c > 0x10FFFF) {
      out += static_cast<char>(c - 0x110000);
    } else if (c == kCapitalSigma && ends_a_word(chars, i)) {
      append_utf8(out, kFinalSigma);
    } else {
      append_lower(out, c);
    }
  }
  return out;
}

}  // namespace qel::unicode
