// Where the streamed content lies on the desktop, and how far a pan on the tablet moves it.
#pragma once

#include <optional>

#include "base/Types.hpp"
#include "platform/DisplayCatalog.hpp"
#include "platform/WindowCatalog.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::server {

// The content of `source` in global points: a window's bounds, the whole display an application
// is streamed on, an area placed on its display, a whole display. None when it has no width (a
// window whose bounds cannot be read, a display that has gone): the caller keeps what it had.
std::optional<base::RectD> contentRectFor(const video::CaptureSource& source,
                                          platform::DisplayCatalog& displays,
                                          platform::WindowCatalog& windows);

// How many content points one point of the tablet's screen stands for when the content is shown
// whole on it; 1 while either size is unknown or empty.
double panScale(std::optional<base::SizeD> clientScreenPoints, base::RectD contentRect);

}  // namespace qel::host::server
