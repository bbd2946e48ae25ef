// The host's images (RGBA, premultiplied) and Qt's, both ways.
#pragma once

#include <QImage>

#include "base/Types.hpp"

namespace qel::host::qt {

// A copy; a null QImage for an empty or inconsistent image.
QImage toQImage(const base::Image& image);
// An empty image for a null QImage.
base::Image fromQImage(const QImage& image);

}  // namespace qel::host::qt
