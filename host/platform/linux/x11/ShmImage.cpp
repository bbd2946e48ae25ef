/*
 * Builds an XImage whose pixels live in a System V shared memory segment that the X server also
 * attaches, so a grab is written straight into this process's memory. create makes the image
 * structure first, checks its pixel layout, sizes and attaches the segment, then has the server
 * attach it. grab reads an area into it. The destructor undoes these steps in reverse. Each early
 * failure return drops `out`, whose destructor frees only what was already made.
 */
#include "platform/linux/x11/ShmImage.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace qel::host::linux_x11 {

base::Result<std::unique_ptr<ShmImage>> ShmImage::create(XConnection& connection, Visual* visual,
                                                         int depth, int width, int height) {
  auto fail = [](const char* what) {
    return std::unexpected(base::PlatformError{kX11ErrorDomain, 10, what});
  };
  Display* dpy = connection.get();
  std::unique_ptr<ShmImage> out(new ShmImage(connection));
  // The image is made with no data so that bytes_per_line, which may include padding, is known
  // before the segment is sized.
  out->m_image =
      XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &out->m_segment,
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!out->m_image)
    return fail("The X server cannot make a shared image");
  // The host reads the pixels in this one layout, so any other screen format is refused here.
  if (out->m_image->bits_per_pixel != 32 || out->m_image->red_mask != 0xFF0000 ||
      out->m_image->blue_mask != 0xFF)
    return fail("The X screen's pixel format is not 32-bit BGRX");
  // For example, 7680 bytes per line and 1080 lines give 8,294,400 bytes.
  const auto bytes =
      static_cast<std::size_t>(out->m_image->bytes_per_line) * static_cast<std::size_t>(height);
  out->m_segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (out->m_segment.shmid < 0)
    return fail("No shared memory for a captured image");
  out->m_segment.shmaddr = static_cast<char*>(shmat(out->m_segment.shmid, nullptr, 0));
  // Marked for removal at once: the segment goes when both sides have let go, even after a crash.
  shmctl(out->m_segment.shmid, IPC_RMID, nullptr);
  if (out->m_segment.shmaddr == reinterpret_cast<char*>(-1)) {
    out->m_segment.shmaddr = nullptr;
    return fail("No shared memory for a captured image");
  }
  out->m_image->data = out->m_segment.shmaddr;
  out->m_segment.readOnly = False;
  // XShmAttach is queued, so the sync is what brings back a refusal from the server now, while the
  // failure can still be returned.
  if (!XShmAttach(dpy, &out->m_segment) || !connection.syncAndTakeErrors().empty())
    return fail("The X server cannot attach the shared image");
  out->m_attached = true;
  return out;
}

ShmImage::~ShmImage() {
  if (m_attached)
    XShmDetach(m_connection.get(), &m_segment);
  if (m_image)
    m_image->f.destroy_image(m_image);  // the structure only: the pixels live in the segment
  if (m_segment.shmaddr)
    shmdt(m_segment.shmaddr);
  if (m_attached)
    m_connection.syncAndTakeErrors();
}

bool ShmImage::grab(Drawable drawable, int x, int y) {
  return XShmGetImage(m_connection.get(), drawable, m_image, x, y, AllPlanes) != 0;
}

}  // namespace qel::host::linux_x11
