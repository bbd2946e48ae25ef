/*
 * Encodes by writing a description of the request instead of image data, and returns none for an
 * empty image or a kind switched to fail.
 */
#include "doubles/platform/SimImageCodec.hpp"

#include <cstdio>
#include <string>

namespace qel::host::doubles {
namespace {

base::Bytes said(const char* kind, double parameter, const base::Image& image) {
  char text[96];
  // %g drops trailing zeros, so 64.0 prints as 64. The buffer cuts the text at 95 characters.
  std::snprintf(text, sizeof text, "%s %g of %dx%d", kind, parameter, image.width, image.height);
  const std::string made = text;
  return base::Bytes(made.begin(), made.end());
}

}  // namespace

std::optional<base::Bytes> SimImageCodec::png(const base::Image& image, double sizePoints) {
  if (failPng || image.width <= 0 || image.height <= 0)
    return std::nullopt;
  return said("png", sizePoints, image);
}

std::optional<base::Bytes> SimImageCodec::jpeg(const base::Image& image, double quality) {
  if (failJpeg || image.width <= 0 || image.height <= 0)
    return std::nullopt;
  return said("jpeg", quality, image);
}

}  // namespace qel::host::doubles
