// An XImage in a shared memory segment: the server writes grabbed pixels straight into it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>

#include "base/Types.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

class ShmImage {
 public:
  // 32 bits per pixel, blue in the low byte, as the host converts it.
  static base::Result<std::unique_ptr<ShmImage>> create(XConnection& connection, Visual* visual,
                                                        int depth, int width, int height);
  ~ShmImage();
  ShmImage(const ShmImage&) = delete;
  ShmImage& operator=(const ShmImage&) = delete;

  XImage* image() const { return m_image; }
  int width() const { return m_image->width; }
  int height() const { return m_image->height; }
  // Fills the image from `drawable` at (x, y); false when the server refused (the drawable is
  // gone, or the area is not inside it).
  bool grab(Drawable drawable, int x, int y);

 private:
  ShmImage(XConnection& connection) : m_connection(connection) {}
  XConnection& m_connection;
  XImage* m_image = nullptr;
  XShmSegmentInfo m_segment{};
  bool m_attached = false;
};

}  // namespace qel::host::linux_x11
