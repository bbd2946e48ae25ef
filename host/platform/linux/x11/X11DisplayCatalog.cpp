/*
 * Lists the X screen's RandR monitors as displays and tells listeners when they change.
 * readX11Displays asks for the active monitors and names each from its atom or from the EDID of
 * its first output. It marks outputs that show no real screen, clips each monitor to the desktop's
 * work area and puts the main display first. The catalog's queries each open a short-lived
 * connection. onChanged keeps one connection in a shared Watch, whose socket the main executor
 * watches for RandR events, and setOrigins tells those same listeners itself.
 */
#include "platform/linux/x11/X11DisplayCatalog.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/VirtualDisplays.hpp"

namespace qel::host::linux_x11 {

namespace {

struct EdidFacts {
  std::string name;
  std::uint32_t vendor = 0, model = 0;
};

// The monitor name descriptor (tag 0xFC) and the maker and product codes of an EDID block.
std::optional<EdidFacts> parseEdid(const unsigned char* edid, unsigned long size) {
  static const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  // A block shorter than the 128 bytes read below, or one that does not start with this header, is
  // refused.
  if (size < 128 || std::memcmp(edid, header, 8) != 0)
    return std::nullopt;
  EdidFacts facts;
  // The maker code is stored high byte first and the product code low byte first: bytes 10 and 11
  // holding 0x34 and 0x12 give model 0x1234.
  facts.vendor = static_cast<std::uint32_t>(edid[8] << 8 | edid[9]);
  facts.model = static_cast<std::uint32_t>(edid[10] | edid[11] << 8);
  // Looks at the four 18-byte descriptors at offsets 54, 72, 90 and 108; when several hold a name,
  // the last one wins.
  for (int d = 54; d + 18 <= 126; d += 18) {
    const unsigned char* desc = edid + d;
    if (desc[0] == 0 && desc[1] == 0 && desc[3] == 0xFC) {
      // The name takes 13 bytes and ends at the first newline, if there is one. Trailing spaces
      // are trimmed, so an all-space name becomes empty and the caller ignores it.
      std::string name(reinterpret_cast<const char*>(desc + 5), 13);
      name = name.substr(0, name.find('\n'));
      while (!name.empty() && name.back() == ' ')
        name.pop_back();
      facts.name = name;
    }
  }
  return facts;
}

std::optional<EdidFacts> outputEdid(Display* dpy, RROutput output) {
  // With only_if_exists set, a server where no output ever had this property has no such atom, and
  // the lookup stops without creating it.
  Atom edidAtom = XInternAtom(dpy, RR_PROPERTY_RANDR_EDID, True);
  if (edidAtom == None)
    return std::nullopt;
  unsigned char* data = nullptr;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  // The length counts 32-bit units, so up to 1024 bytes are read; data whose format is not 8 bits
  // is not parsed.
  if (XRRGetOutputProperty(dpy, output, edidAtom, 0, 256, False, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
    return std::nullopt;
  std::optional<EdidFacts> facts;
  if (data && format == 8)
    facts = parseEdid(data, count);
  if (data)
    XFree(data);
  return facts;
}

// The desktop's work area (the screen less panels), when a window manager publishes one.
std::optional<base::RectD> workArea(XConnection& connection) {
  Display* dpy = connection.get();
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Only the first four values are asked for: the first desktop's work area as x, y, width and
  // height.
  if (XGetWindowProperty(dpy, connection.root(), connection.atom("_NET_WORKAREA"), 0, 4, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
    return std::nullopt;
  std::optional<base::RectD> area;
  if (data && format == 32 && count >= 4) {
    const auto* v = reinterpret_cast<const long*>(data);
    area = base::RectD{static_cast<double>(v[0]), static_cast<double>(v[1]),
                       static_cast<double>(v[2]), static_cast<double>(v[3])};
  }
  if (data)
    XFree(data);
  return area;
}

// An output that shows no screen anyone looks at: one of the VIRTUAL outputs some drivers offer
// for screens of their own, or one switched on with nothing connected to it.
bool isVirtualOutput(const XRROutputInfo& output) {
  return std::string_view(output.name, static_cast<std::size_t>(output.nameLen))
             .starts_with("VIRTUAL") ||
         output.connection == RR_Disconnected;
}

base::RectD intersect(const base::RectD& a, const base::RectD& b) {
  const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const double x1 = std::min(a.x + a.width, b.x + b.width),
               y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that only touch or miss each other give an empty rectangle: {0,0,10,10} and
  // {10,0,5,5} give x1 = x0 = 10.
  if (x1 <= x0 || y1 <= y0)
    return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

base::Result<std::vector<platform::DisplayDesc>> readX11Displays(XConnection& connection) {
  Display* dpy = connection.get();
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // Monitors come from RandR 1.5; a 1.x server below that is refused with code 2.
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor) ||
      (major == 1 && minor < 5))
    return std::unexpected(
        base::PlatformError{kX11ErrorDomain, 2, "The X server has no RandR 1.5"});

  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(dpy, connection.root(), True, &count);
  // No monitor at all (every output off, or none connected) is an answer: no display.
  if (!monitors && count == 0) {
    connection.takeErrors();
    return std::vector<platform::DisplayDesc>{};
  }
  // A null list with a nonzero count is taken as a failed request.
  if (!monitors)
    return std::unexpected(
        base::PlatformError{kX11ErrorDomain, 3, "The X server did not list its monitors"});
  // When this is null the per-output details are skipped, and each monitor keeps its atom name and
  // no mode.
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, connection.root());
  const auto area = workArea(connection);

  std::vector<platform::DisplayDesc> out;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    platform::DisplayDesc desc;
    // The monitor's name atom doubles as its id.
    desc.id = static_cast<std::uint32_t>(m.name);
    desc.bounds = {static_cast<double>(m.x), static_cast<double>(m.y), static_cast<double>(m.width),
                   static_cast<double>(m.height)};
    // Without a published work area the visible frame is the whole monitor; a monitor wholly
    // outside it gets an empty frame.
    desc.visibleFrame = area ? intersect(*area, desc.bounds) : desc.bounds;
    desc.isMain = m.primary != 0;
    if (char* atomName = XGetAtomName(dpy, m.name)) {
      desc.localizedName = atomName;
      XFree(atomName);
    }
    // A monitor made of an output has that output's mode; one set up as a region (even over an
    // output) has none, as the output's mode does not describe the region.
    if (m.noutput > 0 && resources) {
      XRROutputInfo* about = XRRGetOutputInfo(dpy, resources, m.outputs[0]);
      // Only the first output is consulted, and an EDID, even one without a name, wins over the
      // virtual-output check.
      if (auto edid = outputEdid(dpy, m.outputs[0])) {
        if (!edid->name.empty())
          desc.localizedName = edid->name;
        desc.vendor = edid->vendor;
        desc.model = edid->model;
      } else if (about && isVirtualOutput(*about)) {
        desc.vendor = platform::kVirtualDisplayVendor;
        desc.model = platform::kVirtualDisplayModel;
      }
      if (about)
        XRRFreeOutputInfo(about);
      XRROutputInfo* output =
          m.automatic ? XRRGetOutputInfo(dpy, resources, m.outputs[0]) : nullptr;
      if (output) {
        if (output->crtc) {
          if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, resources, output->crtc)) {
            for (int k = 0; k < resources->nmode; ++k)
              if (resources->modes[k].id == crtc->mode) {
                const auto& mode = resources->modes[k];
                desc.mode = platform::DisplayMode{
                    static_cast<int>(mode.width), static_cast<int>(mode.height),
                    static_cast<double>(mode.width), static_cast<double>(mode.height)};
              }
            XRRFreeCrtcInfo(crtc);
          }
        }
        XRRFreeOutputInfo(output);
      }
    }
    out.push_back(std::move(desc));
  }
  if (resources)
    XRRFreeScreenResources(resources);
  XRRFreeMonitors(monitors);

  // Without a primary monitor the one at the origin is the main one, else the first.
  auto main =
      std::find_if(out.begin(), out.end(), [](const platform::DisplayDesc& d) { return d.isMain; });
  // Picks the first primary monitor, else the first one at (0, 0), else the first listed; an empty
  // list skips the block.
  if (main == out.end())
    main = std::find_if(out.begin(), out.end(), [](const platform::DisplayDesc& d) {
      return d.bounds.x == 0 && d.bounds.y == 0;
    });
  if (main == out.end())
    main = out.begin();
  if (main != out.end()) {
    for (auto& d : out)
      d.isMain = false;
    main->isMain = true;
    // Rotating one step moves the main display to the front and keeps the others in order: [A, B,
    // C] with C main becomes [C, A, B]. Exactly one display stays marked main.
    std::rotate(out.begin(), main, main + 1);
  }
  // X errors raised while reading, such as those for an output that went away meanwhile, are taken
  // here rather than left on the connection.
  connection.takeErrors();
  return out;
}

struct X11DisplayCatalog::Watch {
  // Opened by the first onChanged and kept for the Watch's life; it only listens for RandR events.
  std::unique_ptr<XConnection> connection;
  base::Subscription fdWatch;
  // Keyed by token so that each Subscription erases just its own listener; next starts at 1 and
  // only grows.
  std::map<std::uint64_t, std::function<void()>> listeners;
  std::uint64_t next = 1;
  int rrEventBase = 0;

  // Main executor. A listener may subscribe or unsubscribe while it is told.
  void tell() {
    // The listeners are copied first, so a listener that adds or erases an entry does not break
    // the loop; one erased during a round is still called in that round.
    std::vector<std::function<void()>> told;
    for (const auto& [token, fn] : listeners)
      told.push_back(fn);
    for (auto& fn : told)
      fn();
  }
};

X11DisplayCatalog::X11DisplayCatalog(std::string displayName, runtime::Executor& main)
    : m_displayName(std::move(displayName)), m_main(main), m_watch(std::make_shared<Watch>()) {}

X11DisplayCatalog::~X11DisplayCatalog() {
  // The socket watch belongs to the main executor. It is dropped in place when already there, and
  // otherwise through a blocking sync onto that executor.
  if (m_main.isCurrent())
    m_watch->fdWatch.reset();
  else
    m_main.sync([watch = m_watch] { watch->fdWatch.reset(); });
}

base::Result<std::vector<platform::DisplayDesc>> X11DisplayCatalog::activeDisplays(
    std::size_t max) {
  auto connection = XConnection::open(m_displayName);
  if (!connection)
    return std::unexpected(connection.error());
  auto displays = readX11Displays(**connection);
  // Truncating keeps the front, where readX11Displays puts the main display, so a max of 1 yields
  // the main display.
  if (displays && displays->size() > max)
    displays->resize(max);
  return displays;
}

base::Result<std::vector<std::uint32_t>> X11DisplayCatalog::onlineDisplayIds() {
  return platform::displayIds(activeDisplays(SIZE_MAX));
}

std::uint32_t X11DisplayCatalog::mainDisplayId() {
  auto displays = activeDisplays(1);
  return displays && !displays->empty() ? displays->front().id : 0;
}

bool X11DisplayCatalog::setOrigins(
    std::span<const std::pair<std::uint32_t, base::PointD>> origins) {
  auto connection = XConnection::open(m_displayName);
  if (!connection || !setX11Origins(**connection, origins))
    return false;
  // RandR has no event for a change of monitor regions: the catalog's own watchers learn of the
  // rearrangement as they would of any other (twice at worst, when CRTCs moved too).
  std::weak_ptr<Watch> weak = m_watch;
  // Posted so that listeners are told on the main executor, not from inside this call; once the
  // Watch is gone it does nothing.
  m_main.post([weak] {
    if (auto watch = weak.lock())
      watch->tell();
  });
  return true;
}

// Main executor.
base::Subscription X11DisplayCatalog::onChanged(std::function<void()> onChange) {
  auto watch = m_watch;
  // Only the first subscriber sets up the connection. A failed open returns an empty Subscription
  // and keeps no listener, so the next call tries again.
  if (!watch->connection) {
    auto connection = XConnection::open(m_displayName);
    if (!connection)
      return {};
    watch->connection = std::move(*connection);
    Display* dpy = watch->connection->get();
    int errorBase = 0;
    XRRQueryExtension(dpy, &watch->rrEventBase, &errorBase);
    XRRSelectInput(dpy, watch->connection->root(),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XFlush(dpy);
    std::weak_ptr<Watch> weak = watch;
    watch->fdWatch = m_main.watchReadable(ConnectionNumber(dpy), [weak] {
      auto w = weak.lock();
      if (!w)
        return;
      Display* d = w->connection->get();
      bool changed = false;
      // Drains every queued event, so a single wakeup carrying several changes tells the listeners
      // once.
      while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        XRRUpdateConfiguration(&event);
        // The range covers the screen-change event and RRNotify, which carries CRTC and output
        // changes.
        changed =
            changed || (event.type >= w->rrEventBase && event.type <= w->rrEventBase + RRNotify);
      }
      if (changed)
        w->tell();
    });
  }
  const auto token = watch->next++;
  watch->listeners.emplace(token, std::move(onChange));
  std::weak_ptr<Watch> weak = watch;
  // Erases only this token, and does nothing once the Watch is gone.
  return base::Subscription([weak, token] {
    if (auto w = weak.lock())
      w->listeners.erase(token);
  });
}

}  // namespace qel::host::linux_x11
