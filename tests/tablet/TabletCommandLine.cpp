/*
 * Parses the tablet tool's arguments into a TabletCommand and gives its usage text. Each option is
 * either a flag, which sets a bool of the command, or a valued option whose setter checks the text
 * and writes into the command; the setters refer to the local command, so both tables live only
 * for one call. A value comes after '=' or as the next argument, and the rules between options are
 * checked after the loop, so argument order does not matter to them.
 */
#include "TabletCommandLine.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace qel::tablet {

namespace {

// The whole text must be one finite number: an empty text, trailing characters as in "1.5x", "inf"
// or "nan" all give nullopt.
std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Numbers separated by `separator`, exactly `count` of them.
std::optional<std::vector<double>> numbers(std::string_view text, char separator,
                                           std::size_t count) {
  std::vector<double> values;
  for (;;) {
    const auto at = text.find(separator);
    auto value = number(text.substr(0, at));
    if (!value)
      return std::nullopt;
    values.push_back(*value);
    if (at == std::string_view::npos)
      break;
    text.remove_prefix(at + 1);
  }
  if (values.size() != count)
    return std::nullopt;
  return values;
}

// Both ends are included, so 0 and 1 are valid fractions.
bool isFraction(double value) {
  return value >= 0 && value <= 1;
}

}  // namespace

std::expected<TabletCommand, std::string> parseTabletCommand(std::span<const std::string> args) {
  TabletCommand command;
  using Setter = std::function<std::optional<std::string>(std::string_view)>;
  // Accepts 0 or more; negatives and non-numbers are refused with a message naming the option.
  const auto positive = [](double& target, std::string_view name) {
    return [&target, name](std::string_view text) -> std::optional<std::string> {
      auto value = number(text);
      if (!value || *value < 0)
        return std::string(name) + " takes a number of seconds, 0 or more";
      target = *value;
      return std::nullopt;
    };
  };
  // Whole numbers from `least` to 100000. The range tests come before the cast, and || stops at
  // the first failure, so the cast to int only sees values within range; 2.5 fails because 2.5 !=
  // 2.
  const auto count = [](int& target, std::string_view name, int least) {
    return [&target, name, least](std::string_view text) -> std::optional<std::string> {
      auto value = number(text);
      if (!value || *value < least || *value > 100000 || *value != static_cast<int>(*value))
        return std::string(name) + " takes a whole number from " + std::to_string(least);
      target = static_cast<int>(*value);
      return std::nullopt;
    };
  };
  const auto text = [](std::string& target, std::string_view name) {
    return [&target, name](std::string_view value) -> std::optional<std::string> {
      if (value.empty())
        return std::string(name) + " takes a text that is not empty";
      target = std::string(value);
      return std::nullopt;
    };
  };
  // Each setter returns nullopt on success or the message to report; the lambdas capture `command`
  // by reference and write into it.
  const std::map<std::string_view, Setter, std::less<>> valued{
      {"--host", text(command.host, "--host")},
      {"--port",
       [&](std::string_view value) -> std::optional<std::string> {
         // The same whole-number test as `count`, bounded to 1..65535 before the cast to uint16_t.
         auto port = number(value);
         if (!port || *port < 1 || *port > 65535 || *port != static_cast<int>(*port))
           return "--port takes a port number from 1 to 65535";
         command.port = static_cast<std::uint16_t>(*port);
         return std::nullopt;
       }},
      {"--name", text(command.deviceName, "--name")},
      {"--id", text(command.deviceID, "--id")},
      {"--capability",
       [&](std::string_view value) -> std::optional<std::string> {
         if (value.empty())
           return "--capability takes a capability name";
         // Repeatable: each occurrence appends, duplicates included.
         command.capabilities.emplace_back(value);
         return std::nullopt;
       }},
      {"--screen-points",
       [&](std::string_view value) -> std::optional<std::string> {
         // "834x1194" gives 834 by 1194 points; a side of 0 or less is refused.
         auto size = numbers(value, 'x', 2);
         if (!size || (*size)[0] <= 0 || (*size)[1] <= 0)
           return "--screen-points takes WIDTHxHEIGHT in points, both above 0";
         command.screenPoints = host::base::SizeD{(*size)[0], (*size)[1]};
         return std::nullopt;
       }},
      {"--video-timeout", positive(command.videoTimeout, "--video-timeout")},
      {"--duration", positive(command.duration, "--duration")},
      {"--stroke",
       [&](std::string_view value) -> std::optional<std::string> {
         // Four fractions in the order start x, start y, end x, end y.
         auto ends = numbers(value, ',', 4);
         if (!ends || !std::all_of(ends->begin(), ends->end(), isFraction))
           return "--stroke takes X0,Y0,X1,Y1, each a fraction from 0 to 1";
         command.stroke = {{(*ends)[0], (*ends)[1]}, {(*ends)[2], (*ends)[3]}};
         return std::nullopt;
       }},
      {"--circle",
       [&](std::string_view value) -> std::optional<std::string> {
         auto circle = numbers(value, ',', 3);
         // The centre's coordinates must be fractions; the radius, a fraction of the picture's
         // height, must be above 0 and at most 0.5, so 0.5 itself passes.
         if (!circle || !isFraction((*circle)[0]) || !isFraction((*circle)[1]) ||
             (*circle)[2] <= 0 || (*circle)[2] > 0.5)
           return "--circle takes CX,CY,R: a centre of fractions from 0 to 1 and a radius above "
                  "0 up to 0.5";
         command.circle = TabletCommand::Circle{{(*circle)[0], (*circle)[1]}, (*circle)[2]};
         return std::nullopt;
       }},
      {"--moves", count(command.moves, "--moves", 1)},
      {"--force",
       [&](std::string_view value) -> std::optional<std::string> {
         auto force = number(value);
         if (!force || !isFraction(*force))
           return "--force takes a fraction from 0 to 1";
         command.force = static_cast<float>(*force);
         return std::nullopt;
       }},
      {"--dump-frames",
       [&](std::string_view value) -> std::optional<std::string> {
         if (value.empty())
           return "--dump-frames takes a folder";
         command.dumpFrames = std::filesystem::path(value);
         return std::nullopt;
       }},
      {"--dump-limit", count(command.dumpLimit, "--dump-limit", 0)},
      {"--latency-log",
       [&](std::string_view value) -> std::optional<std::string> {
         if (value.empty())
           return "--latency-log takes a file";
         command.latencyLog = std::filesystem::path(value);
         return std::nullopt;
       }},
  };
  // Pointers into `command`: a flag given once or more sets its bool to true.
  const std::map<std::string_view, bool*, std::less<>> flags{
      {"--takeover", &command.takeover},
      {"--tcp-video", &command.tcpVideo},
      {"--no-video", &command.noVideo},
      {"--help", &command.help},
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string_view> inlineValue;
    // Only arguments starting with "--" are split, at their first '=': "--host=a=b" is --host with
    // the value "a=b", and "--host=" passes an empty value, which the text setter refuses. Other
    // arguments are looked up whole.
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      inlineValue = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    // "--help=yes" is refused rather than read as true.
    if (auto flag = flags.find(arg); flag != flags.end()) {
      if (inlineValue)
        return std::unexpected(std::string(arg) + " takes no value");
      *flag->second = true;
      continue;
    }
    auto option = valued.find(arg);
    if (option == valued.end())
      return std::unexpected("unknown option " + std::string(arg));
    // An option given as the last argument has no value to take.
    if (!inlineValue && i + 1 == args.size())
      return std::unexpected(std::string(arg) + " needs a value");
    // The next argument is taken as the value whatever it looks like: "--host --port" sets the
    // host to "--port", and i steps past it.
    const std::string_view value = inlineValue ? *inlineValue : std::string_view(args[++i]);
    if (auto error = option->second(value))
      return std::unexpected(*error);
  }
  // Checked after all arguments, so --stroke with --circle is refused in either order.
  if (command.stroke && command.circle)
    return std::unexpected(std::string("--stroke and --circle: one drawing at a time"));
  // dumpFrames and latencyLog take part here as given or not given.
  if (command.noVideo && (command.tcpVideo || command.dumpFrames || command.latencyLog))
    return std::unexpected(
        std::string("--no-video goes with none of --tcp-video, --dump-frames, --latency-log"));
  return command;
}

// A raw string, so the text prints with its line breaks and indentation as written.
std::string tabletUsage() {
  return R"(Usage: qel-tablet [options]

A tablet for trying out a running Qelhost: it connects, says hello, pairs with the code the
host shows, receives and decodes the video, draws with the pen, and says goodbye. A test tool,
not part of the product.

Connection:
  --host ADDRESS          the host's address (default 127.0.0.1)
  --port PORT             its control port (default 47810, the cable port; qelhost logs the
                          port it announces on the local network)
  --name NAME             the device name the host shows (default qel-tablet)
  --id ID                 the device id the host pairs with (default QEL-TABLET-CLI)
  --capability NAME       a capability to announce; repeatable
  --screen-points WxH     the screen size to announce, in points
  --takeover              take the session over from another tablet

Pairing: when the host asks for its pairing code, qel-tablet asks for it on standard error and
reads it from a line of standard input (up to three tries).

Video:
  --tcp-video             ask for the video over the control link instead of UDP
  --no-video              do not wait for video (pairing and drawing only)
  --video-timeout S       give up when no picture has been decoded after S seconds (default 10)
  --duration S            keep receiving S seconds after the first picture and the drawing
                          (default 2); Ctrl+C ends earlier
  --dump-frames DIR       write decoded pictures as DIR/frame-<id>.png (at most --dump-limit,
                          default 30) and the last one as DIR/last.png; SIGUSR1 while receiving
                          writes the picture of the moment as DIR/now.png
  --latency-log FILE      one line per complete video frame received:
                            <frameId> <pts_seconds> <latency_ms>
                          latency_ms = (CLOCK_MONOTONIC time at which the frame's last datagram,
                          or over TCP its last byte, was read - pts) x 1000. The host stamps pts
                          from CLOCK_MONOTONIC (steady_clock) just before it grabs the screen,
                          so the figure is capture to arrival when both run on one machine.
                          Frames over TCP are numbered from 0 in arrival order.

The first picture and each change of the pictures' size are said on standard error:
"qel-tablet: pictures of WxH".

Drawing (after the first picture; positions are fractions of the streamed picture, 0 to 1 from
its top-left corner):
  --stroke X0,Y0,X1,Y1    a straight stroke
  --circle CX,CY,R        a circle; R is a fraction of the picture's height
  --moves N               pen moves along the drawing (default 60), one sample each 1/120 s
  --force F               pen force, 0 to 1 (default 0.5)

Exit status: 0 when everything asked for was done; 1 when it was not (cannot connect, hello
refused or unanswered, no video in time, the host closed the link); 2 for bad options.
)";
}

}  // namespace qel::tablet
