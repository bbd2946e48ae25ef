/*
 * Reads a window's format-8 text property and turns it into UTF-8 strings by its declared type,
 * one string per NUL-separated part; COMPOUND_TEXT goes through Xlib's conversion, which splits it
 * itself. readX11Text takes the first string of readX11Texts.
 */
#include "platform/linux/x11/X11Text.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <string_view>

#include "base/Utf8Text.hpp"

namespace qel::host::linux_x11 {
namespace {

// At most this many 32-bit units of a text are read: far more than any title.
constexpr long kMaxTextUnits = 65536;

// A trailing NUL yields no empty part while inner ones do: "a\0b\0" gives "a" and "b", "a\0\0b"
// gives "a", "" and "b"; empty input gives none.
std::vector<std::string> splitAtNul(std::string_view bytes) {
  std::vector<std::string> parts;
  while (!bytes.empty()) {
    const auto nul = bytes.find('\0');
    parts.emplace_back(bytes.substr(0, nul));
    if (nul == std::string_view::npos)
      break;
    bytes.remove_prefix(nul + 1);
  }
  return parts;
}

std::vector<std::string> compoundTexts(XConnection& c, unsigned char* data, unsigned long count,
                                       Atom type) {
  XTextProperty property{data, type, 8, count};
  char** list = nullptr;
  int listed = 0;
  std::vector<std::string> out;
  // A positive answer counts characters that had no UTF-8 form; the rest converted.
  if (Xutf8TextPropertyToTextList(c.get(), &property, &list, &listed) >= Success && list) {
    for (int i = 0; i < listed; ++i)
      out.push_back(base::wellFormedUtf8(std::string_view(list[i])));
    XFreeStringList(list);
  }
  return out;
}

}  // namespace

std::vector<std::string> readX11Texts(XConnection& c, ::Window w, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> out;
  // The length is in 32-bit units, so at most 262144 bytes are read; any type is accepted and
  // decoded below.
  if (XGetWindowProperty(c.get(), w, c.atom(name), 0, kMaxTextUnits, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 8) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), count);
    if (type == XA_STRING) {
      for (const auto& part : splitAtNul(bytes))
        out.push_back(base::utf8FromLatin1(part));
    } else if (type == c.atom("COMPOUND_TEXT")) {
      out = compoundTexts(c, data, count, type);
    } else {
      // UTF8_STRING, and any other type a program chose: read as UTF-8.
      for (const auto& part : splitAtNul(bytes))
        out.push_back(base::wellFormedUtf8(part));
    }
    // A present property that yields no string still gives one empty string, so readX11Text
    // answers "" for an empty title rather than none.
    if (out.empty())
      out.emplace_back();
  }
  if (data)
    XFree(data);
  return out;
}

std::optional<std::string> readX11Text(XConnection& c, ::Window w, const char* name) {
  auto texts = readX11Texts(c, w, name);
  if (texts.empty())
    return std::nullopt;
  return std::move(texts.front());
}

}  // namespace qel::host::linux_x11
