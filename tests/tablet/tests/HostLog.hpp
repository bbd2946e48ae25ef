// What the program tests read in qelhost's log: the port it listens on for tablets on the local
// network and the pairing code it shows for a tablet.
#pragma once

#include <chrono>
#include <optional>
#include <regex>
#include <string>

#include "ChildProcess.hpp"

namespace qel::tablet {

inline const std::string kQelhost = QELHOST_BINARY;
inline const std::string kTablet = QEL_TABLET_BINARY;

// The first group of the first match of `pattern` in `log`, once it is there.
inline std::optional<std::string> firstMatch(const std::string& log, const std::string& pattern) {
  std::smatch match;
  if (std::regex_search(log, match, std::regex(pattern)))
    return match[1].str();
  return std::nullopt;
}

inline std::optional<std::string> loggedPort(const std::string& log) {
  return firstMatch(log, "listening for tablets on the local network on port (\\d+)");
}

// Waits until `host` has logged that port (the answer), has ended, or `limit` has passed (none).
inline std::optional<std::string> waitForLoggedPort(host::testing::ChildProcess& host,
                                                    std::chrono::milliseconds limit) {
  std::optional<std::string> port;
  host::testing::waitFor(
      [&] {
        port = loggedPort(host.errors());
        return port || host.wait(std::chrono::milliseconds(0));
      },
      limit);
  return port;
}

// `device` is matched literally.
inline std::optional<std::string> loggedPairingCode(const std::string& log,
                                                    const std::string& device) {
  const std::string literal =
      std::regex_replace(device, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  return firstMatch(log, "pairing code for " + literal + ": (\\d{6})");
}

}  // namespace qel::tablet
