/*
 * Produces pictures from X: window and display stills are read into an XImage, then fitted scales
 * it with libyuv into the requested box, reorders the bytes to RGBA and makes every pixel opaque.
 * Each screenshot opens its own connection through openForScreenshot, which refuses an empty size
 * before connecting. Window stills go through Composite: the top-level frame is redirected, its
 * pixmap named and read, then freed and unredirected before errors are checked. Icons are parsed
 * from the packed items of _NET_WM_ICON.
 */
#include "platform/linux/x11/X11WindowPictures.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>

#include "platform/ScreenCapture.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/X11WindowCatalog.hpp"

namespace qel::host::linux_x11 {
namespace {

// The largest icon property read: 512 x 512 pixels and its size fields, in 32-bit items.
constexpr long kIconItemsMax = 2 + 512 * 512;

base::PlatformError screenshotError(std::string description) {
  // Every failure here carries the same code in the screen-capture domain; only the description
  // tells them apart.
  return {platform::kScreenCaptureErrorDomain, 2, std::move(description)};
}

// The window manager's frame around `window`, when there is one: what it looks like on screen.
::Window frameOf(XConnection& c, ::Window window) {
  // Falls back to the window itself when it has no top-level (None, the root or gone);
  // XGetWindowAttributes then decides.
  const ::Window top = x11TopLevelOf(c, window);
  return top == None ? window : top;
}

// The grabbed pixels (taken over) scaled to fit inside `width` x `height`, their aspect kept.
base::Result<base::Image> fitted(XImage* grabbed, int width, int height) {
  // Owns `grabbed` and destroys it on every path; only 32-bit pixels are accepted.
  if (grabbed->bits_per_pixel != 32 || grabbed->width <= 0 || grabbed->height <= 0) {
    XDestroyImage(grabbed);
    return std::unexpected(screenshotError("The pixels are of an unknown format"));
  }
  // Scaled to fit, its aspect kept; X's 32-bit pixels are blue, green, red and an unused byte.
  const double scale = std::min(static_cast<double>(width) / grabbed->width,
                                static_cast<double>(height) / grabbed->height);
  // E.g. 1920 x 1080 into 400 x 400: scale is min(0.208, 0.370), giving 400 x 225; a box larger
  // than the image scales it up.
  const int fitWidth = std::clamp(static_cast<int>(std::lround(grabbed->width * scale)), 1, width);
  const int fitHeight =
      std::clamp(static_cast<int>(std::lround(grabbed->height * scale)), 1, height);
  // Tightly packed, stride fitWidth * 4, unlike the XImage's bytes_per_line.
  base::Bytes scaled(static_cast<std::size_t>(fitWidth) * static_cast<std::size_t>(fitHeight) * 4);
  libyuv::ARGBScale(reinterpret_cast<const std::uint8_t*>(grabbed->data), grabbed->bytes_per_line,
                    grabbed->width, grabbed->height, scaled.data(), fitWidth * 4, fitWidth,
                    fitHeight, libyuv::kFilterBox);
  XDestroyImage(grabbed);
  base::Image picture{fitWidth, fitHeight, 1.0, base::Bytes(scaled.size())};
  // In libyuv's naming ARGB is B, G, R, A in memory and ABGR is R, G, B, A, so this swaps blue and
  // red.
  libyuv::ARGBToABGR(scaled.data(), fitWidth * 4, picture.rgba.data(), fitWidth * 4, fitWidth,
                     fitHeight);
  // The fourth byte from X carries no alpha, so each pixel is made opaque.
  for (std::size_t alpha = 3; alpha < picture.rgba.size(); alpha += 4)
    picture.rgba[alpha] = 0xFF;
  return picture;
}

// The display's connection for a picture of `width` by `height`, which must have a size.
base::Result<std::unique_ptr<XConnection>> openForScreenshot(const std::string& displayName,
                                                             int width, int height) {
  // Checked before connecting, so a bad size never opens a display.
  if (width <= 0 || height <= 0)
    return std::unexpected(screenshotError("A screenshot needs a size"));
  return XConnection::open(displayName);
}

}  // namespace

base::Result<base::Image> x11WindowScreenshot(const std::string& displayName,
                                              std::uint32_t windowId, int width, int height) {
  auto connection = openForScreenshot(displayName, width, height);
  if (!connection)
    return std::unexpected(connection.error());
  XConnection& c = **connection;
  int eventBase = 0, errorBase = 0;
  if (!XCompositeQueryExtension(c.get(), &eventBase, &errorBase))
    return std::unexpected(
        screenshotError("The X server cannot capture single windows (Composite)"));
  const ::Window top = frameOf(c, static_cast<::Window>(windowId));
  XWindowAttributes attributes;
  // A gone window fails XGetWindowAttributes; an unmapped or obscured-by-unmapped-parent one is
  // not IsViewable.
  if (!XGetWindowAttributes(c.get(), top, &attributes) || attributes.map_state != IsViewable)
    return std::unexpected(screenshotError("The window is not shown"));
  // Redirected for a moment: a window the compositor does not redirect already gets a pixmap
  // holding what it shows on screen.
  XCompositeRedirectWindow(c.get(), top, CompositeRedirectAutomatic);
  const Pixmap pixmap = XCompositeNameWindowPixmap(c.get(), top);
  // The pixmap includes the border on both sides, e.g. 800 x 600 with border 1 reads 802 x 602.
  const int w = attributes.width + 2 * attributes.border_width;
  const int h = attributes.height + 2 * attributes.border_width;
  XImage* grabbed = XGetImage(c.get(), pixmap, 0, 0, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
  XFreePixmap(c.get(), pixmap);
  XCompositeUnredirectWindow(c.get(), top, CompositeRedirectAutomatic);
  // Errors from the whole sequence are drained together; only a null image counts as failure.
  c.syncAndTakeErrors();
  if (!grabbed)
    return std::unexpected(screenshotError("The window's pixels could not be read"));
  return fitted(grabbed, width, height);
}

base::Result<base::Image> x11DisplayScreenshot(const std::string& displayName,
                                               std::uint32_t displayId, int width, int height) {
  auto connection = openForScreenshot(displayName, width, height);
  if (!connection)
    return std::unexpected(connection.error());
  XConnection& c = **connection;
  auto displays = readX11Displays(c);
  if (!displays)
    return std::unexpected(displays.error());
  const auto display = std::ranges::find(*displays, displayId, &platform::DisplayDesc::id);
  // Zero-size bounds are treated as an inactive display.
  if (display == displays->end() || display->bounds.width < 1 || display->bounds.height < 1)
    return std::unexpected(screenshotError("The display is not active"));
  const auto& b = display->bounds;
  // The display's rectangle in root coordinates.
  XImage* grabbed = XGetImage(c.get(), c.root(), static_cast<int>(b.x), static_cast<int>(b.y),
                              static_cast<unsigned>(b.width), static_cast<unsigned>(b.height),
                              AllPlanes, ZPixmap);
  c.syncAndTakeErrors();
  if (!grabbed)
    return std::unexpected(screenshotError("The display's pixels could not be read"));
  return fitted(grabbed, width, height);
}

std::optional<base::Image> readX11WindowIcon(XConnection& c, ::Window window, int size) {
  const auto items = readX11Cardinals(c, window, "_NET_WM_ICON", XA_CARDINAL, kIconItemsMax);
  // Icons one after the other: width, height, then width x height ARGB pixels.
  std::size_t best = 0, bestWidth = 0, bestHeight = 0;
  // Each icon takes 2 + width x height items; at least its two size items must remain.
  for (std::size_t at = 0; at + 2 <= items.size();) {
    const std::size_t iw = items[at], ih = items[at + 1];
    // A malformed entry ends the walk, keeping the best icon found before it.
    if (iw == 0 || ih == 0 || iw > 512 || ih > 512 || at + 2 + iw * ih > items.size())
      break;
    const auto wanted = static_cast<std::size_t>(std::max(size, 1));
    // Chosen by width alone: for size 32 and icons 16, 48, 32, the 16 is taken first, 48 replaces
    // it (16 < 32 and 48 > 16), then 32 replaces 48 (32 >= 32 and 32 < 48). A size of 0 or less
    // counts as 1.
    const bool better =
        bestWidth == 0 || (bestWidth < wanted ? iw > bestWidth : iw >= wanted && iw < bestWidth);
    if (better) {
      best = at;
      bestWidth = iw;
      bestHeight = ih;
    }
    at += 2 + iw * ih;
  }
  if (bestWidth == 0)
    return std::nullopt;
  base::Image icon{static_cast<int>(bestWidth), static_cast<int>(bestHeight), 1.0, {}};
  icon.rgba.reserve(bestWidth * bestHeight * 4);
  for (std::size_t i = 0; i < bestWidth * bestHeight; ++i) {
    // Xlib hands each 32-bit item in a long; the cast keeps those 32 bits.
    const auto argb = static_cast<std::uint32_t>(items[best + 2 + i]);
    const std::uint32_t alpha = argb >> 24;
    // Straight alpha on the wire, premultiplied here.
    for (const int shift : {16, 8, 0})
      icon.rgba.push_back(static_cast<std::uint8_t>(((argb >> shift) & 0xFF) * alpha / 255));
    icon.rgba.push_back(static_cast<std::uint8_t>(alpha));
  }
  return icon;
}

}  // namespace qel::host::linux_x11
