// Rearranging the monitors of an X screen. X has no room left of or above the screen's origin and
// calls the primary monitor, not the one at the origin, the main one; the arrangement a caller
// asks for is therefore shifted into the screen, and the monitor asked for at the origin is made
// primary.
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/x11/RandrReplies.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"

namespace qel::host::linux_x11 {

namespace {

// Where every monitor goes (by name), and which ones are primary.
struct Layout {
  std::map<Atom, XPoint> origins;
  Atom primaryMonitor = None;
  RROutput primaryOutput = None;
};

// Reads the monitors once, sends what rearranges them and remembers what it changed, so that it
// can put that back.
class Arranger {
 public:
  explicit Arranger(XConnection& connection) : m_connection(connection), m_dpy(connection.get()) {}

  bool load() {
    int count = 0;
    m_monitors.reset(XRRGetMonitors(m_dpy, m_connection.root(), True, &count));
    m_resources.reset(XRRGetScreenResourcesCurrent(m_dpy, m_connection.root()));
    if (!m_monitors || !m_resources)
      return false;
    m_count = count;
    m_primaryOutput = XRRGetOutputPrimary(m_dpy, m_connection.root());
    return true;
  }

  int count() const { return m_count; }
  const XRRMonitorInfo& monitor(int index) const { return m_monitors.get()[index]; }
  std::optional<int> indexOf(std::uint32_t id) const {
    for (int i = 0; i < m_count; ++i)
      if (static_cast<std::uint32_t>(monitor(i).name) == id)
        return i;
    return std::nullopt;
  }
  Atom primaryMonitor() const {
    for (int i = 0; i < m_count; ++i)
      if (monitor(i).primary)
        return monitor(i).name;
    return None;
  }
  RROutput primaryOutput() const { return m_primaryOutput; }

  // Sends what turns the arrangement as loaded into `target`; false when the server refused a
  // step it answers at once. Errors of the other steps come with the next sync.
  bool apply(const Layout& target) {
    if (!growScreen(target))
      return false;
    for (int i = 0; i < m_count; ++i) {
      const auto& m = monitor(i);
      const auto to = target.origins.find(m.name);
      if (to == target.origins.end())
        continue;
      const bool moves = to->second.x != m.x || to->second.y != m.y;
      const bool primary = target.primaryMonitor == m.name;
      if (m.automatic) {
        if (moves && !moveCrtcs(m, to->second))
          return false;
      } else if (moves || primary != (m.primary != 0)) {
        m_redefined.push_back(i);
        redefine(m, to->second, primary);
      }
    }
    XRRSetOutputPrimary(m_dpy, m_connection.root(), target.primaryOutput);
    return true;
  }

  // Puts back every monitor and CRTC that apply changed, and the primary output. A screen that
  // grew keeps its size.
  void restore() {
    for (const auto& [crtc, was] : m_movedCrtcs)
      XRRSetCrtcConfig(m_dpy, m_resources.get(), crtc, CurrentTime, was->x, was->y, was->mode,
                       was->rotation, was->outputs, was->noutput);
    for (int i : m_redefined) {
      const auto& m = monitor(i);
      redefine(m, {static_cast<short>(m.x), static_cast<short>(m.y)}, m.primary != 0);
    }
    XRRSetOutputPrimary(m_dpy, m_connection.root(), m_primaryOutput);
  }

 private:
  // The screen must hold every monitor; it only ever grows here.
  bool growScreen(const Layout& target) {
    int right = 0, bottom = 0;
    for (int i = 0; i < m_count; ++i) {
      const auto to = target.origins.find(monitor(i).name);
      const XPoint at = to != target.origins.end() ? to->second
                                                   : XPoint{static_cast<short>(monitor(i).x),
                                                            static_cast<short>(monitor(i).y)};
      right = std::max(right, at.x + monitor(i).width);
      bottom = std::max(bottom, at.y + monitor(i).height);
    }
    const int screen = DefaultScreen(m_dpy);
    const int width = DisplayWidth(m_dpy, screen), height = DisplayHeight(m_dpy, screen);
    if (right <= width && bottom <= height)
      return true;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    if (!XRRGetScreenSizeRange(m_dpy, m_connection.root(), &minWidth, &minHeight, &maxWidth,
                               &maxHeight) ||
        std::max(right, width) > maxWidth || std::max(bottom, height) > maxHeight)
      return false;
    const int newWidth = std::max(right, width), newHeight = std::max(bottom, height);
    XRRSetScreenSize(m_dpy, m_connection.root(), newWidth, newHeight,
                     DisplayWidthMM(m_dpy, screen) * newWidth / std::max(width, 1),
                     DisplayHeightMM(m_dpy, screen) * newHeight / std::max(height, 1));
    return true;
  }

  // A monitor of outputs sits where their CRTCs are: each moves by the monitor's offset.
  bool moveCrtcs(const XRRMonitorInfo& m, XPoint to) {
    for (int k = 0; k < m.noutput; ++k) {
      RandrOutput output(XRRGetOutputInfo(m_dpy, m_resources.get(), m.outputs[k]));
      if (!output || !output->crtc ||
          std::any_of(m_movedCrtcs.begin(), m_movedCrtcs.end(),
                      [&](const auto& moved) { return moved.first == output->crtc; }))
        continue;
      RandrCrtc crtc(XRRGetCrtcInfo(m_dpy, m_resources.get(), output->crtc));
      if (!crtc)
        return false;
      const int x = crtc->x + to.x - m.x, y = crtc->y + to.y - m.y;
      const auto status =
          XRRSetCrtcConfig(m_dpy, m_resources.get(), output->crtc, crtc->timestamp, x, y,
                           crtc->mode, crtc->rotation, crtc->outputs, crtc->noutput);
      m_movedCrtcs.emplace_back(output->crtc, std::move(crtc));
      if (status != RRSetConfigSuccess)
        return false;
    }
    return true;
  }

  // A monitor set up as a region is defined anew where it goes (the server refuses a second
  // monitor of the same name, so the old definition goes first).
  void redefine(const XRRMonitorInfo& m, XPoint to, bool primary) {
    XRRMonitorInfo* info = XRRAllocateMonitor(m_dpy, m.noutput);
    if (!info)
      return;
    info->name = m.name;
    info->primary = primary;
    info->automatic = False;
    info->x = to.x;
    info->y = to.y;
    info->width = m.width;
    info->height = m.height;
    info->mwidth = m.mwidth;
    info->mheight = m.mheight;
    std::copy(m.outputs, m.outputs + m.noutput, info->outputs);
    XRRDeleteMonitor(m_dpy, m_connection.root(), m.name);
    XRRSetMonitor(m_dpy, m_connection.root(), info);
    XFree(info);
  }

  XConnection& m_connection;
  Display* m_dpy;
  RandrMonitors m_monitors;
  RandrResources m_resources;
  int m_count = 0;
  RROutput m_primaryOutput = None;
  std::vector<std::pair<RRCrtc, RandrCrtc>> m_movedCrtcs;
  std::vector<int> m_redefined;
};

}  // namespace

bool setX11Origins(XConnection& connection,
                   std::span<const std::pair<std::uint32_t, base::PointD>> origins) {
  Display* dpy = connection.get();
  if (!hasRandr15(dpy))
    return false;
  connection.syncAndTakeErrors();
  XGrabServer(dpy);
  struct Ungrab {
    Display* dpy;
    ~Ungrab() {
      XUngrabServer(dpy);
      XSync(dpy, False);
    }
  } ungrab{dpy};

  Arranger arranger(connection);
  if (!arranger.load())
    return false;

  // The asked-for places, then shifted so that nothing lies left of or above the origin.
  std::vector<long> xs, ys;
  for (int i = 0; i < arranger.count(); ++i) {
    xs.push_back(arranger.monitor(i).x);
    ys.push_back(arranger.monitor(i).y);
  }
  std::optional<int> primary;
  for (const auto& [id, origin] : origins) {
    auto index = arranger.indexOf(id);
    if (!index || !std::isfinite(origin.x) || !std::isfinite(origin.y) ||
        std::abs(origin.x) > 32767 || std::abs(origin.y) > 32767)
      return false;
    const auto i = static_cast<std::size_t>(*index);
    xs[i] = std::lround(origin.x);
    ys[i] = std::lround(origin.y);
    if (xs[i] == 0 && ys[i] == 0)
      primary = index;
  }
  if (xs.empty())
    return true;
  const long dx = std::max(0L, -*std::min_element(xs.begin(), xs.end()));
  const long dy = std::max(0L, -*std::min_element(ys.begin(), ys.end()));

  Layout target;
  for (int i = 0; i < arranger.count(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    const long x = xs[k] + dx, y = ys[k] + dy;
    if (x > std::numeric_limits<short>::max() || y > std::numeric_limits<short>::max())
      return false;
    target.origins[arranger.monitor(i).name] = {static_cast<short>(x), static_cast<short>(y)};
  }
  target.primaryMonitor = arranger.primaryMonitor();
  target.primaryOutput = arranger.primaryOutput();
  if (primary) {
    // A primary output makes its own monitor primary as well: the output goes with the monitor
    // that is now the main one, or none is primary.
    const auto& main = arranger.monitor(*primary);
    target.primaryMonitor = main.name;
    target.primaryOutput = main.automatic && main.noutput > 0 ? main.outputs[0] : None;
  }

  if (arranger.apply(target) && connection.syncAndTakeErrors().empty())
    return true;
  arranger.restore();
  connection.syncAndTakeErrors();
  return false;
}

}  // namespace qel::host::linux_x11
