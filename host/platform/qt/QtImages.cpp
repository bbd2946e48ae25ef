/*
 * Copies pixels row by row between the host's tightly packed four-byte pixels and Qt images, whose
 * scan lines can carry padding.
 */
#include "platform/qt/QtImages.hpp"

#include <cstring>

namespace qel::host::qt {

QImage toQImage(const base::Image& image) {
  const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
  // A 3 by 2 image must hold exactly 24 bytes; any other size gives a null QImage.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != rowBytes * static_cast<std::size_t>(image.height))
    return {};
  QImage copy(image.width, image.height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(copy.scanLine(y), image.rgba.data() + rowBytes * static_cast<std::size_t>(y),
                rowBytes);
  return copy;
}

base::Image fromQImage(const QImage& source) {
  if (source.isNull())
    return {};
  // Any Qt format is converted first, so the bytes copied are premultiplied RGBA.
  const QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  base::Image out{image.width(), image.height(), 1.0, {}};
  const auto rowBytes = static_cast<std::size_t>(image.width()) * 4;
  out.rgba.resize(rowBytes * static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(out.rgba.data() + rowBytes * static_cast<std::size_t>(y), image.constScanLine(y),
                rowBytes);
  return out;
}

}  // namespace qel::host::qt
