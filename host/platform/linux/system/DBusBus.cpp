#include "platform/linux/system/DBusBus.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace qel::host::linux_system {

namespace {

std::string takeError(DBusError& error, const char* otherwise) {
  std::string text = dbus_error_is_set(&error) ? std::string(error.message ? error.message : "")
                                               : std::string(otherwise);
  dbus_error_free(&error);
  return text;
}

std::string matchRule(const std::string& sender, const std::string& path,
                      const std::string& interface, const std::string& member) {
  return "type='signal',sender='" + sender + "',path='" + path + "',interface='" + interface +
         "',member='" + member + "'";
}

std::string ownerChangeRule(const std::string& name) {
  return matchRule(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameOwnerChanged") +
         ",arg0='" + name + "'";
}

// A name that stands for whoever owns it, as opposed to one connection's own name (":1.42") or the
// bus itself, which no one else can send as.
bool isWellKnown(const std::string& name) {
  return !name.empty() && name.front() != ':' && name != DBUS_SERVICE_DBUS;
}

}  // namespace

std::expected<std::shared_ptr<DBusBus>, std::string> DBusBus::open(Which which,
                                                                   runtime::Executor& main) {
  // The address is read afresh each time (libdbus's own lookup keeps the first one it found).
  std::string address;
  if (which == Which::system) {
    const char* named = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    address = named && *named ? named : "unix:path=/run/dbus/system_bus_socket";
  } else {
    // Without an address libdbus would start a bus of its own for the X display: one that
    // outlives this program. Only a bus that exists is used.
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!named || !*named || std::strncmp(named, "autolaunch:", 11) == 0)
      return std::unexpected("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
    address = named;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  if (!connection)
    return std::unexpected(takeError(error, "the bus cannot be reached"));
  if (!dbus_bus_register(connection, &error)) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return std::unexpected(takeError(error, "the bus did not take this program"));
  }
  dbus_error_free(&error);
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  return std::shared_ptr<DBusBus>(new DBusBus(connection, main));
}

DBusBus::DBusBus(DBusConnection* connection, runtime::Executor& main)
    : m_connection(connection), m_main(main) {
  dbus_connection_add_filter(m_connection, &DBusBus::filter, this, nullptr);
  int fd = -1;
  if (dbus_connection_get_unix_fd(m_connection, &fd))
    m_watch = m_main.watchReadable(fd, [this, alive = std::weak_ptr<bool>(m_alive)] {
      if (alive.lock())
        readAndDispatch();
    });
}

DBusBus::~DBusBus() {
  m_alive.reset();
  m_watch.reset();
  dbus_connection_remove_filter(m_connection, &DBusBus::filter, this);
  dbus_connection_close(m_connection);
  dbus_connection_unref(m_connection);
}

void DBusBus::readAndDispatch() {
  if (!dbus_connection_read_write(m_connection, 0)) {
    // The bus has gone: nothing more will come.
    m_main.post([this, alive = std::weak_ptr<bool>(m_alive)] {
      if (alive.lock())
        m_watch.reset();
    });
    return;
  }
  while (dbus_connection_dispatch(m_connection) == DBUS_DISPATCH_DATA_REMAINS) {
  }
}

void DBusBus::dispatchLater() {
  m_main.post([this, alive = std::weak_ptr<bool>(m_alive)] {
    if (alive.lock())
      while (dbus_connection_dispatch(m_connection) == DBUS_DISPATCH_DATA_REMAINS) {
      }
  });
}

std::expected<DBusMessagePtr, std::string> DBusBus::call(
    const DBusMethod& method, const std::function<void(DBusMessageIter&)>& append) {
  DBusMessagePtr message(dbus_message_new_method_call(method.destination.c_str(),
                                                      method.path.c_str(), method.interface.c_str(),
                                                      method.member.c_str()));
  if (!message)
    return std::unexpected("out of memory");
  if (append) {
    DBusMessageIter iter;
    dbus_message_iter_init_append(message.get(), &iter);
    append(iter);
  }
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(
      m_connection, message.get(), static_cast<int>(kCallTimeout.count()), &error);
  dispatchLater();
  if (!reply)
    return std::unexpected(takeError(error, "no answer"));
  dbus_error_free(&error);
  return DBusMessagePtr(reply);
}

base::Subscription DBusBus::onSignal(const std::string& sender, const std::string& path,
                                     const std::string& interface, const std::string& member,
                                     std::function<void(DBusMessage&)> handler) {
  if (isWellKnown(sender))
    followOwner(sender);
  // The rule spares this program the broadcasts of others; a signal sent to this program alone
  // passes any rule, so the filter checks the sender again.
  const std::string rule = matchRule(sender, path, interface, member);
  // Without an error to fill, the rule is sent without waiting for the bus's answer.
  dbus_bus_add_match(m_connection, rule.c_str(), nullptr);
  dbus_connection_flush(m_connection);
  const auto token = m_nextSignal++;
  m_signals.emplace(
      token, Signal{sender, path, interface, member,
                    std::make_shared<std::function<void(DBusMessage&)>>(std::move(handler))});
  return base::Subscription([this, alive = std::weak_ptr<bool>(m_alive), token, rule, sender] {
    if (!alive.lock())
      return;
    m_signals.erase(token);
    dbus_bus_remove_match(m_connection, rule.c_str(), nullptr);
    if (isWellKnown(sender))
      unfollowOwner(sender);
    dbus_connection_flush(m_connection);
  });
}

std::string DBusBus::uniqueName() const {
  const char* name = dbus_bus_get_unique_name(m_connection);
  return name ? name : "";
}

void DBusBus::followOwner(const std::string& name) {
  if (auto known = m_owners.find(name); known != m_owners.end()) {
    ++known->second.users;
    return;
  }
  // Changes are heard before the owner is asked, so none falls between the two; one heard while
  // the question waits names the same owner as the answer or a later one, and is applied after.
  const auto rule = ownerChangeRule(name);
  dbus_bus_add_match(m_connection, rule.c_str(), nullptr);
  auto& followed = m_owners[name];
  followed.users = 1;
  auto reply = call({DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner"},
                    [&name](DBusMessageIter& args) { appendDBusString(args, name); });
  DBusMessageIter iter;
  // No owner yet (the bus answers with an error): nothing is taken until one comes.
  if (reply && dbus_message_iter_init(reply->get(), &iter))
    followed.owner = readDBusString(iter).value_or("");
}

void DBusBus::unfollowOwner(const std::string& name) {
  const auto known = m_owners.find(name);
  if (known == m_owners.end() || --known->second.users > 0)
    return;
  m_owners.erase(known);
  dbus_bus_remove_match(m_connection, ownerChangeRule(name).c_str(), nullptr);
}

void DBusBus::ownerChanged(DBusMessage& message) {
  DBusMessageIter iter;
  if (!dbus_message_iter_init(&message, &iter))
    return;
  const auto name = readDBusString(iter);
  const auto before = readDBusString(iter);
  const auto now = readDBusString(iter);
  if (!name || !before || !now)
    return;
  if (auto known = m_owners.find(*name); known != m_owners.end())
    known->second.owner = *now;
}

bool DBusBus::sentBy(const std::string& sender, DBusMessage& message) const {
  const char* from = dbus_message_get_sender(&message);
  if (!from || !*from)
    return false;
  if (!isWellKnown(sender))
    return sender == from;
  const auto known = m_owners.find(sender);
  return known != m_owners.end() && !known->second.owner.empty() && known->second.owner == from;
}

DBusHandlerResult DBusBus::filter(DBusConnection*, DBusMessage* message, void* data) {
  auto& self = *static_cast<DBusBus*>(data);
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  // Only the bus itself sends as the bus: no one else can say who owns a name.
  if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
      dbus_message_has_sender(message, DBUS_SERVICE_DBUS) &&
      dbus_message_has_path(message, DBUS_PATH_DBUS))
    self.ownerChanged(*message);
  const char* path = dbus_message_get_path(message);
  // A handler may end subscriptions while it runs: the ones due are picked first.
  std::vector<std::shared_ptr<std::function<void(DBusMessage&)>>> due;
  for (const auto& [token, signal] : self.m_signals)
    if (path && signal.path == path &&
        dbus_message_is_signal(message, signal.interface.c_str(), signal.member.c_str()) &&
        self.sentBy(signal.sender, *message))
      due.push_back(signal.handler);
  for (const auto& handler : due)
    (*handler)(*message);
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

std::optional<bool> readDBusBool(DBusMessageIter& iter) {
  if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_BOOLEAN)
    return std::nullopt;
  dbus_bool_t value = FALSE;
  dbus_message_iter_get_basic(&iter, &value);
  dbus_message_iter_next(&iter);
  return value != FALSE;
}

std::optional<std::string> readDBusString(DBusMessageIter& iter) {
  const int type = dbus_message_iter_get_arg_type(&iter);
  if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH)
    return std::nullopt;
  const char* text = nullptr;
  dbus_message_iter_get_basic(&iter, &text);
  dbus_message_iter_next(&iter);
  return std::string(text ? text : "");
}

std::optional<bool> readDBusVariantBool(DBusMessageIter& iter) {
  if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
    return std::nullopt;
  DBusMessageIter inner;
  dbus_message_iter_recurse(&iter, &inner);
  dbus_message_iter_next(&iter);
  return readDBusBool(inner);
}

std::map<std::string, bool> readDBusBoolDictionary(DBusMessageIter& iter) {
  std::map<std::string, bool> values;
  if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
    return values;
  DBusMessageIter entries;
  dbus_message_iter_recurse(&iter, &entries);
  dbus_message_iter_next(&iter);
  while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&entries, &entry);
    const auto name = readDBusString(entry);
    const auto value = readDBusVariantBool(entry);
    if (name && value)
      values[*name] = *value;
    dbus_message_iter_next(&entries);
  }
  return values;
}

void appendDBusString(DBusMessageIter& iter, const std::string& text) {
  const char* data = text.c_str();
  dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &data);
}

}  // namespace qel::host::linux_system
