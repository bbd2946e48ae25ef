/*
 * Encodes host images as PNG or JPEG with Qt. Each is converted to a QImage, drawn or converted as
 * the format needs, and saved through encode into an in-memory buffer.
 */
#include "platform/qt/QtImageCodec.hpp"

#include <QBuffer>
#include <QPainter>
#include <cmath>

#include "platform/qt/QtImages.hpp"

namespace qel::host::qt {
namespace {

// None when Qt cannot save in the format or writes no bytes.
std::optional<base::Bytes> encode(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, quality) || bytes.isEmpty())
    return std::nullopt;
  return base::Bytes(bytes.begin(), bytes.end());
}

}  // namespace

std::optional<base::Bytes> QtImageCodec::png(const base::Image& image, double sizePoints) {
  const QImage source = toQImage(image);
  // Sizes outside 1 to 4096 points, or not finite, are refused.
  if (source.isNull() || !std::isfinite(sizePoints) || sizePoints < 1 || sizePoints > 4096)
    return std::nullopt;
  // 31.6 points gives a 32-pixel square; the image is stretched to fill it whatever its aspect
  // ratio.
  const int side = static_cast<int>(std::lround(sizePoints));
  // The whole picture into the whole square, replacing what is there (transparency included).
  QImage square(side, side, QImage::Format_RGBA8888_Premultiplied);
  square.fill(Qt::transparent);
  QPainter painter(&square);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(0, 0, side, side), source);
  painter.end();
  // A quality of -1 leaves the PNG settings to Qt.
  return encode(square, "PNG", -1);
}

std::optional<base::Bytes> QtImageCodec::jpeg(const base::Image& image, double quality) {
  const QImage source = toQImage(image);
  if (source.isNull() || !std::isfinite(quality))
    return std::nullopt;
  // 0.85 gives 85; values outside 0 to 1 are clamped, so 1.7 gives 100.
  const int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  // JPEG has no transparency: what is transparent shows black, as premultiplied pixels are.
  return encode(source.convertToFormat(QImage::Format_RGB888), "JPG", percent);
}

}  // namespace qel::host::qt
