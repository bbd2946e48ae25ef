#include "platform/linux/x11/X11CaptureStream.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "platform/linux/av/AppMask.hpp"
#include "platform/linux/av/FrameConversion.hpp"
#include "platform/linux/system/UsableCpus.hpp"
#include "platform/linux/x11/ShmImage.hpp"
#include "platform/linux/x11/X11AppMask.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

namespace {

base::PlatformError captureError(int code, std::string text) {
  return {platform::kScreenCaptureErrorDomain, code, std::move(text)};
}

// The cursor's neighbourhood: a move inside it can change what a grab of `area` shows.
constexpr int kCursorReach = 64;
// A conversion shares its rows among this many threads at most, one for each usable CPU: its
// time is the frame's time before it can be encoded.
constexpr int kMostConversionThreads = 4;

linux_av::PixelRect pixelRect(const base::RectD& r) {
  return {static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
          static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
}

}  // namespace

struct X11CaptureStream::Grabber : std::enable_shared_from_this<Grabber> {
  std::unique_ptr<XConnection> x;
  platform::StreamConfig config;
  runtime::Executor& delivery;
  platform::FrameHandler onFrame;
  platform::StopHandler onStopped;
  platform::FramePool pool;
  linux_av::FrameWriter writer;
  // Pacing: a tick looks for a change and grabs when there is one. While the picture is still,
  // or without requests, each tick is due one interval after the previous one was; a tick that
  // ran late or long is followed at once rather than a whole interval later, so grabs that take
  // longer than an interval still come as often as they can. On request the next tick is due
  // when the request wants it (its frame ready by then), never before an interval after the
  // previous grab; none is due while no frame is asked for.
  base::Duration interval{};
  std::optional<base::MonoTime> due;
  runtime::TimerHandle timer;
  std::optional<base::MonoTime> lastGrab;  // when the previous grab started
  // What a tick that grabs takes from its start to the end of the grab, smoothed. A request is
  // served that much before the frame is wanted: the grab is mostly waiting for the X server,
  // while the conversion after it takes the CPUs that the encoder still needs until then.
  std::optional<base::Duration> grabbing;
  std::atomic<bool> stopRequested{false};
  bool finished = false;  // delivery executor only, like everything below

  int damageEvent = 0, fixesEvent = 0;
  bool haveDamage = false, haveFixes = false;
  Damage damage = None;
  XserverRegion parts = None;
  bool dirty = true;  // the first tick shows what is there

  // Displays and areas, in root pixels: the display, the area asked for, the part of it on the
  // screen (what is grabbed).
  linux_av::PixelRect displayRect, area, grabbed;
  // Applications: where their windows show; the rest of the display is left black.
  std::optional<X11AppMask> apps;
  std::vector<linux_av::PixelRect>
      keep;  // the parts of the apps' windows in the grab, in its pixels
  // Windows: the client window asked for and the top-level window that holds it (the window
  // manager's frame, or the client itself).
  ::Window client = None, top = None;
  bool mapped = true;
  int windowWidth = 0, windowHeight = 0;  // of top, border included
  Visual* visual = nullptr;
  int depth = 0;
  std::unique_ptr<ShmImage> shm;

  int pointerX = -1, pointerY = -1;

  Grabber(platform::StreamConfig c, runtime::Executor& d, platform::FrameHandler f,
          platform::StopHandler s)
      : config(std::move(c)),
        delivery(d),
        // A stream started without a handler keeps its frames to itself.
        onFrame(f ? std::move(f) : [](platform::FrameRef, base::MonoTime) {}),
        onStopped(std::move(s)),
        pool(static_cast<std::size_t>(std::max(config.queueDepth, 1))),
        writer(std::min(linux_system::usableCpuCount(), kMostConversionThreads)) {}

  ~Grabber() { release(); }

  Display* dpy() const { return x->get(); }
  bool isWindow() const { return config.kind == platform::FilterKind::Window; }

  std::optional<base::PlatformError> open(const std::string& displayName) {
    auto connection = XConnection::open(displayName);
    if (!connection)
      return connection.error();
    x = std::move(*connection);
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(dpy(), &major, &minor, &pixmaps))
      return captureError(10, "The X server has no shared memory images (MIT-SHM)");
    int errorBase = 0;
    haveDamage = XDamageQueryExtension(dpy(), &damageEvent, &errorBase);
    haveFixes = XFixesQueryExtension(dpy(), &fixesEvent, &errorBase);
    if (haveFixes) {
      int fixesMajor = 0, fixesMinor = 0;
      XFixesQueryVersion(dpy(), &fixesMajor, &fixesMinor);
      haveFixes = fixesMajor >= 2;
    }
    haveDamage = haveDamage && haveFixes;  // damage is read back as an XFixes region
    return isWindow() ? openWindow() : openDisplay();
  }

  std::optional<base::PlatformError> openDisplay() {
    auto displays = readX11Displays(*x);
    if (!displays)
      return displays.error();
    const platform::DisplayDesc* display = nullptr;
    for (const auto& d : *displays)
      if (d.id == config.displayId)
        display = &d;
    if (!display)
      return captureError(2, "The display to capture has gone");
    displayRect = pixelRect(display->bounds);
    visual = DefaultVisual(dpy(), DefaultScreen(dpy()));
    depth = DefaultDepth(dpy(), DefaultScreen(dpy()));
    placeArea(config.sourceRect);
    if (grabbed.empty())
      return captureError(3, "The capture area lies outside the screen");
    if (haveDamage) {
      damage = XDamageCreate(dpy(), x->root(), XDamageReportNonEmpty);
      parts = XFixesCreateRegion(dpy(), nullptr, 0);
    }
    if (config.kind == platform::FilterKind::DisplayWithApps) {
      apps.emplace(config.pids);
      XSelectInput(dpy(), x->root(), X11AppMask::kRootEvents);
    }
    return std::nullopt;
  }

  // The area in root pixels, and the part of it that lies on its display and on the screen. No
  // request ever reaches outside the screen: the server refuses those.
  void placeArea(const std::optional<base::RectD>& sourceRect) {
    area = displayRect;
    if (sourceRect) {
      const linux_av::PixelRect local = pixelRect(*sourceRect);
      area = {displayRect.x + local.x, displayRect.y + local.y, local.width, local.height};
    }
    const linux_av::PixelRect screen{0, 0, DisplayWidth(dpy(), DefaultScreen(dpy())),
                                     DisplayHeight(dpy(), DefaultScreen(dpy()))};
    grabbed = linux_av::intersect(linux_av::intersect(area, displayRect), screen);
  }

  std::optional<base::PlatformError> openWindow() {
    int eventBase = 0, errorBase = 0;
    if (!XCompositeQueryExtension(dpy(), &eventBase, &errorBase))
      return captureError(11, "The X server cannot capture single windows (Composite)");
    client = static_cast<::Window>(config.windowId);
    // The window manager's frame, when there is one, is what the window looks like on screen.
    top = client;
    for (;;) {
      ::Window root = None, parent = None;
      ::Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(dpy(), top, &root, &parent, &children, &count))
        return platform::capturedWindowClosed();
      if (children)
        XFree(children);
      if (parent == root || parent == None)
        break;
      top = parent;
    }
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy(), top, &attrs))
      return platform::capturedWindowClosed();
    setWindowSize(attrs.width, attrs.height, attrs.border_width);
    mapped = attrs.map_state == IsViewable;
    visual = attrs.visual;
    depth = attrs.depth;
    XSelectInput(dpy(), client, StructureNotifyMask);
    if (top != client)
      XSelectInput(dpy(), top, StructureNotifyMask);
    XCompositeRedirectWindow(dpy(), top, CompositeRedirectAutomatic);
    if (haveDamage) {
      damage = XDamageCreate(dpy(), top, XDamageReportNonEmpty);
      parts = XFixesCreateRegion(dpy(), nullptr, 0);
    }
    if (!x->syncAndTakeErrors().empty())
      return platform::capturedWindowClosed();
    return std::nullopt;
  }

  void setWindowSize(int width, int height, int border) {
    windowWidth = width + 2 * border;
    windowHeight = height + 2 * border;
  }

  // What a grab now covers, in root pixels.
  linux_av::PixelRect capturedOnRoot() {
    if (!isWindow())
      return grabbed;
    int rx = 0, ry = 0;
    ::Window child = None;
    XTranslateCoordinates(dpy(), top, x->root(), 0, 0, &rx, &ry, &child);
    return {rx, ry, windowWidth, windowHeight};
  }

  void start() {
    if (config.showCursor && haveFixes)
      XFixesSelectCursorInput(dpy(), x->root(), XFixesDisplayCursorNotifyMask);
    XFlush(dpy());
    interval = std::chrono::duration_cast<base::Duration>(std::chrono::seconds(1)) /
               std::max(config.fps, 1);
    due = runtime::deadlineAfter(delivery.clock().now(), interval);
    arm();
  }

  void arm() {
    timer.cancel();
    if (!due)
      return;
    std::weak_ptr<Grabber> weak = weak_from_this();
    timer = delivery.postAt(*due, [weak] {
      if (auto self = weak.lock(); self && !self->stopRequested && !self->finished)
        self->onTick();
    });
  }

  void onTick() {
    const base::MonoTime started = delivery.clock().now();
    auto frame = tick();
    if (finished)
      return;
    if (frame) {
      lastGrab = frame->grabStarted;
      const base::Duration took = frame->grabbed - started;
      grabbing = grabbing ? *grabbing + (took - *grabbing) / 8 : took;
    }
    if (frame && config.framesOnRequest)
      due.reset();
    else
      due = std::max(runtime::deadlineAfter(*due, interval), delivery.clock().now());
    arm();
    if (frame) {
      const base::MonoTime pts = frame->grabStarted;
      onFrame(std::move(frame), pts);
    }
  }

  void request(base::MonoTime readyBy) {
    if (finished || !config.framesOnRequest)
      return;
    base::MonoTime at = readyBy - grabbing.value_or(base::Duration::zero());
    if (lastGrab)
      at = std::max(at, runtime::deadlineAfter(*lastGrab, interval));
    due = at;
    arm();
  }

  // Reads what happened since the last tick; false when the window being captured has closed.
  bool readEvents() {
    // A round trip first: everything drawn before now has had its damage reported by then.
    XSync(dpy(), False);
    bool closed = false;
    while (XPending(dpy()) > 0) {
      XEvent event;
      XNextEvent(dpy(), &event);
      if (apps && apps->apply(event))
        continue;
      if (haveDamage && event.type == damageEvent + XDamageNotify) {
        XDamageSubtract(dpy(), damage, None, parts);
        if (isWindow()) {
          dirty = true;
          continue;
        }
        int count = 0;
        XRectangle* rects = XFixesFetchRegion(dpy(), parts, &count);
        for (int i = 0; i < count; ++i) {
          const linux_av::PixelRect changed{rects[i].x, rects[i].y, rects[i].width,
                                            rects[i].height};
          // What other applications draw stays black.
          if (!linux_av::intersect(changed, grabbed).empty() &&
              (!apps || linux_av::meetsAny(apps->parts(), changed)))
            dirty = true;
        }
        if (rects)
          XFree(rects);
      } else if (haveFixes && event.type == fixesEvent + XFixesCursorNotify) {
        pointerX = -1;  // a new shape: drawn again when it is near
      } else if (event.type == DestroyNotify) {
        closed =
            closed || event.xdestroywindow.window == client || event.xdestroywindow.window == top;
      } else if (event.type == UnmapNotify && event.xunmap.window == top) {
        mapped = false;
      } else if (event.type == MapNotify && event.xmap.window == top) {
        mapped = true;
        dirty = true;
      } else if (event.type == ConfigureNotify && event.xconfigure.window == top) {
        setWindowSize(event.xconfigure.width, event.xconfigure.height,
                      event.xconfigure.border_width);
        dirty = true;
      }
    }
    if (!haveDamage)
      dirty = true;  // without damage reports every tick delivers
    return !closed;
  }

  static bool pointerNear(const linux_av::PixelRect& onRoot, int px, int py) {
    const linux_av::PixelRect reach{onRoot.x - kCursorReach, onRoot.y - kCursorReach,
                                    onRoot.width + 2 * kCursorReach,
                                    onRoot.height + 2 * kCursorReach};
    return !linux_av::intersect({px, py, 1, 1}, reach).empty();
  }

  void watchPointer(const linux_av::PixelRect& onRoot) {
    ::Window root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(dpy(), x->root(), &root, &child, &rx, &ry, &wx, &wy, &mask))
      return;
    if (rx == pointerX && ry == pointerY)
      return;
    if (pointerX < 0 || pointerNear(onRoot, pointerX, pointerY) || pointerNear(onRoot, rx, ry))
      dirty = true;
    pointerX = rx;
    pointerY = ry;
  }

  // The frame grabbed and converted when the picture changed, else none.
  std::shared_ptr<platform::VideoFrame> tick() {
    if (!readEvents()) {
      finish(platform::capturedWindowClosed());
      return nullptr;
    }
    if (isWindow() && !mapped)
      return nullptr;
    if (!isWindow() && grabbed.empty())
      return nullptr;  // the area was moved off the screen: nothing to show, nothing to ask
    if (apps && apps->update(*x, delivery.clock().now()))
      dirty = true;
    const linux_av::PixelRect onRoot = capturedOnRoot();
    if (config.showCursor)
      watchPointer(onRoot);
    if (!dirty)
      return nullptr;
    auto frame = pool.acquire(config.width, config.height);
    if (!frame)
      return nullptr;  // every frame is still held downstream; this one waits for the next tick
    frame->grabStarted = delivery.clock().now();
    if (!grab()) {
      x->takeErrors();
      XWindowAttributes attrs;
      if (isWindow() && !XGetWindowAttributes(dpy(), client, &attrs)) {
        x->takeErrors();
        finish(platform::capturedWindowClosed());
      }
      return nullptr;
    }
    frame->grabbed = delivery.clock().now();
    dirty = false;
    linux_av::BgraView pixels{reinterpret_cast<std::uint8_t*>(shm->image()->data),
                              shm->image()->bytes_per_line, shm->width(), shm->height()};
    if (apps)
      maskToApps(pixels);
    if (config.showCursor && haveFixes && pointerNear(onRoot, pointerX, pointerY))
      drawCursor(pixels, onRoot);
    const linux_av::PixelRect whole{0, 0, frame->width, frame->height};
    linux_av::PixelRect target = whole;
    if (isWindow() && config.scaleToFit)
      target = linux_av::letterbox(shm->width(), shm->height(), frame->width, frame->height);
    else if (!isWindow() && grabbed != area)
      target = linux_av::mapInto(grabbed, area, frame->width, frame->height);
    if (target != whole)
      frame->fillBlack();
    writer.write(pixels, *frame, target);
    frame->converted = delivery.clock().now();
    return frame;
  }

  bool grab() {
    if (!isWindow()) {
      if (!ensureImage(grabbed.width, grabbed.height))
        return false;
      return shm->grab(x->root(), grabbed.x, grabbed.y);
    }
    if (!ensureImage(windowWidth, windowHeight))
      return false;
    // The window's pixmap changes when it is resized or mapped again: named afresh every time.
    Pixmap pixmap = XCompositeNameWindowPixmap(dpy(), top);
    const bool ok = shm->grab(pixmap, 0, 0);
    XFreePixmap(dpy(), pixmap);
    return ok && x->syncAndTakeErrors().empty();
  }

  void maskToApps(const linux_av::BgraView& pixels) {
    keep.clear();
    for (const auto& part : apps->parts())
      keep.push_back({part.x - grabbed.x, part.y - grabbed.y, part.width, part.height});
    linux_av::blackOutside(keep, pixels);
  }

  bool ensureImage(int width, int height) {
    if (shm && shm->width() == width && shm->height() == height)
      return true;
    shm.reset();
    if (width <= 0 || height <= 0)
      return false;
    auto image = ShmImage::create(*x, visual, depth, width, height);
    if (!image)
      return false;
    shm = std::move(*image);
    return true;
  }

  void drawCursor(const linux_av::BgraView& pixels, const linux_av::PixelRect& onRoot) {
    XFixesCursorImage* image = XFixesGetCursorImage(dpy());
    if (!image)
      return;
    linux_av::CursorImage cursor;
    cursor.x = image->x - image->xhot - onRoot.x;
    cursor.y = image->y - image->yhot - onRoot.y;
    cursor.width = image->width;
    cursor.height = image->height;
    cursor.argb.resize(static_cast<std::size_t>(cursor.width) *
                       static_cast<std::size_t>(cursor.height));
    for (std::size_t i = 0; i < cursor.argb.size(); ++i)
      cursor.argb[i] = static_cast<std::uint32_t>(image->pixels[i]);  // 32 bits in each long
    XFree(image);
    linux_av::blendCursor(cursor, pixels);
  }

  void moveArea(base::RectD rect) {
    if (isWindow() || finished)
      return;
    config.sourceRect = rect;
    placeArea(rect);
    dirty = true;
  }

  // Frees what the server holds for this stream. The window may be gone: errors are expected.
  void release() {
    if (!x)
      return;
    timer.cancel();
    shm.reset();
    if (damage != None)
      XDamageDestroy(dpy(), damage);
    if (parts != None)
      XFixesDestroyRegion(dpy(), parts);
    if (isWindow() && top != None)
      XCompositeUnredirectWindow(dpy(), top, CompositeRedirectAutomatic);
    damage = None;
    parts = None;
    top = None;
    x->syncAndTakeErrors();
  }

  void finish(std::optional<base::PlatformError> error) {
    if (finished)
      return;
    finished = true;
    release();
    if (onStopped && !stopRequested)
      onStopped(std::move(error));
  }
};

base::Result<std::unique_ptr<X11CaptureStream>> X11CaptureStream::start(
    const std::string& displayName, const platform::StreamConfig& config,
    runtime::Executor& delivery, platform::FrameHandler onFrame,
    platform::StopHandler onStoppedByItself) {
  if (config.width < 2 || config.height < 2 || config.width % 2 || config.height % 2 ||
      config.fps <= 0)
    return std::unexpected(captureError(4, "The capture size or rate cannot be used"));
  auto grabber =
      std::make_shared<Grabber>(config, delivery, std::move(onFrame), std::move(onStoppedByItself));
  if (auto error = grabber->open(displayName))
    return std::unexpected(*error);
  grabber->start();
  return std::unique_ptr<X11CaptureStream>(new X11CaptureStream(std::move(grabber)));
}

X11CaptureStream::~X11CaptureStream() {
  stop({});
}

void X11CaptureStream::updateSourceRect(base::RectD rect) {
  if (!m_grabber)
    return;
  std::weak_ptr<Grabber> weak = m_grabber;
  m_grabber->delivery.post([weak, rect] {
    if (auto g = weak.lock())
      g->moveArea(rect);
  });
}

void X11CaptureStream::requestFrame(base::MonoTime readyBy) {
  if (!m_grabber)
    return;
  std::weak_ptr<Grabber> weak = m_grabber;
  m_grabber->delivery.post([weak, readyBy] {
    if (auto g = weak.lock())
      g->request(readyBy);
  });
}

void X11CaptureStream::stop(std::function<void()> done) {
  if (!m_grabber)
    return;
  auto grabber = std::move(m_grabber);
  grabber->stopRequested = true;
  runtime::Executor& delivery = grabber->delivery;
  // The last reference goes on the delivery executor, where the connection is used.
  delivery.post([grabber = std::move(grabber), done = std::move(done)]() mutable {
    grabber->finish(std::nullopt);
    grabber.reset();
    if (done)
      done();
  });
}

}  // namespace qel::host::linux_x11
