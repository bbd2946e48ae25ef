/*
 * Builds and tears down one virtual display through platform::VirtualDisplays. availability()
 * probes every class and selector listed in needs(), and create() refuses unless all of them
 * answer. When they do, create() releases any held display, fills a descriptor and settings, and
 * keeps the id the platform returns. createRequested() range-checks sides sent by a tablet before
 * handing them to create(), and release() and the destructor give a held id back. The only state
 * is m_display, the id of the held display.
 */
#include "video/VirtualDisplayController.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace qel::host::video {

namespace {

// One class name and the selectors probed on it, each probe becoming one availability entry.
struct ClassNeeds {
  std::string_view name;
  std::vector<std::string_view> selectors;
};

// What making a display needs, by class, the selectors in the order they are used.
const std::array<ClassNeeds, 4>& needs() {
  // Function-local static, built on first call; the string_views point at literals, so the entries
  // stay valid for the program's life.
  static const std::array<ClassNeeds, 4> table = {{
      {"CGVirtualDisplay", {"initWithDescriptor:", "applySettings:", "displayID"}},
      {"CGVirtualDisplayDescriptor",
       {"setName:", "setMaxPixelsWide:", "setMaxPixelsHigh:", "setSizeInMillimeters:",
        "setSerialNum:", "setProductID:", "setVendorID:", "setQueue:", "setTerminationHandler:"}},
      {"CGVirtualDisplaySettings", {"setModes:", "setHiDPI:"}},
      {"CGVirtualDisplayMode", {"initWithWidth:height:refreshRate:"}},
  }};
  return table;
}

// Every mode create() adds uses this rate, the half-size HiDPI mode included.
constexpr double kRefreshRate = 60.0;

}  // namespace

// std::all_of is true for an empty range, so an empty list counts as available.
bool virtualDisplayAvailable(const std::vector<VirtualDisplayAvailability>& entries) {
  return std::all_of(entries.begin(), entries.end(), [](const auto& e) { return e.available; });
}

VirtualDisplayController::VirtualDisplayController(platform::VirtualDisplays& displays,
                                                   runtime::Logger log)
    : m_displays(displays), m_log(std::move(log)) {}

// Releasing here means the monitor never outlives its controller.
VirtualDisplayController::~VirtualDisplayController() {
  release();
}

std::vector<VirtualDisplayAvailability> VirtualDisplayController::availability() {
  // Pointers into the static table, sorted by name so the report order does not follow the table's
  // order: CGVirtualDisplay, a prefix of the others, comes first, then Descriptor, Mode and
  // Settings.
  std::vector<const ClassNeeds*> classes;
  for (const auto& c : needs())
    classes.push_back(&c);
  std::sort(classes.begin(), classes.end(), [](auto a, auto b) { return a->name < b->name; });

  std::vector<VirtualDisplayAvailability> entries;
  for (const auto* c : classes) {
    const std::string name(c->name);
    // The class entry precedes its selectors, and the selectors are still probed when the class is
    // missing. The current table yields 4 class entries plus 3+9+2+1 selector entries, 19 in all.
    entries.push_back({"virtualDisplay.class." + name, m_displays.hasClass(name)});
    for (auto selector : c->selectors)
      entries.push_back({"virtualDisplay.selector." + name + "." + std::string(selector),
                         m_displays.respondsTo(name, selector)});
  }
  return entries;
}

std::optional<std::uint32_t> VirtualDisplayController::create(std::uint32_t width,
                                                              std::uint32_t height, bool hiDPI) {
  // The probe runs on every call. Returning here, before release(), leaves any held display in
  // place.
  if (!virtualDisplayAvailable(availability()))
    return std::nullopt;
  // Only one virtual display exists at a time: the old one goes before the new one is made.
  release();

  // The descriptor's pixel maxima are exactly the requested sides, so the first mode fills the
  // whole display.
  platform::VirtualDisplayDescriptor descriptor;
  descriptor.name = kVirtualDisplayName;
  descriptor.maxPixelsWide = width;
  descriptor.maxPixelsHigh = height;
  descriptor.sizeInMillimeters = {286, 214};
  descriptor.serialNum = 1;
  descriptor.productID = 0x5154;
  descriptor.vendorID = 0x2955;
  descriptor.queueLabel = "qelhost.virtualdisplay";

  platform::VirtualDisplaySettings settings;
  settings.hiDPI = hiDPI;
  settings.modes.push_back({width, height, kRefreshRate});
  // The second mode halves each side with integer division, for example 2560x1600 gives 1280x800
  // and an odd 1025 gives 512.
  if (hiDPI)
    settings.modes.push_back({width / 2, height / 2, kRefreshRate});

  // A failed platform create stores nullopt, so after it no display is held, because the old one
  // was already released.
  m_display = m_displays.create(descriptor, settings);
  return m_display;
}

std::optional<std::uint32_t> VirtualDisplayController::createRequested(std::int64_t width,
                                                                       std::int64_t height,
                                                                       bool hiDPI) {
  // Bounds are inclusive and checked while still 64-bit, so negative or oversized values are
  // refused here instead of wrapping when cast to uint32.
  if (width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide) {
    m_log.error(
        "virtual display: refused a %lldx%lld display: each side must be %lld to %lld "
        "pixels",
        width, height, kMinSide, kMaxSide);
    return std::nullopt;
  }
  return create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), hiDPI);
}

void VirtualDisplayController::release() {
  // std::exchange clears m_display before the platform call, so a second release() or the
  // destructor afterwards calls nothing.
  if (auto id = std::exchange(m_display, std::nullopt))
    m_displays.release(*id);
}

}  // namespace qel::host::video
