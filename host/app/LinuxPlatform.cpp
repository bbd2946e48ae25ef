/*
 * Assembles the real program's platform one facility at a time. As each part is made, a line
 * saying which implementation serves it, and why any fallback was taken, is pushed onto `choices`,
 * which becomes the platform's report. The order matters in places: the log sink comes first
 * because later parts log into it, and the user defaults come before the event sink because the
 * pen tablet setting is read from them. The desktop entries are read once and passed on. Helpers
 * for the virtual displays and for power and the session add their own report lines as they decide
 * what to use.
 */
#include "app/LinuxPlatform.hpp"

#include <cstdlib>

#include "platform/linux/av/LibavVideoCompression.hpp"
#include "platform/linux/input/LinuxEventSink.hpp"
#include "platform/linux/system/AvahiServiceAdvertiser.hpp"
#include "platform/linux/system/DBusBus.hpp"
#include "platform/linux/system/LinuxAppPaths.hpp"
#include "platform/linux/system/LinuxChildProcesses.hpp"
#include "platform/linux/system/LinuxLinkTypes.hpp"
#include "platform/linux/system/Logind.hpp"
#include "platform/linux/system/LogindSessionEvents.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"
#include "platform/linux/system/SysfsUsbDevices.hpp"
#include "platform/linux/system/XdgLoginItem.hpp"
#include "platform/linux/x11/DesktopPowerAssertions.hpp"
#include "platform/linux/x11/RandrVirtualDisplays.hpp"
#include "platform/linux/x11/X11AppCatalog.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/X11HotKeys.hpp"
#include "platform/linux/x11/X11KeyboardLayouts.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"
#include "platform/linux/x11/X11WindowCatalog.hpp"
#include "platform/linux/x11/X11WindowControl.hpp"
#include "platform/linux/x11/X11Workspace.hpp"
#include "platform/linux/x11/XConnection.hpp"
#include "platform/qt/QtImageCodec.hpp"
#include "platform/standin/LocalCloudStore.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "platform/standin/RecordedVirtualDisplays.hpp"
#include "platform/standin/ScriptedDesktopSessionEvents.hpp"
#include "platform/standin/ScriptedServiceBrowser.hpp"
#include "runtime/LogFlood.hpp"
#include "settings/LocalSettings.hpp"

namespace qel::host::app {

namespace {

// RandR's when the X server has an output without a monitor to make a display on; else a
// facility that reports itself missing, so that a tablet is never offered one. The report says
// which, and why not.
std::unique_ptr<platform::VirtualDisplays> makeVirtualDisplays(runtime::LogSink& logs,
                                                               std::vector<std::string>& choices) {
  // open() gives either the RandR facility or an error text; the empty name is passed as it is to
  // every X facility in this file.
  auto randr = linux_x11::RandrVirtualDisplays::open(
      "", runtime::Logger(logs, runtime::kHostSubsystem, "session"));
  if (randr) {
    choices.push_back("virtual displays: X server (RandR, on an output without a monitor: " +
                      (*randr)->firstOutputName() + ")");
    // Moved out of the result, so the caller owns the RandR facility alone.
    return std::move(*randr);
  }
  auto missing = std::make_unique<standin::RecordedVirtualDisplays>();
  missing->removeClass("CGVirtualDisplay");
  // The reason RandR could not be used goes into the report line in parentheses.
  choices.push_back("virtual displays: none (" + randr.error() + ")");
  return missing;
}

// Power and the session through systemd-logind where it answers on the system bus (and the
// session's screen saver where one answers on the session bus); where none does, sleep is held
// off only as far as the X server allows and the session is never locked or asleep.
struct PowerAndSession {
  // Always set by makePowerAndSession(), with or without logind.
  std::unique_ptr<platform::PowerAssertions> power;
  std::unique_ptr<platform::DesktopSessionEvents> session;
};

// logind is kept only when the system bus opens and logind answers on it. noLogind holds the text
// of whichever step failed first; if the bus opens but logind does not answer, the bus is dropped.
PowerAndSession makePowerAndSession(runtime::Executor& main, runtime::LogSink& logs,
                                    std::vector<std::string>& choices) {
  std::shared_ptr<linux_system::DBusBus> logind;
  std::string noLogind;
  if (auto bus = linux_system::DBusBus::open(linux_system::DBusBus::Which::system, main)) {
    if (auto answered = linux_system::logind::answers(**bus))
      logind = std::move(*bus);
    else
      noLogind = answered.error();
  } else {
    noLogind = bus.error();
  }
  // The session bus is opened on its own terms: if it fails, the power assertions simply get no
  // session backend, and nothing is reported about it.
  auto session = linux_system::DBusBus::open(linux_system::DBusBus::Which::session, main);
  const std::string display =
      "display sleep: the X screen saver extension, and the session's screen saver where one "
      "answers";
  // The display-sleep sentence ends both versions of the line; only the idle-sleep part depends on
  // logind.
  choices.push_back(logind ? "power assertions: logind (an \"idle\" inhibitor holds off idle "
                             "sleep); " +
                                 display
                           : "power assertions: idle sleep recorded only, not held off (no logind "
                             "answers: " +
                                 noLogind + "); " + display);
  PowerAndSession made;
  // Power assertions are made in every case, with a null logind when none answered, so the
  // facility itself decides what it can hold off.
  made.power = std::make_unique<linux_x11::DesktopPowerAssertions>(
      linux_x11::DesktopPowerAssertions::Backends{
          .logind = logind, .session = session ? *session : nullptr, .xDisplay = ""},
      runtime::Logger(logs, runtime::kHostSubsystem, "session"));
  if (logind) {
    if (auto events = linux_system::LogindSessionEvents::open(logind)) {
      choices.push_back("session events: logind (session " + (*events)->sessionPath() +
                        ((*events)->publishesLockedHint()
                             ? ": LockedHint read at Lock and Unlock, Active, PrepareForSleep)"
                             : ": Active, PrepareForSleep; no LockedHint, so the screen lock is "
                               "not followed)"));
      made.session = std::move(*events);
      return made;
    } else {
      noLogind = "no session of this program: " + events.error();
    }
  }
  // Reached both when logind never answered and when it answered but its session events could not
  // be opened.
  choices.push_back("session events: simulated (no logind answers: " + noLogind +
                    "; never locked, displays always awake)");
  made.session = std::make_unique<standin::ScriptedDesktopSessionEvents>(main);
  return made;
}

}  // namespace

// Empty values of the two program variables count as unset.
std::unique_ptr<linux_x11::DesktopPermissions> makeLinuxPermissions(
    runtime::LogSink& logs, linux_x11::PermissionsCopy copy) {
  linux_x11::DesktopPermissions::Options options{.copy = copy};
  if (const char* file = std::getenv(kPermissionsFileVariable); file && *file)
    options.simulatedFile = file;
  if (const char* tool = std::getenv(kResetToolVariable); tool && *tool)
    options.resetTool = tool;
  // Unlike the two variables above, XDG_SESSION_TYPE is copied even when it is set but empty.
  if (const char* session = std::getenv("XDG_SESSION_TYPE"))
    options.sessionType = session;
  return std::make_unique<linux_x11::DesktopPermissions>(
      std::move(options), runtime::Logger(logs, runtime::kHostSubsystem, "permissions"));
}

// The parts are made in report order, and each report line is pushed right after the part it
// describes.
platform::Platform makeLinuxPlatform(runtime::Executor& main, std::string version) {
  std::vector<std::string> choices;
  // The flood limiter wraps standard error and uses main's clock. It is made first because the
  // defaults, permissions and helpers below log through it.
  auto logSink = std::make_unique<runtime::FloodLimitedLogSink>(
      std::make_unique<runtime::StderrLogSink>(), main.clock());
  auto appPaths = linux_system::makeLinuxAppPaths(version);
  std::unique_ptr<platform::UserDefaults> userDefaults;
  // When no defaults file can be named, the settings live in memory, so nothing set in this run is
  // kept.
  if (auto file = linux_system::defaultsFile(*appPaths)) {
    // Gets a raw pointer; the unique_ptr is moved into the returned platform later, which leaves
    // the sink object where it is, so the pointer stays valid.
    userDefaults = linux_system::makeQSettingsDefaults(*file, logSink.get());
    choices.push_back("user defaults: " + file->string());
  } else {
    userDefaults = std::make_unique<standin::MemoryDefaults>();
    choices.push_back("user defaults: in memory (no configuration folder)");
  }
  // The matching LocalCloudStore is only made in the return statement below.
  choices.push_back("synced store: simulated, no account");
  auto layouts = std::make_unique<linux_x11::X11KeyboardLayouts>(main);
  choices.push_back(layouts->connected() ? "keyboard layouts: X server (xkbcommon)"
                                         : "keyboard layouts: none (no X display)");
  // Holds on to *layouts; moving the unique_ptr into the platform later does not move the layouts
  // object.
  auto keyTranslator = std::make_unique<linux_x11::X11KeyTranslator>(*layouts);
  auto hotKeys = std::make_unique<linux_x11::X11HotKeys>("", main);
  choices.push_back(hotKeys->connected()
                        ? "global shortcuts: X server (key grabs on the root window)"
                        : "global shortcuts: none (no X display at start-up)");
  linux_input::LinuxEventSinkRequest eventSinkRequest;
  // Read from whichever defaults were chosen above, so with in-memory defaults it is whatever
  // loadSetting gives for an unset value.
  eventSinkRequest.penTabletWanted =
      settings::loadSetting(*userDefaults, settings::kPenTabletDevice);
  // QELHOST_UINPUT names another uinput device file (tests name one that is not there).
  if (const char* uinputFile = std::getenv("QELHOST_UINPUT"); uinputFile && *uinputFile)
    eventSinkRequest.uinputFile = uinputFile;
  // The result carries the sink, its report line and the pen tablet, each used separately below.
  auto events = linux_input::makeLinuxEventSink(eventSinkRequest);
  choices.push_back(events.report);
  // The same flag chooses the report line and is passed to the video compression, so the report
  // matches what is built.
  const bool softwareHevc = linux_av::softwareHevcAllowedByEnvironment();
  choices.push_back(softwareHevc
                        ? "video compression: libavcodec (HEVC: hardware, else libx265; H.264: "
                          "hardware, else libx264)"
                        : "video compression: libavcodec (HEVC: hardware only; H.264: hardware, "
                          "else libx264)");
  // Only a positive value is reported; the value is passed on to the compression either way.
  const std::int64_t fixedBitrate = linux_av::fixedBitrateFromEnvironment();
  if (fixedBitrate > 0)
    choices.push_back("video bit rate: " + std::to_string(fixedBitrate) +
                      " bit/s whatever the quality (QELHOST_VIDEO_BITRATE)");

  // The capture facilities open connections of their own when asked, so an X server that comes
  // later still serves them; the report says whether one answers now.
  const std::string reach = linux_x11::XConnection::open("") ? "" : "; no X display at start-up";
  choices.push_back("displays: X server (RandR)" + reach);
  choices.push_back("window list: X server (EWMH, XRes)" + reach);
  choices.push_back("screen capture: X server (MIT-SHM, Composite, Damage, XFixes)" + reach);
  // The report below checks the permissions file variable the same way makeLinuxPermissions()
  // does, so it names the simulated file exactly when one is used.
  auto permissions = makeLinuxPermissions(*logSink, linux_x11::PermissionsCopy::running);
  if (const char* file = std::getenv(kPermissionsFileVariable); file && *file)
    choices.push_back(std::string("permissions: simulated by ") + file +
                      " over the X server's answers");
  else
    choices.push_back(
        "permissions: X server, read once (input with XTEST, screen capture as the server "
        "allows; local network always)");
  choices.push_back("window control: X server (EWMH, else direct)" + reach);
  // The desktop entries are read once, for the workspace's app keys and the catalog's names.
  auto entries = linux_system::readDesktopEntries(linux_system::desktopEntryDirs());
  auto workspace = std::make_unique<linux_x11::X11Workspace>("", main, entries);
  choices.push_back(workspace->connected()
                        ? "workspace: X server (EWMH active window, desktop entries)"
                        : "workspace: none (no X display at start-up)");
  auto appCatalog = std::make_unique<linux_x11::X11AppCatalog>("", std::move(entries));
  choices.push_back(
      "installed applications: desktop entries (icons from the icon theme or the window's own)");
  choices.push_back("images: Qt (PNG, JPEG)");
  // Both helpers append their own lines, so those lines land at this point in the report.
  auto virtualDisplays = makeVirtualDisplays(*logSink, choices);
  auto powerAndSession = makePowerAndSession(main, *logSink, choices);
  auto loginItem = std::make_unique<linux_system::XdgLoginItem>(*appPaths);
  choices.push_back("login item: XDG autostart entry");
  choices.push_back(
      "link types: network interfaces (getifaddrs, sysfs); paths followed through rtnetlink");
  choices.push_back("service announcement: Avahi (waits while no daemon runs)");
  // Linux guards the local network with no permission: every browse finds it open.
  choices.push_back("local network permission: granted (Linux has none to ask for)");
  choices.push_back("child processes: posix_spawn, running processes from /proc");
  choices.push_back("USB devices: sysfs (/sys/bus/usb/devices)");

  // Each owned part is moved in here; choices is moved last of the vectors, after every helper has
  // finished writing to it.
  return {
      .shared = {},
      .logSink = std::move(logSink),
      .appPaths = std::move(appPaths),
      .userDefaults = std::move(userDefaults),
      .cloudKeyValueStore = std::make_unique<standin::LocalCloudStore>(main),
      .keyboardLayouts = std::move(layouts),
      .keyTranslator = std::move(keyTranslator),
      .hotKeys = std::move(hotKeys),
      .eventSink = std::move(events.sink),
      .videoCompression = linux_av::makeLibavVideoCompression(
          {.allowSoftwareHevc = softwareHevc, .fixedBitsPerSecond = fixedBitrate}),
      .displayCatalog = std::make_unique<linux_x11::X11DisplayCatalog>("", main),
      .windowCatalog = std::make_unique<linux_x11::X11WindowCatalog>(""),
      .screenCapture = std::make_unique<linux_x11::X11ScreenCapture>(""),
      .permissions = std::move(permissions),
      .windowControl = std::make_unique<linux_x11::X11WindowControl>(""),
      .workspace = std::move(workspace),
      .appCatalog = std::move(appCatalog),
      .imageCodec = std::make_unique<qt::QtImageCodec>(),
      .virtualDisplays = std::move(virtualDisplays),
      .powerAssertions = std::move(powerAndSession.power),
      .loginItem = std::move(loginItem),
      .sessionEvents = std::move(powerAndSession.session),
      .linkTypes = linux_system::makeLinuxLinkTypes(main),
      .serviceAdvertiser = linux_system::makeAvahiServiceAdvertiser(),
      .serviceBrowser = standin::ScriptedServiceBrowser::alwaysGranted(),
      .childProcesses = linux_system::makeLinuxChildProcesses(),
      .usbDevices = linux_system::makeSysfsUsbDevices(),
      .choices = std::move(choices),
      .penTablet = events.penTablet,
  };
}

}  // namespace qel::host::app
