// Texts of other programs' windows (titles, classes, application ids), decoded by the type the
// property declares: UTF8_STRING as UTF-8, STRING as ISO 8859-1 (what ICCCM says it is),
// COMPOUND_TEXT through Xlib; each ill-formed UTF-8 sequence replaced by U+FFFD, so that what a
// program put there cannot break a message, a log line or a window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

// The strings of a property of format 8, split where the property holds a NUL (WM_CLASS holds two:
// the instance and the class); empty when the property is missing or of another format.
std::vector<std::string> readX11Texts(XConnection& connection, ::Window window,
                                      const char* property);
// The first string of the property; none when it is missing or of another format.
std::optional<std::string> readX11Text(XConnection& connection, ::Window window,
                                       const char* property);

}  // namespace qel::host::linux_x11
