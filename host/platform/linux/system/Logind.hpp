// The names systemd-logind answers under on the system bus, and whether it answers.
#pragma once

#include <expected>
#include <string>

#include "platform/linux/system/DBusBus.hpp"

namespace qel::host::linux_system::logind {

inline constexpr char kService[] = "org.freedesktop.login1";
inline constexpr char kManagerPath[] = "/org/freedesktop/login1";
inline constexpr char kManagerInterface[] = "org.freedesktop.login1.Manager";
inline constexpr char kSessionInterface[] = "org.freedesktop.login1.Session";
inline constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// Main thread. Nothing when logind answers on `bus`; else the bus's text for why not.
std::expected<void, std::string> answers(DBusBus& bus);

}  // namespace qel::host::linux_system::logind
