#include "doubles/platform/SimImageCodec.hpp"

#include <cstdio>
#include <string>

namespace qel::host::platform {
namespace {

Bytes said(const char* kind, double parameter, const Image& image) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %g of %dx%d", kind, parameter, image.width, image.height);
  const std::string made = text;
  return Bytes(made.begin(), made.end());
}

}  // namespace

std::optional<Bytes> SimImageCodec::png(const Image& image, double sizePoints) {
  if (failPng || image.width <= 0 || image.height <= 0)
    return std::nullopt;
  return said("png", sizePoints, image);
}

std::optional<Bytes> SimImageCodec::jpeg(const Image& image, double quality) {
  if (failJpeg || image.width <= 0 || image.height <= 0)
    return std::nullopt;
  return said("jpeg", quality, image);
}

}  // namespace qel::host::platform
