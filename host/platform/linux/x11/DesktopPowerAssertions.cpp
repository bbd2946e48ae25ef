/*
 * Holds off idle system sleep and idle display sleep, with each hold tracked under an id that is
 * handed out. create records a Held entry for the id, then fills it through holdIdleSleep (a
 * logind inhibitor descriptor) or holdDisplaySleep (a dedicated X connection with the screen saver
 * suspended, plus a session-bus cookie). release and the destructor pass each entry to
 * releaseHeld, which undoes whichever parts were actually taken.
 */
#include "platform/linux/x11/DesktopPowerAssertions.hpp"

#include <unistd.h>

#include <utility>

#include "platform/linux/system/Logind.hpp"
#include "platform/linux/x11/XConnection.hpp"

// Xlib last: its macros would rename what the headers above declare.
#include <X11/extensions/scrnsaver.h>

namespace qel::host::linux_x11 {

namespace {

constexpr char kWho[] = "Qelhost";
// Inhibit answers with a cookie that UnInhibit takes back; both calls go to the same object on the
// session bus.
const linux_system::DBusMethod kScreenSaverInhibit{"org.freedesktop.ScreenSaver",
                                                   "/org/freedesktop/ScreenSaver",
                                                   "org.freedesktop.ScreenSaver", "Inhibit"};
const linux_system::DBusMethod kScreenSaverUnInhibit{"org.freedesktop.ScreenSaver",
                                                     "/org/freedesktop/ScreenSaver",
                                                     "org.freedesktop.ScreenSaver", "UnInhibit"};

}  // namespace

DesktopPowerAssertions::DesktopPowerAssertions(Backends backends, runtime::Logger log)
    : m_backends(std::move(backends)), m_log(std::move(log)) {}

// Any entry not released by id is released here, so descriptors and connections do not outlive
// this object.
DesktopPowerAssertions::~DesktopPowerAssertions() {
  for (auto& [id, held] : m_held)
    releaseHeld(held);
}

std::uint32_t DesktopPowerAssertions::create(platform::AssertionType type, std::string_view name) {
  // Ids start at 1 and only grow, so a released id is not handed out again before the 32-bit
  // counter comes round.
  const std::uint32_t id = m_nextId++;
  // The entry exists before anything is attempted, so an id is returned even when every backend
  // fails.
  Held& held = m_held[id];
  held.type = type;
  // Every type other than idle system sleep is treated as display sleep.
  if (type == platform::AssertionType::PreventUserIdleSystemSleep)
    holdIdleSleep(held, name);
  else
    holdDisplaySleep(held, name);
  return id;
}

void DesktopPowerAssertions::release(std::uint32_t id) {
  const auto found = m_held.find(id);
  if (found == m_held.end())
    return;
  releaseHeld(found->second);
  m_held.erase(found);
}

// logind keeps the lock while any copy of the descriptor it hands out stays open.
void DesktopPowerAssertions::holdIdleSleep(Held& held, std::string_view name) {
  if (!m_backends.logind)
    return;
  // Arguments in logind's order: what, who, why, mode. "block" holds sleep off rather than only
  // delaying it.
  auto reply =
      m_backends.logind->call({linux_system::logind::kService, linux_system::logind::kManagerPath,
                               linux_system::logind::kManagerInterface, "Inhibit"},
                              [name = std::string(name)](DBusMessageIter& args) {
                                linux_system::appendDBusString(args, "idle");
                                linux_system::appendDBusString(args, kWho);
                                linux_system::appendDBusString(args, name);
                                linux_system::appendDBusString(args, "block");
                              });
  int fd = -1;
  // The descriptor is the lock itself; storing it in `held` keeps the lock until releaseHeld
  // closes it.
  if (reply &&
      dbus_message_get_args(reply->get(), nullptr, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID)) {
    held.inhibitor = fd;
    return;
  }
  // Logs either the bus error or the missing descriptor; the entry keeps inhibitor -1, so
  // releaseHeld closes nothing.
  m_log.info("power: logind refused the idle inhibitor: %{public}s",
             reply ? std::string("its answer holds no descriptor") : reply.error());
}

void DesktopPowerAssertions::holdDisplaySleep(Held& held, std::string_view name) {
  // The suspension lasts as long as the connection that asked for it.
  if (auto connection = XConnection::open(m_backends.xDisplay)) {
    int eventBase = 0, errorBase = 0;
    Display* dpy = (*connection)->get();
    // Suspension is asked for only where the extension exists. XSync makes the server act on it
    // before the connection is kept.
    if (XScreenSaverQueryExtension(dpy, &eventBase, &errorBase)) {
      XScreenSaverSuspend(dpy, True);
      XSync(dpy, False);
      // Keeping the connection in `held` keeps the suspension alive.
      held.screenSaver = std::move(*connection);
    } else {
      m_log.info("power: the X server has no screen saver extension to suspend");
    }
  }
  // The session screen saver is tried whatever happened with X; the two are independent.
  if (!m_backends.session)
    return;
  auto reply = m_backends.session->call(kScreenSaverInhibit,
                                        [name = std::string(name)](DBusMessageIter& args) {
                                          linux_system::appendDBusString(args, kWho);
                                          linux_system::appendDBusString(args, name);
                                        });
  // Without a UINT32 cookie in the answer nothing is stored, so nothing is uninhibited later.
  dbus_uint32_t cookie = 0;
  if (reply &&
      dbus_message_get_args(reply->get(), nullptr, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID))
    held.screenSaverCookie = cookie;
}

// Each part is cleared as it is undone (the descriptor set to -1, the connection moved out, the
// cookie exchanged for none), so a second run on the same entry does nothing more.
void DesktopPowerAssertions::releaseHeld(Held& held) {
  if (held.inhibitor >= 0)
    ::close(std::exchange(held.inhibitor, -1));
  // The connection moved into this local is destroyed at the end of the block, after the
  // suspension is lifted and synced.
  if (auto connection = std::move(held.screenSaver)) {
    XScreenSaverSuspend(connection->get(), False);
    XSync(connection->get(), False);
  }
  // The answer to UnInhibit is ignored.
  if (const auto cookie = std::exchange(held.screenSaverCookie, std::nullopt);
      cookie && m_backends.session)
    (void)m_backends.session->call(kScreenSaverUnInhibit, [cookie](DBusMessageIter& args) {
      const dbus_uint32_t value = *cookie;
      dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &value);
    });
}

}  // namespace qel::host::linux_x11
