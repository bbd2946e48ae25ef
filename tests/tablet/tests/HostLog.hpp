// What the program tests read in qelhost's log: the port it listens on for tablets on the local
// network and the pairing code it shows for a tablet.
#pragma once

#include <chrono>
#include <optional>
#include <regex>
#include <string>

#include "ChildProcess.hpp"
#include "ProgramLog.hpp"

namespace qel::tablet {

inline const std::string kQelhost = QELHOST_BINARY;
inline const std::string kTablet = QEL_TABLET_BINARY;

using host::testing::firstMatch;

// Waits until `host` has logged that port (the answer), has ended, or `limit` has passed (none).
inline std::optional<std::string> waitForLoggedPort(host::testing::ChildProcess& host,
                                                    std::chrono::milliseconds limit) {
  return host::testing::waitForLogged(
      host, "listening for tablets on the local network on port (\\d+)", limit);
}

// `device` is matched literally.
inline std::optional<std::string> loggedPairingCode(const std::string& log,
                                                    const std::string& device) {
  const std::string literal =
      std::regex_replace(device, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  return firstMatch(log, "pairing code for " + literal + ": (\\d{6})");
}

}  // namespace qel::tablet
