/*
 * Makes virtual displays on an X server through RandR. create takes an output with no monitor
 * behind it and a free CRTC, gives it modes with reduced-blanking timings, grows the screen, and
 * switches the output on to the right of the existing monitors. All of this runs under a server
 * grab through Steps, which syncs after each request and undoes the earlier steps in reverse order
 * when one is refused. release switches the CRTC off, deletes the modes, moves the remaining
 * monitors back to the origin, restores the primary output and shrinks the screen. Each create and
 * release opens its own connection to the named display.
 */
#include "platform/linux/x11/RandrVirtualDisplays.hpp"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "platform/linux/x11/RandrReplies.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

namespace {

RandrResources readResources(XConnection& connection) {
  // Uses the current resources, which reads the server's configuration without making it poll the
  // outputs.
  return RandrResources(XRRGetScreenResourcesCurrent(connection.get(), connection.root()));
}

bool hasEdid(Display* dpy, RROutput output) {
  // The atom is looked up only if it exists, so on a server that never made it, no output counts
  // as having an EDID.
  const Atom edid = XInternAtom(dpy, RR_PROPERTY_RANDR_EDID, True);
  if (edid == None)
    return false;
  int count = 0;
  Atom* properties = XRRListOutputProperties(dpy, output, &count);
  const bool found =
      properties && std::find(properties, properties + count, edid) != properties + count;
  if (properties)
    XFree(properties);
  return found;
}

// An output without a monitor that can be switched on, with the CRTC it would use.
struct FreeOutput {
  RROutput output = None;
  RRCrtc crtc = None;
  std::string name;
};

// Outputs that are off and have a CRTC free, and no monitor behind them: disconnected, or
// connected without a monitor's description or modes of its own (what a driver such as the
// dummy one reports for an output that has been used). The VIRTUAL outputs some drivers offer
// for this very purpose come first.
std::vector<FreeOutput> freeOutputs(XConnection& connection, XRRScreenResources& resources) {
  Display* dpy = connection.get();
  std::vector<FreeOutput> found;
  for (int i = 0; i < resources.noutput; ++i) {
    const RandrOutput info(XRRGetOutputInfo(dpy, &resources, resources.outputs[i]));
    // Skipped: outputs the server gives no information for, and outputs that already drive a CRTC.
    if (!info || info->crtc != None)
      continue;
    // A connected output with modes or an EDID has a real monitor behind it; a connected output
    // with neither is kept.
    if (info->connection == RR_Connected && (info->nmode > 0 || hasEdid(dpy, resources.outputs[i])))
      continue;
    for (int c = 0; c < info->ncrtc; ++c) {
      const RandrCrtc crtc(XRRGetCrtcInfo(dpy, &resources, info->crtcs[c]));
      // A CRTC counts as free only with no mode and no outputs; the first free one listed for the
      // output is taken.
      if (crtc && crtc->mode == None && crtc->noutput == 0) {
        found.push_back({resources.outputs[i], info->crtcs[c], std::string(info->name)});
        break;
      }
    }
  }
  // The partition is stable: outputs named VIRTUAL come first, and each group keeps the server's
  // order, so front() prefers them.
  std::stable_partition(found.begin(), found.end(),
                        [](const FreeOutput& o) { return o.name.starts_with("VIRTUAL"); });
  // Errors raised by these queries are taken off the connection, so that a later sync does not
  // report them as the refusal of a step.
  connection.takeErrors();
  return found;
}

std::string errorText(Display* dpy, const XErrorRecord& error) {
  char text[160] = {};
  // Fixed buffer; a longer error text is cut to its size.
  XGetErrorText(dpy, error.errorCode, text, sizeof text);
  return text;
}

struct ScreenSize {
  int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
};

// The screen's size as the connection was told it when it opened.
ScreenSize screenSizeAtOpen(Display* dpy) {
  const int screen = DefaultScreen(dpy);
  return {DisplayWidth(dpy, screen), DisplayHeight(dpy, screen), DisplayWidthMM(dpy, screen),
          DisplayHeightMM(dpy, screen)};
}

// `pixels` wide at the density of `width` pixels over `mm` millimetres.
int millimetresFor(int pixels, int width, int mm) {
  // Keeps the density. For example, 1920 pixels over 508 mm scaled to 3840 pixels gives lround(508
  // × 3840 / 1920) = 1016 mm. The max(width, 1) guards against dividing by zero.
  return static_cast<int>(std::lround(static_cast<double>(mm) * pixels / std::max(width, 1)));
}

struct Extent {
  int left = 0, top = 0, right = 0, bottom = 0;
  std::optional<int> primaryTop;
  int count = 0;
};

// Where the active monitors lie together.
Extent monitorExtent(XConnection& connection) {
  Extent extent;
  int count = 0;
  // Only active monitors are listed; without an answer the extent stays all zeros with count 0.
  RandrMonitors monitors(XRRGetMonitors(connection.get(), connection.root(), True, &count));
  if (!monitors)
    return extent;
  for (int i = 0; i < count; ++i) {
    const auto& m = monitors.get()[i];
    // The first monitor sets left and top, while right and bottom start at 0 and only grow. For
    // example, monitors 1920x1080 at 0,0 and 1280x1024 at 1920,0 give left 0, top 0, right 3200
    // and bottom 1080.
    extent.left = extent.count == 0 ? m.x : std::min(extent.left, m.x);
    extent.top = extent.count == 0 ? m.y : std::min(extent.top, m.y);
    extent.right = std::max(extent.right, m.x + m.width);
    extent.bottom = std::max(extent.bottom, m.y + m.height);
    // primaryTop stays empty when no monitor is primary.
    if (m.primary)
      extent.primaryTop = m.y;
    ++extent.count;
  }
  return extent;
}

// A run of requests that the server must take one by one: each step is sent and checked (the
// server's errors come back with a sync); what a step changed is undone, latest first, when a
// later one is refused.
class Steps {
 public:
  explicit Steps(XConnection& connection) : m_connection(connection) {}

  // Sends `request` and keeps `undo` for it. False, with the refusal's text, when the server
  // refused it (`accepted` false, or an error came back).
  bool run(std::string what, const std::function<bool()>& request, std::function<void()> undo) {
    const bool accepted = request();
    // The sync makes every error caused by the request come back now, so it is charged to this
    // step.
    const auto errors = m_connection.syncAndTakeErrors();
    if (accepted && errors.empty()) {
      m_undo.push_back(std::move(undo));
      return true;
    }
    // Only the text of the first error is kept.
    m_refusal =
        what + ": " +
        (errors.empty() ? std::string("refused") : errorText(m_connection.get(), errors[0]));
    // A request refused with an error changed nothing; one answered with a failure may have
    // changed part of what it asked for, so it is undone too.
    if (errors.empty())
      undo();
    return false;
  }
  // Undoes every step that went through, latest first.
  void undoAll() {
    // Runs in reverse order, so each undo sees the state its own step left. The final sync
    // collects the errors the undos raise and drops them.
    for (auto step = m_undo.rbegin(); step != m_undo.rend(); ++step)
      (*step)();
    m_undo.clear();
    m_connection.syncAndTakeErrors();
  }
  const std::string& refusal() const { return m_refusal; }

 private:
  XConnection& m_connection;
  std::vector<std::function<void()>> m_undo;
  std::string m_refusal;
};

// The server's other clients see nothing of a change half made.
class ServerGrab {
 public:
  // The grab lasts as long as the object. The destructor syncs after ungrabbing, so the ungrab
  // reaches the server before the connection goes.
  explicit ServerGrab(Display* dpy) : m_dpy(dpy) { XGrabServer(m_dpy); }
  ~ServerGrab() {
    XUngrabServer(m_dpy);
    XSync(m_dpy, False);
  }
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;

 private:
  Display* m_dpy;
};

std::set<std::string> modeNames(const XRRScreenResources& resources) {
  std::set<std::string> names;
  for (int i = 0; i < resources.nmode; ++i)
    names.emplace(resources.modes[i].name, resources.modes[i].nameLength);
  return names;
}

// "<name> <width>x<height>", numbered when the server has a mode of that name already (the
// server refuses a second mode of a name).
std::string freeModeName(const std::string& base, const platform::VirtualDisplayMode& mode,
                         std::set<std::string>& taken) {
  // For example, base "Desk" and 1920x1080 give "Desk 1920x1080"; if that name is taken, "Desk
  // 1920x1080 (2)", then "(3)". The chosen name joins `taken`, so two equal modes in one request
  // still get different names.
  const std::string name =
      base + " " + std::to_string(mode.width) + "x" + std::to_string(mode.height);
  std::string candidate = name;
  for (int n = 2; taken.contains(candidate); ++n)
    candidate = name + " (" + std::to_string(n) + ")";
  taken.insert(candidate);
  return candidate;
}

}  // namespace

ModeTimings reducedBlankingTimings(std::uint32_t width, std::uint32_t height, double refreshRate) {
  // CVT 1.2 reduced blanking: a fixed horizontal blank, and a vertical blank of at least 460 µs.
  constexpr double kMinVerticalBlankUs = 460;
  constexpr std::uint32_t kHorizontalBlank = 160, kHorizontalSync = 32, kHorizontalFrontPorch = 48;
  constexpr std::uint32_t kVerticalFrontPorch = 3, kMinVerticalBackPorch = 6;
  constexpr double kClockStepMHz = 0.25;
  // The vertical sync's width tells the aspect ratio.
  const auto aspect = [&](std::uint32_t w, std::uint32_t h) {
    // Compared as products, so 1920x1080 matches 16:9 exactly without division. Any ratio not in
    // the list gets a vertical sync of 10 lines.
    return std::uint64_t{width} * h == std::uint64_t{height} * w;
  };
  const std::uint32_t verticalSync = aspect(4, 3)     ? 4
                                     : aspect(16, 9)  ? 5
                                     : aspect(16, 10) ? 6
                                     : aspect(5, 4)   ? 7
                                     : aspect(15, 9)  ? 7
                                                      : 10;
  // A rate of zero or less counts as 60 Hz; a height of zero counts as one line.
  const double rate = refreshRate > 0 ? refreshRate : 60.0;
  const double lines = std::max<double>(height, 1);
  const double linePeriodUs = (1e6 / rate - kMinVerticalBlankUs) / lines;
  const auto blankLines =
      std::max(static_cast<std::uint32_t>(std::floor(kMinVerticalBlankUs / linePeriodUs)) + 1,
               kVerticalFrontPorch + verticalSync + kMinVerticalBackPorch);

  ModeTimings timings;
  timings.width = width;
  timings.height = height;
  timings.hSyncStart = width + kHorizontalFrontPorch;
  timings.hSyncEnd = timings.hSyncStart + kHorizontalSync;
  timings.hTotal = width + kHorizontalBlank;
  timings.vSyncStart = height + kVerticalFrontPorch;
  timings.vSyncEnd = timings.vSyncStart + verticalSync;
  timings.vTotal = height + blankLines;
  // Worked through for 1920x1080 at 60 Hz. The vertical sync is 5 lines and the line period is
  // (16666.7 − 460) / 1080 ≈ 15.006 µs. The blank is floor(30.65) + 1 = 31 lines, more than the
  // minimum of 14. That gives vTotal 1111 and hTotal 2080, and a clock of 138.65 MHz, floored to a
  // 0.25 MHz step: 138.5 MHz.
  const double clockMHz =
      kClockStepMHz * std::floor(rate * timings.vTotal * timings.hTotal / 1e6 / kClockStepMHz);
  timings.dotClock = static_cast<std::uint64_t>(std::llround(clockMHz * 1e6));
  return timings;
}

struct RandrVirtualDisplays::Made {
  RROutput output = None;
  RRCrtc crtc = None;
  std::vector<RRMode> modes;
  ScreenSize before;
  RROutput primaryBefore = None;
};

std::expected<std::unique_ptr<RandrVirtualDisplays>, std::string> RandrVirtualDisplays::open(
    std::string displayName, runtime::Logger log) {
  auto connection = XConnection::open(displayName);
  if (!connection)
    return std::unexpected("no X display at start-up");
  if (!hasRandr15((*connection)->get()))
    return std::unexpected("the X server has no RandR 1.5");
  // Checks once at start-up that some output is free and remembers its name. This connection is
  // not kept, and create looks for outputs again each time.
  const auto resources = readResources(**connection);
  const auto outputs =
      resources ? freeOutputs(**connection, *resources) : std::vector<FreeOutput>{};
  if (outputs.empty())
    return std::unexpected("every output of the X server has a monitor or is in use");
  return std::unique_ptr<RandrVirtualDisplays>(
      new RandrVirtualDisplays(std::move(displayName), std::move(log), outputs.front().name));
}

RandrVirtualDisplays::RandrVirtualDisplays(std::string displayName, runtime::Logger log,
                                           std::string firstOutput)
    : m_displayName(std::move(displayName)),
      m_log(std::move(log)),
      m_firstOutput(std::move(firstOutput)) {}

RandrVirtualDisplays::~RandrVirtualDisplays() {
  // release erases the entry itself, so taking begin() on each pass empties the map.
  while (!m_made.empty())
    release(m_made.begin()->first);
}

// Answers yes to any class name, and respondsTo does the same for any selector; nothing here
// depends on them.
bool RandrVirtualDisplays::hasClass(std::string_view) {
  return true;
}

bool RandrVirtualDisplays::respondsTo(std::string_view, std::string_view) {
  return true;
}

std::optional<std::uint32_t> RandrVirtualDisplays::create(
    const platform::VirtualDisplayDescriptor& descriptor,
    const platform::VirtualDisplaySettings& settings) {
  // The first mode decides both how far the screen grows and the mode the output is switched on
  // with, so at least one mode is needed.
  if (settings.modes.empty())
    return std::nullopt;
  auto opened = XConnection::open(m_displayName);
  if (!opened) {
    m_log.error("virtual display: %{public}s", opened.error().description);
    return std::nullopt;
  }
  XConnection& connection = **opened;
  Display* dpy = connection.get();
  if (!hasRandr15(dpy))
    return std::nullopt;
  // Held until return, so other clients never see modes made or the screen grown while the output
  // is still off, nor any of the undoing.
  const ServerGrab grab(dpy);

  auto resources = readResources(connection);
  const auto outputs = resources ? freeOutputs(connection, *resources) : std::vector<FreeOutput>{};
  if (outputs.empty()) {
    m_log.error("virtual display: no output without a monitor is free");
    return std::nullopt;
  }
  const FreeOutput& use = outputs.front();
  auto made = std::make_unique<Made>();
  made->output = use.output;
  made->crtc = use.crtc;
  made->before = screenSizeAtOpen(dpy);
  made->primaryBefore = XRRGetOutputPrimary(dpy, connection.root());

  const auto& first = settings.modes.front();
  const Extent extent = monitorExtent(connection);
  // The new display goes right of every monitor, top-aligned with the primary, else with the
  // topmost monitor, else at 0. For example, one primary 1920x1080 at 0,0 and a first mode of
  // 1280x720 give x 1920, y 0 and a screen of 3200x1080.
  const int x = extent.right, y = extent.primaryTop.value_or(extent.count > 0 ? extent.top : 0);
  const ScreenSize& before = made->before;
  const int width = std::max(before.width, x + static_cast<int>(first.width));
  const int height = std::max(before.height, y + static_cast<int>(first.height));
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  // Only the maximum is used, to refuse a screen that is too large before asking the server.
  XRRGetScreenSizeRange(dpy, connection.root(), &minWidth, &minHeight, &maxWidth, &maxHeight);

  Steps steps(connection);
  auto taken = modeNames(*resources);
  bool done = true;
  for (const auto& mode : settings.modes) {
    const auto timings = reducedBlankingTimings(mode.width, mode.height, mode.refreshRate);
    std::string name = freeModeName(descriptor.name, mode, taken);
    XRRModeInfo info{};
    info.width = timings.width;
    info.height = timings.height;
    info.dotClock = timings.dotClock;
    info.hSyncStart = timings.hSyncStart;
    info.hSyncEnd = timings.hSyncEnd;
    info.hTotal = timings.hTotal;
    info.vSyncStart = timings.vSyncStart;
    info.vSyncEnd = timings.vSyncEnd;
    info.vTotal = timings.vTotal;
    info.name = name.data();
    info.nameLength = static_cast<unsigned int>(name.size());
    info.modeFlags = RR_HSyncPositive | RR_VSyncNegative;
    // Shared, so the undo, which is kept past this iteration, reads the id that the request set.
    const auto id = std::make_shared<RRMode>(None);
    // Two steps per mode: create it, then add it to the output; the && skips the second when the
    // first is refused. XRRAddOutputMode returns nothing, so only an error at the sync can refuse
    // it.
    done = steps.run(
               "making the mode " + name,
               [&] { return (*id = XRRCreateMode(dpy, connection.root(), &info)) != None; },
               [dpy, id] { XRRDestroyMode(dpy, *id); }) &&
           steps.run(
               "adding the mode " + name + " to " + use.name,
               [&] {
                 XRRAddOutputMode(dpy, use.output, *id);
                 return true;
               },
               [dpy, output = use.output, id] { XRRDeleteOutputMode(dpy, output, *id); });
    if (!done)
      break;
    // Only modes that passed both steps are recorded; release deletes and destroys exactly these.
    made->modes.push_back(*id);
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // A size over the maximum becomes a step that always refuses, so the limit is reported through
  // the same undo-and-log path.
  done = done &&
         (width <= maxWidth && height <= maxHeight
              ? steps.run(
                    "growing the screen to " + size,
                    [&] {
                      // An unchanged size sends no request; its undo then sets the size it already
                      // has.
                      if (width != before.width || height != before.height)
                        XRRSetScreenSize(dpy, connection.root(), width, height,
                                         millimetresFor(width, before.width, before.mmWidth),
                                         millimetresFor(height, before.height, before.mmHeight));
                      return true;
                    },
                    [dpy, root = connection.root(), before] {
                      XRRSetScreenSize(dpy, root, before.width, before.height, before.mmWidth,
                                       before.mmHeight);
                    })
              : steps.run(
                    "growing the screen to " + size + " (it can be at most " +
                        std::to_string(maxWidth) + "x" + std::to_string(maxHeight) + ")",
                    [] { return false; }, [] {}));
  if (done) {
    // Read again: making modes moves the configuration's time stamp on.
    resources = readResources(connection);
    RROutput output = use.output;
    // Switches on with the first mode; any result other than success counts as refused, and the
    // undo switches the CRTC off again.
    done = resources &&
           steps.run(
               "switching " + use.name + " on at " + std::to_string(x) + "," + std::to_string(y),
               [&] {
                 return XRRSetCrtcConfig(dpy, resources.get(), use.crtc, CurrentTime, x, y,
                                         made->modes.front(), RR_Rotate_0, &output,
                                         1) == RRSetConfigSuccess;
               },
               [dpy, crtc = use.crtc, &resources] {
                 XRRSetCrtcConfig(dpy, resources.get(), crtc, CurrentTime, 0, 0, None, RR_Rotate_0,
                                  nullptr, 0);
               });
  }
  if (!done) {
    steps.undoAll();
    m_log.error("virtual display: the X server refused %{public}s; everything is put back",
                steps.refusal());
    return std::nullopt;
  }
  // The id is the atom of the output's name, taken from the server rather than counted here.
  const auto id = static_cast<std::uint32_t>(XInternAtom(dpy, use.name.c_str(), False));
  m_made[id] = std::move(made);
  return id;
}

void RandrVirtualDisplays::release(std::uint32_t id) {
  const auto found = m_made.find(id);
  if (found == m_made.end())
    return;
  // Taken out and erased before any server work, so the id is forgotten even when the display
  // cannot be reached.
  const std::unique_ptr<Made> made = std::move(found->second);
  m_made.erase(found);
  auto opened = XConnection::open(m_displayName);
  if (!opened) {
    m_log.error("virtual display: %{public}s", opened.error().description);
    return;
  }
  XConnection& connection = **opened;
  Display* dpy = connection.get();
  {
    // Switching off, detaching and destroying the modes happen under one grab; each error is
    // logged, and none stops the later steps.
    const ServerGrab grab(dpy);
    const auto resources = readResources(connection);
    if (resources)
      XRRSetCrtcConfig(dpy, resources.get(), made->crtc, CurrentTime, 0, 0, None, RR_Rotate_0,
                       nullptr, 0);
    for (const RRMode mode : made->modes) {
      XRRDeleteOutputMode(dpy, made->output, mode);
      XRRDestroyMode(dpy, mode);
    }
    for (const auto& error : connection.syncAndTakeErrors())
      m_log.error("virtual display: the X server refused a step of switching it off: %{public}s",
                  errorText(dpy, error));
  }

  // Made main, the display had the others moved right of or below it: they go back to the
  // origin, and the main display it replaced becomes main again.
  const Extent left = monitorExtent(connection);
  // Runs only when what is left no longer starts at 0,0. For example, monitors left at 1920,0 and
  // 3840,0 are given origins 0,0 and 1920,0.
  if (left.count > 0 && (left.left != 0 || left.top != 0)) {
    std::vector<std::pair<std::uint32_t, base::PointD>> origins;
    int count = 0;
    RandrMonitors monitors(XRRGetMonitors(dpy, connection.root(), True, &count));
    for (int i = 0; monitors && i < count; ++i) {
      const auto& m = monitors.get()[i];
      origins.emplace_back(
          static_cast<std::uint32_t>(m.name),
          base::PointD{static_cast<double>(m.x - left.left), static_cast<double>(m.y - left.top)});
    }
    // setX11Origins gets a connection of its own; this one goes on being used for the primary
    // output and the size.
    if (auto arranging = XConnection::open(m_displayName);
        !arranging || !setX11Origins(**arranging, origins))
      m_log.error("virtual display: the displays left could not be moved back to the origin");
  }
  // Runs only while the removed output is still primary. The earlier primary gets the role back if
  // it still drives a CRTC; otherwise no output is primary.
  if (XRRGetOutputPrimary(dpy, connection.root()) == made->output) {
    const auto resources = readResources(connection);
    const RandrOutput before(resources && made->primaryBefore != None
                                 ? XRRGetOutputInfo(dpy, resources.get(), made->primaryBefore)
                                 : nullptr);
    XRRSetOutputPrimary(dpy, connection.root(),
                        before && before->crtc != None ? made->primaryBefore : None);
  }

  // The screen as it was, when what is left fits in it; else as large as what is left needs.
  const Extent needed = monitorExtent(connection);
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  XRRGetScreenSizeRange(dpy, connection.root(), &minWidth, &minHeight, &maxWidth, &maxHeight);
  const ScreenSize& before = made->before;
  // If everything fits, the screen returns to its size from before create, millimetres included.
  // Otherwise it becomes what the monitors need, never below the server's minimum, and is set only
  // when that is smaller than the connection's known size in width or in height.
  if (needed.right <= before.width && needed.bottom <= before.height) {
    XRRSetScreenSize(dpy, connection.root(), before.width, before.height, before.mmWidth,
                     before.mmHeight);
  } else {
    const ScreenSize now = screenSizeAtOpen(dpy);
    const int width = std::max(needed.right, minWidth), height = std::max(needed.bottom, minHeight);
    if (width < now.width || height < now.height)
      XRRSetScreenSize(dpy, connection.root(), width, height,
                       millimetresFor(width, now.width, now.mmWidth),
                       millimetresFor(height, now.height, now.mmHeight));
  }
  // Collects the errors of the rearranging, primary and size requests together.
  for (const auto& error : connection.syncAndTakeErrors())
    m_log.error("virtual display: the X server refused giving the screen back its size: %{public}s",
                errorText(dpy, error));
}

}  // namespace qel::host::linux_x11
