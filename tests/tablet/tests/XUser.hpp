// The user at a test's X server, for the tests that run qelhost as a user does: keys and the
// pointer through XTest, what the screen shows, and which windows are up. Xlib's macros (None,
// Status, CursorShape) break other headers: include this one last.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <QImage>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qel::tablet {

// The user at the test's X server: keys and the pointer through XTest.
class User {
 public:
  explicit User(const std::string& display) : m_x(XOpenDisplay(display.c_str())) {
    // A window may go between listing it and reading it (the overlays come and go): such an
    // error is ordinary here, where Xlib's own handler would end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~User() {
    if (m_x)
      XCloseDisplay(m_x);
  }
  bool opened() const { return m_x != nullptr; }

  void chord(std::vector<KeySym> keys) {
    for (auto key : keys)
      XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, key), True, 0);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, *key), False, 0);
    XSync(m_x, False);
  }
  // Presses the left button at `from`, moves to `to` in steps at a hand's pace and lets go there.
  void drag(int fromX, int fromY, int toX, int toY) {
    XTestFakeMotionEvent(m_x, -1, fromX, fromY, 0);
    XTestFakeButtonEvent(m_x, 1, True, 0);
    XSync(m_x, False);
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step) {
      XTestFakeMotionEvent(m_x, -1, fromX + (toX - fromX) * step / kSteps,
                           fromY + (toY - fromY) * step / kSteps, 0);
      XSync(m_x, False);
      // The pace of the drag, not a wait for anything: a hand's moves come apart in time.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XTestFakeButtonEvent(m_x, 1, False, 0);
    XSync(m_x, False);
  }
  // What the screen shows now.
  QImage screenshot() {
    XWindowAttributes root;
    XGetWindowAttributes(m_x, DefaultRootWindow(m_x), &root);
    return screenshot(0, 0, root.width, root.height);
  }
  // What the screen shows now in the rectangle at (x, y); empty when it is not all on the screen.
  QImage screenshot(int x, int y, int width, int height) {
    XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), x, y, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    if (!image)
      return {};
    QImage picture(width, height, QImage::Format_RGB32);
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        picture.setPixel(column, row, static_cast<QRgb>(XGetPixel(image, column, row)));
    XDestroyImage(image);
    return picture;
  }
  // Whether the keyboard's focus is in a window called `name`: on it, inside it, or on the frame
  // the window manager keeps it in.
  bool focusIsIn(const std::string& name) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_x, &focus, &revert);
    if (focus == 0 || focus == PointerRoot)
      return false;
    std::vector<Window> candidates = childrenOf(focus);
    for (Window window = focus; window != 0 && window != DefaultRootWindow(m_x);
         window = parentOf(window))
      candidates.push_back(window);
    for (const Window window : candidates) {
      char* title = nullptr;
      if (!XFetchName(m_x, window, &title) || !title)
        continue;
      const bool named = name == title;
      XFree(title);
      if (named)
        return true;
    }
    return false;
  }
  // How many mapped top-level windows are called `name`.
  int mappedWindowsNamed(const std::string& name) {
    return static_cast<int>(mappedWindows(name).size());
  }
  // Where the mapped top-level windows called `name` are on the screen (x, y, width, height):
  // the root's children and, for the windows a window manager keeps in frames, theirs.
  std::vector<std::array<int, 4>> mappedWindows(const std::string& name) {
    std::vector<std::array<int, 4>> found;
    for (const Window top : childrenOf(DefaultRootWindow(m_x))) {
      if (!viewable(top))
        continue;
      std::vector<Window> candidates{top};
      for (const Window inner : childrenOf(top))
        candidates.push_back(inner);
      for (const Window window : candidates) {
        XWindowAttributes attributes;
        char* title = nullptr;
        if (!XGetWindowAttributes(m_x, window, &attributes) || attributes.map_state != IsViewable ||
            !XFetchName(m_x, window, &title) || !title)
          continue;
        if (name == title) {
          int x = 0, y = 0;
          Window child = 0;
          XTranslateCoordinates(m_x, window, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
          found.push_back({x, y, attributes.width, attributes.height});
        }
        XFree(title);
      }
    }
    return found;
  }

 private:
  std::vector<Window> childrenOf(Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(m_x, window, &root, &parent, &children, &count) && children)
      out.assign(children, children + count);
    if (children)
      XFree(children);
    return out;
  }
  Window parentOf(Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_x, window, &root, &parent, &children, &count))
      return 0;
    if (children)
      XFree(children);
    return parent;
  }
  bool viewable(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_x, window, &attributes) && attributes.map_state == IsViewable;
  }

  Display* m_x;
};

}  // namespace qel::tablet
