// The options of qel-tablet, the tablet simulator run by hand or by a test against a running
// host. Parsing is pure: it reads the arguments and says what is wrong with them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "PenStrokes.hpp"
#include "base/Types.hpp"
#include "protocol/CablePort.hpp"

namespace qel::tablet {

struct TabletCommand {
  struct Circle {
    PenPoint centre;
    double radius = 0;
  };

  std::string host = "127.0.0.1";
  std::uint16_t port = host::protocol::kCablePort;
  std::string deviceName = "qel-tablet";
  std::string deviceID = "QEL-TABLET-CLI";
  std::vector<std::string> capabilities;
  std::optional<host::base::SizeD> screenPoints;
  bool takeover = false;
  bool tcpVideo = false;
  bool noVideo = false;
  double videoTimeout = 10;  // seconds to wait for the first picture
  double duration = 2;       // seconds of video kept after the first picture and the drawing
  std::optional<std::pair<PenPoint, PenPoint>> stroke;
  std::optional<Circle> circle;
  int moves = 60;
  float force = 0.5f;
  std::optional<std::filesystem::path> dumpFrames;
  int dumpLimit = 30;
  std::optional<std::filesystem::path> latencyLog;
  bool help = false;
};

// The arguments after the program's name. The error names the option and what is wrong.
std::expected<TabletCommand, std::string> parseTabletCommand(std::span<const std::string> args);

// What --help prints.
std::string tabletUsage();

}  // namespace qel::tablet
