#include "platform/linux/system/LogindSessionEvents.hpp"

#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/linux/system/Logind.hpp"

namespace qel::host::linux_system {

namespace {

std::expected<std::string, std::string> sessionPathOf(DBusBus& bus) {
  const DBusMethod manager{logind::kService, logind::kManagerPath, logind::kManagerInterface, ""};
  std::expected<DBusMessagePtr, std::string> reply;
  if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id) {
    auto method = manager;
    method.member = "GetSession";
    reply = bus.call(method,
                     [id = std::string(id)](DBusMessageIter& args) { appendDBusString(args, id); });
  } else {
    auto method = manager;
    method.member = "GetSessionByPID";
    reply = bus.call(method, [](DBusMessageIter& args) {
      const dbus_uint32_t pid = static_cast<dbus_uint32_t>(::getpid());
      dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &pid);
    });
  }
  if (!reply)
    return std::unexpected(reply.error());
  DBusMessageIter iter;
  std::optional<std::string> path;
  if (dbus_message_iter_init(reply->get(), &iter))
    path = readDBusString(iter);
  if (!path || path->empty())
    return std::unexpected("logind named no session");
  return *path;
}

// The session's Boolean property `name`; none when it cannot be read.
std::optional<bool> sessionProperty(DBusBus& bus, const std::string& session,
                                    const std::string& name) {
  auto reply = bus.call({logind::kService, session, logind::kPropertiesInterface, "Get"},
                        [&name](DBusMessageIter& args) {
                          appendDBusString(args, logind::kSessionInterface);
                          appendDBusString(args, name);
                        });
  if (!reply)
    return std::nullopt;
  DBusMessageIter iter;
  if (!dbus_message_iter_init(reply->get(), &iter))
    return std::nullopt;
  return readDBusVariantBool(iter);
}

}  // namespace

std::expected<std::unique_ptr<LogindSessionEvents>, std::string> LogindSessionEvents::open(
    std::shared_ptr<DBusBus> bus) {
  auto session = sessionPathOf(*bus);
  if (!session)
    return std::unexpected(session.error());
  return std::unique_ptr<LogindSessionEvents>(
      new LogindSessionEvents(std::move(bus), std::move(*session)));
}

LogindSessionEvents::LogindSessionEvents(std::shared_ptr<DBusBus> bus, std::string session)
    : m_bus(std::move(bus)), m_session(std::move(session)) {}

base::Subscription LogindSessionEvents::observe(platform::SessionHandlers handlers) {
  auto shared = std::make_shared<platform::SessionHandlers>(std::move(handlers));
  auto call = [](const std::function<void()>& handler) {
    if (handler)
      handler();
  };
  auto reportLock = [shared, call](bool locked) {
    call(locked ? shared->screenLocked : shared->screenUnlocked);
  };
  // logind's Lock and Unlock ask the screen locker to act; they do not say that it did. Many
  // lockers answer Lock and never tell logind when they end, so the lock is what the session's
  // LockedHint says, read again at each request. A logind that has no LockedHint has no word on
  // the lock at all: its requests are not taken for a lock that nothing would ever end.
  auto readLock = [reportLock, bus = std::weak_ptr<DBusBus>(m_bus),
                   session = m_session](DBusMessage&) {
    if (auto alive = bus.lock())
      if (auto locked = sessionProperty(*alive, session, "LockedHint"))
        reportLock(*locked);
  };
  auto subscriptions = std::make_shared<std::vector<base::Subscription>>();
  for (const char* request : {"Lock", "Unlock"})
    subscriptions->push_back(
        m_bus->onSignal(logind::kService, m_session, logind::kSessionInterface, request, readLock));
  // What the screen locker says once it has locked or unlocked, and whether the session is the
  // seat's active one. A property announced without its value is read.
  subscriptions->push_back(m_bus->onSignal(
      logind::kService, m_session, logind::kPropertiesInterface, "PropertiesChanged",
      [shared, call, reportLock, bus = std::weak_ptr<DBusBus>(m_bus),
       session = m_session](DBusMessage& m) {
        DBusMessageIter iter;
        if (!dbus_message_iter_init(&m, &iter) ||
            readDBusString(iter) != std::string(logind::kSessionInterface))
          return;
        auto changed = readDBusBoolDictionary(iter);
        if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
          DBusMessageIter names;
          dbus_message_iter_recurse(&iter, &names);
          while (auto name = readDBusString(names))
            if (*name == "LockedHint" || *name == "Active")
              if (auto alive = bus.lock())
                if (auto value = sessionProperty(*alive, session, *name))
                  changed[*name] = *value;
        }
        if (const auto locked = changed.find("LockedHint"); locked != changed.end())
          reportLock(locked->second);
        if (const auto active = changed.find("Active"); active != changed.end())
          call(active->second ? shared->sessionActivated : shared->sessionResigned);
      }));
  subscriptions->push_back(
      m_bus->onSignal(logind::kService, logind::kManagerPath, logind::kManagerInterface,
                      "PrepareForSleep", [shared, call](DBusMessage& m) {
                        DBusMessageIter iter;
                        if (!dbus_message_iter_init(&m, &iter))
                          return;
                        if (const auto starting = readDBusBool(iter))
                          call(*starting ? shared->displaysSlept : shared->displaysWoke);
                      }));
  return base::Subscription([subscriptions] { subscriptions->clear(); });
}

bool LogindSessionEvents::publishesLockedHint() {
  return sessionProperty(*m_bus, m_session, "LockedHint").has_value();
}

std::optional<platform::SessionDictionary> LogindSessionEvents::currentSession() {
  platform::SessionDictionary session{
      .onConsole = sessionProperty(*m_bus, m_session, "Active"),
      .screenIsLocked = sessionProperty(*m_bus, m_session, "LockedHint")};
  if (!session.onConsole && !session.screenIsLocked)
    return std::nullopt;
  return session;
}

}  // namespace qel::host::linux_system
