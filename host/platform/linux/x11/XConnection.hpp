// One connection to the X server, used by one queue only (Xlib connections must not be shared
// between threads). X errors on it are recorded for the caller to read instead of ending the
// process, as Xlib's default handler would: a window that vanishes between two requests is
// ordinary, not fatal.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::linux_x11 {

// The domain of the errors of the X server's facilities (no display, no extension, no monitors).
inline constexpr char kX11ErrorDomain[] = "qel.x11";

struct XErrorRecord {
  unsigned char errorCode = 0;
  unsigned char requestCode = 0;
  unsigned char minorCode = 0;
  unsigned long resourceId = 0;
};

class XConnection {
 public:
  // `displayName` empty: $DISPLAY.
  static base::Result<std::unique_ptr<XConnection>> open(const std::string& displayName);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  Display* get() const { return m_display; }
  ::Window root() const { return DefaultRootWindow(m_display); }
  Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

  // The errors recorded since the last call, oldest first.
  std::vector<XErrorRecord> takeErrors();
  // Waits until the server has handled every request sent, then takes the errors they caused.
  std::vector<XErrorRecord> syncAndTakeErrors();

 private:
  explicit XConnection(Display* display);
  friend int recordXError(Display*, XErrorEvent*);
  Display* m_display;
  std::mutex m_mutex;  // the handler may record while another thread of ours takes
  std::vector<XErrorRecord> m_errors;
};

}  // namespace qel::host::linux_x11
