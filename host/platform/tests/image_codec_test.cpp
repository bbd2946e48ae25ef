// PNG icons and JPEG thumbnails through Qt's image classes, read back as the tablet reads them.
#include "platform/qt/QtImageCodec.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include "doubles/platform/SimAppCatalog.hpp"
#include "platform/qt/QtImages.hpp"

namespace qel::host::platform {
namespace {

// Yields a null QImage when the codec gave nothing, so each test checks isNull instead of the
// optional.
QImage decoded(const std::optional<base::Bytes>& bytes, const char* format) {
  if (!bytes)
    return {};
  return QImage::fromData(bytes->data(), static_cast<int>(bytes->size()), format);
}

TEST(QtImageCodec, APngIconFillsASquareOfItsSize) {
  qt::QtImageCodec codec;
  // Left half red, right half blue, 40 x 20: stretched into the square, not letterboxed.
  base::Image image = doubles::solidImage(40, 20, 0xFF0000);
  // Each pixel is four RGBA bytes at (y * 40 + x) * 4. Columns 20 to 39 lose their red and gain
  // full blue.
  for (int y = 0; y < 20; ++y)
    for (int x = 20; x < 40; ++x) {
      auto* pixel = &image.rgba[static_cast<std::size_t>((y * 40 + x) * 4)];
      pixel[0] = 0;
      pixel[2] = 0xFF;
    }
  // The top-left corner must stay red and the bottom-right blue at each size. That holds only if
  // the 2:1 picture is stretched over the whole square.
  for (const double size : {64.0, 48.0}) {
    const QImage png = decoded(codec.png(image, size), "PNG");
    ASSERT_FALSE(png.isNull()) << size;
    EXPECT_EQ(png.size(), QSize(static_cast<int>(size), static_cast<int>(size)));
    EXPECT_EQ(png.pixelColor(2, 2), QColor(255, 0, 0)) << size;
    EXPECT_EQ(png.pixelColor(static_cast<int>(size) - 3, static_cast<int>(size) - 3),
              QColor(0, 0, 255));
  }
}

TEST(QtImageCodec, TransparencySurvivesInAnIcon) {
  qt::QtImageCodec codec;
  // Sixteen zero bytes make a 2 x 2 picture with alpha 0 everywhere. Its centre, scaled to 16,
  // must stay transparent.
  base::Image clear{2, 2, 1.0, base::Bytes(16, 0)};
  const QImage png = decoded(codec.png(clear, 16), "PNG");
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.pixelColor(8, 8).alpha(), 0);
}

TEST(QtImageCodec, AJpegKeepsTheSizeAndItsQualityDecidesItsBytes) {
  qt::QtImageCodec codec;
  // A picture with detail, so that the quality shows in the size.
  base::Image picture = doubles::solidImage(280, 175, 0);
  // Each colour byte comes from its own offset modulo 251, a busy pattern whose encoded size
  // depends on the quality.
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      picture.rgba[i + c] = static_cast<std::uint8_t>((i * (c + 3) / 4) % 251);
  // Quality 0.6 must yield fewer bytes than quality 1.0.
  const auto low = codec.jpeg(picture, 0.6);
  const auto high = codec.jpeg(picture, 1.0);
  ASSERT_TRUE(low && high);
  EXPECT_LT(low->size(), high->size());
  const QImage jpeg = decoded(low, "JPG");
  ASSERT_FALSE(jpeg.isNull());
  EXPECT_EQ(jpeg.size(), QSize(280, 175));
}

TEST(QtImageCodec, NothingComesOfNoPicture) {
  qt::QtImageCodec codec;
  EXPECT_FALSE(codec.png(base::Image{}, 64));
  EXPECT_FALSE(codec.jpeg(base::Image{}, 0.6));
  // A 4 x 4 picture needs 4 * 4 * 4 = 64 bytes, so 7 bytes are refused, as is a zero icon size
  // below.
  EXPECT_FALSE(codec.png(base::Image{4, 4, 1.0, base::Bytes(7, 0)}, 64))
      << "too few bytes for its size";
  EXPECT_FALSE(codec.png(doubles::solidImage(4, 4, 0), 0));
}

// Converting to QImage and back must give an equal base::Image.
TEST(QtImages, AnImageMakesTheRoundTrip) {
  const base::Image image = doubles::solidImage(3, 2, 0x102030);
  EXPECT_EQ(qt::fromQImage(qt::toQImage(image)), image);
}

}  // namespace
}  // namespace qel::host::platform
