// One connection to a message bus (the system bus, or the user session's) through libdbus, the
// library Avahi's client already brings. Method calls wait for their answer; signals are read on
// the main executor, which watches the connection's socket.
//
// Main thread only: the connection is used by one thread.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Types.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::linux_system {

struct DBusMessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using DBusMessagePtr = std::unique_ptr<DBusMessage, DBusMessageUnref>;

// What a method call names: where it goes and what it asks.
struct DBusMethod {
  std::string destination, path, interface, member;
};

class DBusBus {
 public:
  enum class Which : std::uint8_t { system, session };
  // How long a call waits for its answer: the services asked answer at once or not at all.
  static constexpr std::chrono::milliseconds kCallTimeout{1000};

  // The bus, or why there is none. The system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else
  // the standard socket; the session bus only the one DBUS_SESSION_BUS_ADDRESS names (a bus is
  // never started on demand). Signals are read on `main`, which outlives the bus.
  static std::expected<std::shared_ptr<DBusBus>, std::string> open(Which which,
                                                                   runtime::Executor& main);
  ~DBusBus();
  DBusBus(const DBusBus&) = delete;
  DBusBus& operator=(const DBusBus&) = delete;

  // Calls `method` with the arguments `append` adds (may be empty) and waits for the answer: the
  // reply, or the error's text.
  std::expected<DBusMessagePtr, std::string> call(
      const DBusMethod& method, const std::function<void(DBusMessageIter&)>& append = {});

  // Hands every signal `member` of `interface` sent by `sender` on `path` to `handler`, on the
  // main executor, until the subscription ends. A well-known `sender` names whoever owns that name
  // at the time: a signal is taken only from the name's current owner, followed as it changes,
  // whoever else sends one like it (to everyone, or to this program alone).
  base::Subscription onSignal(const std::string& sender, const std::string& path,
                              const std::string& interface, const std::string& member,
                              std::function<void(DBusMessage&)> handler);

  // This program's own name on the bus (":1.42").
  std::string uniqueName() const;

 private:
  struct Signal {
    std::string sender, path, interface, member;
    std::shared_ptr<std::function<void(DBusMessage&)>> handler;
  };
  // Who owns a well-known name now (empty while no one does), for as long as a subscription
  // needs it.
  struct NameOwner {
    std::string owner;
    int users = 0;
  };
  DBusBus(DBusConnection* connection, runtime::Executor& main);
  static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* self);
  void readAndDispatch();
  void followOwner(const std::string& name);
  void unfollowOwner(const std::string& name);
  void ownerChanged(DBusMessage& message);
  bool sentBy(const std::string& sender, DBusMessage& message) const;
  // Messages a waiting call read ahead stay queued until dispatched: after each call.
  void dispatchLater();

  DBusConnection* m_connection;
  runtime::Executor& m_main;
  base::Subscription m_watch;
  std::map<std::uint64_t, Signal> m_signals;
  std::map<std::string, NameOwner> m_owners;
  std::uint64_t m_nextSignal = 1;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Readers of reply arguments; none when the argument is of another type. Each moves `iter` on.
std::optional<bool> readDBusBool(DBusMessageIter& iter);
std::optional<std::string> readDBusString(DBusMessageIter& iter);
// A variant holding a Boolean.
std::optional<bool> readDBusVariantBool(DBusMessageIter& iter);
// The Booleans of an a{sv} dictionary, by name; members of other types are left out.
std::map<std::string, bool> readDBusBoolDictionary(DBusMessageIter& iter);
// Appends a string.
void appendDBusString(DBusMessageIter& iter, const std::string& text);

}  // namespace qel::host::linux_system
