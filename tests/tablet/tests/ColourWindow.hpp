// A test window of four blocks of known colours that keeps what the pointer does to it, for the
// tests that run qelhost and look at what the tablet sees. Xlib's macros (None, Status,
// CursorShape) break other headers: include this one last.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace qel::tablet {

// A window in four blocks of known colours that keeps what the pointer does to it.
class ColourWindow {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;
  // Top left, top right, bottom left, bottom right, as 0xRRGGBB.
  static constexpr std::array<unsigned long, 4> kColours{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

  struct PointerEvent {
    int type = 0;  // ButtonPress, ButtonRelease, MotionNotify
    int x = 0, y = 0;
    unsigned int button = 0;
    unsigned int state = 0;
  };

  explicit ColourWindow(const std::string& display) : m_x(XOpenDisplay(display.c_str())) {}
  ~ColourWindow() {
    if (!m_x)
      return;
    if (m_gc)
      XFreeGC(m_x, m_gc);
    XCloseDisplay(m_x);
  }
  bool opened() const { return m_x != nullptr; }

  // Maps the window and waits until the window manager has shown it and it is painted.
  void show() {
    m_window = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, kWidth, kHeight, 0, 0, 0);
    XStoreName(m_x, m_window, "colour blocks");
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = kWidth;
    hints.min_height = hints.max_height = kHeight;
    XSetWMNormalHints(m_x, m_window, &hints);
    XSelectInput(m_x, m_window,
                 ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask);
    m_gc = XCreateGC(m_x, m_window, 0, nullptr);
    XMapWindow(m_x, m_window);
    while (!m_painted)
      handle(next());
    XSync(m_x, False);
  }

  // Where the window's inside is on the screen.
  std::pair<int, int> origin() {
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(m_x, m_window, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
    return {x, y};
  }

  // Handles whatever the server has sent, without waiting.
  void pump() {
    while (XPending(m_x))
      handle(next());
  }

  const std::vector<PointerEvent>& events() const { return m_events; }

 private:
  XEvent next() {
    XEvent event;
    XNextEvent(m_x, &event);
    return event;
  }

  void handle(const XEvent& event) {
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0)
          paint();
        break;
      case ButtonPress:
      case ButtonRelease:
        m_events.push_back({event.type, event.xbutton.x, event.xbutton.y, event.xbutton.button,
                            event.xbutton.state});
        break;
      case MotionNotify:
        m_events.push_back({event.type, event.xmotion.x, event.xmotion.y, 0, event.xmotion.state});
        break;
      default:
        break;
    }
  }

  void paint() {
    for (std::size_t i = 0; i < kColours.size(); ++i) {
      XSetForeground(m_x, m_gc, kColours[i]);
      XFillRectangle(m_x, m_window, m_gc, i % 2 == 0 ? 0 : kWidth / 2, i < 2 ? 0 : kHeight / 2,
                     kWidth / 2, kHeight / 2);
    }
    XFlush(m_x);
    m_painted = true;
  }

  Display* m_x;
  Window m_window = None;
  GC m_gc = nullptr;
  bool m_painted = false;
  std::vector<PointerEvent> m_events;
};

}  // namespace qel::tablet
