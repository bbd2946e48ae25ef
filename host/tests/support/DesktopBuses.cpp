/*
 * Runs private system and session D-Bus daemons with dbusmock doubles of logind and the screen
 * saver, so tests can watch and drive a program's desktop integration. start brings up both buses,
 * waits for their sockets, starts the logind double with one session, then the screen saver
 * double, and checks that each owns its name. Every query and action runs a short Python script as
 * a child connected to both buses, and reads its printed answer. Children get the buses' addresses
 * and the session id from environment().
 */
#include "DesktopBuses.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qel::host::testing {
namespace {

using namespace std::chrono_literals;

// Debian's Python, whose packages hold python3-dbusmock and python3-dbus (another python3 found
// first on PATH may not have them).
constexpr char kPython[] = "/usr/bin/python3";
// The daemon's path is fixed and not looked up on PATH.
constexpr char kDbusDaemon[] = "/usr/bin/dbus-daemon";

// A bus of the given type listening on `socket`, with a policy that allows every user to own, send
// and receive anything.
std::string busConfig(const std::string& type, const std::filesystem::path& socket) {
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>)" +
         type + R"(</type>
  <listen>unix:path=)" +
         socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
}

// Drops trailing newlines and blanks so a script's answer compares equal to its printed word.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

// Blank lines are left out, so empty output gives an empty list.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      out.push_back(line);
  return out;
}

}  // namespace

// Checks the daemon, then Python, then the dbusmock package, and reports the first one that is
// missing.
std::optional<std::string> DesktopBuses::missing() {
  for (const char* program : {kDbusDaemon, kPython})
    if (::access(program, X_OK) != 0)
      return std::string(program) + " is not installed (scripts/setup installs it)";
  if (::access("/usr/lib/python3/dist-packages/dbusmock", R_OK) != 0)
    return std::string("python3-dbusmock is not installed (scripts/setup installs it)");
  return std::nullopt;
}

std::expected<std::unique_ptr<DesktopBuses>, std::string> DesktopBuses::start(
    const std::filesystem::path& folder) {
  if (auto why = missing())
    return std::unexpected(*why);
  std::unique_ptr<DesktopBuses> buses(new DesktopBuses);
  buses->m_folder = folder;
  std::filesystem::create_directories(folder);
  // Each child writes into its own folder and gets environment() as it is at that moment, so the
  // bus daemons start before any address is known.
  const auto run = [&](const std::string& name, const std::vector<std::string>& argv) {
    auto output = folder / name;
    std::filesystem::create_directories(output);
    buses->m_processes.push_back(
        std::make_unique<ChildProcess>(argv, buses->environment(), output));
    return buses->m_processes.back().get();
  };
  for (const auto& [type, address] :
       {std::pair{std::string("system"), &buses->m_systemAddress},
        std::pair{std::string("session"), &buses->m_sessionAddress}}) {
    const auto socket = folder / (type + "_bus_socket");
    // The configuration file is written before the daemon that reads it starts.
    std::ofstream(folder / (type + ".conf")) << busConfig(type, socket);
    run(type + "-bus", {kDbusDaemon, "--config-file=" + (folder / (type + ".conf")).string(),
                        "--nofork", "--nopidfile"});
    // The socket appears once the daemon listens; its address is recorded only then, so later
    // children reach this bus.
    if (!waitFor([&] { return std::filesystem::exists(socket); }, 10s))
      return std::unexpected("the " + type + " bus did not start");
    *address = "unix:path=" + socket.string();
  }

  if (auto logind = buses->startLogind(); !logind)
    return std::unexpected(logind.error());
  run("screensaver", {kPython, "-m", "dbusmock", "--session", "-l",
                      (folder / "screensaver.log").string(), "org.freedesktop.ScreenSaver",
                      "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"});
  if (!buses->owned("session", "org.freedesktop.ScreenSaver"))
    return std::unexpected("the screen saver double did not start");
  // Inhibit answers a fixed cookie and UnInhibit does nothing; both calls land in the screen
  // saver's log.
  const auto set = buses->python(R"(
saver = session.get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver')
saver.AddMethod('', 'Inhibit', 'ss', 'u', 'ret = 7', dbus_interface='org.freedesktop.DBus.Mock')
saver.AddMethod('', 'UnInhibit', 'u', '', '', dbus_interface='org.freedesktop.DBus.Mock')
print('ready')
)");
  if (set != "ready")
    return std::unexpected("the doubles could not be set up: " + set);
  return buses;
}

bool DesktopBuses::owned(const std::string& bus, const std::string& name) const {
  // Each double once its name answers on its bus.
  return waitFor(
      [&] { return python("print(" + bus + ".name_has_owner('" + name + "'))") == "True"; }, 20s);
}

std::expected<void, std::string> DesktopBuses::startLogind() {
  // A numbered folder for each start, so a restarted double does not overwrite the first one's
  // output.
  const auto output = m_folder / ("logind-" + std::to_string(++m_logindStarts));
  std::filesystem::create_directories(output);
  m_logind = std::make_unique<ChildProcess>(
      std::vector<std::string>{kPython, "-m", "dbusmock", "--system", "--template", "logind"},
      environment(), output);
  if (!owned("system", "org.freedesktop.login1"))
    return std::unexpected("the logind double did not start");
  const auto set = python(std::string(R"(
logind = system.get_object('org.freedesktop.login1', '/org/freedesktop/login1')
logind.AddSession(')") + kSessionId +
                          R"(', 'seat0', dbus.UInt32(1000), 'tester', True,
                  dbus_interface='org.freedesktop.DBus.Mock')
print('ready')
)");
  if (set != "ready")
    return std::unexpected("the logind double could not be set up: " + set);
  return {};
}

std::expected<void, std::string> DesktopBuses::restartLogind() {
  // Destroying the child kills it; waiting until the name has no owner lets the new double take
  // it.
  m_logind.reset();
  if (!waitFor(
          [&] {
            return python("print(system.name_has_owner('org.freedesktop.login1'))") == "False";
          },
          20s))
    return std::unexpected("the logind double did not end");
  return startLogind();
}

std::string DesktopBuses::addSessionWithoutLockedHint(const std::string& id) const {
  const std::string path = std::string("/org/freedesktop/login1/session/") + id;
  const auto answer = python(
      "logind = system.get_object('org.freedesktop.login1', '/org/freedesktop/login1')\n"
      "logind.AddObject('" +
      path + "', 'org.freedesktop.login1.Session', {'Active': True, 'Id': '" + id +
      "'},\n"
      "    [('Lock', '', '', 'self.EmitSignal(\"\", \"Lock\", \"\", [])'),\n"
      "     ('Unlock', '', '', 'self.EmitSignal(\"\", \"Unlock\", \"\", [])')],\n"
      "    dbus_interface='org.freedesktop.DBus.Mock')\n"
      "print('ready')");
  // Answers the session's object path, or the script's error prefixed with "error: ".
  return answer == "ready" ? path : "error: " + answer;
}

DesktopBuses::~DesktopBuses() {
  // The logind double goes first, then the other children in reverse order of their start: the
  // screen saver, then the session bus, then the system bus.
  m_logind.reset();
  while (!m_processes.empty())
    m_processes.pop_back();
}

std::map<std::string, std::optional<std::string>> DesktopBuses::environment() const {
  // XDG_SESSION_ID is always set; each bus address only once that bus is up.
  std::map<std::string, std::optional<std::string>> variables{
      {"XDG_SESSION_ID", std::string(kSessionId)}};
  // Before the buses are up the doubles' own address is all a child needs.
  if (!m_systemAddress.empty())
    variables["DBUS_SYSTEM_BUS_ADDRESS"] = m_systemAddress;
  if (!m_sessionAddress.empty())
    variables["DBUS_SESSION_BUS_ADDRESS"] = m_sessionAddress;
  return variables;
}

std::string DesktopBuses::python(const std::string& code) const {
  // The counter is shared by every instance, so each script gets its own folder.
  static int calls = 0;
  const auto here = m_folder / ("python-" + std::to_string(++calls));
  std::filesystem::create_directories(here);
  std::ofstream(here / "run.py") << "import dbus\n"
                                 << "system = dbus.bus.BusConnection('" << m_systemAddress << "')\n"
                                 << "session = dbus.bus.BusConnection('" << m_sessionAddress
                                 << "')\n"
                                 << code << "\n";
  ChildProcess child({kPython, (here / "run.py").string()}, environment(), here);
  const auto status = child.wait(20s);
  // A timeout (no status) or failure both report "error: " with the script's standard error.
  if (status != 0)
    return "error: " + trimmed(child.errors());
  return trimmed(child.output());
}

std::vector<std::string> DesktopBuses::inhibitors() const {
  // One "what|who|why|mode" line per inhibitor logind lists.
  return lines(python(R"(
logind = system.get_object('org.freedesktop.login1', '/org/freedesktop/login1')
for what, who, why, mode, uid, pid in logind.ListInhibitors(
        dbus_interface='org.freedesktop.login1.Manager'):
    print('|'.join([what, who, why, mode]))
)"));
}

void DesktopBuses::lock(const std::string& session) const {
  python("system.get_object('org.freedesktop.login1', '" + session +
         "').Lock(dbus_interface='org.freedesktop.login1.Session')");
}

void DesktopBuses::unlock(const std::string& session) const {
  python("system.get_object('org.freedesktop.login1', '" + session +
         "').Unlock(dbus_interface='org.freedesktop.login1.Session')");
}

void DesktopBuses::setActive(bool active) const {
  python(std::string("system.get_object('org.freedesktop.login1', '") + kSessionPath +
         "').UpdateProperties('org.freedesktop.login1.Session', {'Active': " +
         (active ? "True" : "False") + "}, dbus_interface='org.freedesktop.DBus.Mock')");
}

void DesktopBuses::sendAsAnother(const std::string& path, const std::string& interface,
                                 const std::string& member, const std::string& arguments,
                                 const std::string& to) const {
  // Sent from the script's own connection, so the signal comes from a sender other than the logind
  // double.
  std::string code =
      "import dbus.lowlevel\n"
      "signal = dbus.lowlevel.SignalMessage('" +
      path + "', '" + interface + "', '" + member + "')\n" + "signal.append(" + arguments + ")\n";
  if (!to.empty())
    code += "signal.set_destination('" + to + "')\n";
  // Answered only once the bus has passed the signal on.
  code +=
      "system.send_message(signal)\n"
      "system.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', "
      "'org.freedesktop.DBus', 'GetId', '', [])";
  python(code);
}

void DesktopBuses::setLockedHint(bool locked) const {
  python(std::string("system.get_object('org.freedesktop.login1', '") + kSessionPath +
         "').SetLockedHint(" + (locked ? "True" : "False") +
         ", dbus_interface='org.freedesktop.login1.Session')");
}

void DesktopBuses::prepareForSleep(bool starting) const {
  python(std::string(R"(
logind = system.get_object('org.freedesktop.login1', '/org/freedesktop/login1')
logind.EmitSignal('org.freedesktop.login1.Manager', 'PrepareForSleep', 'b', [)") +
         (starting ? "True" : "False") + R"(], dbus_interface='org.freedesktop.DBus.Mock'))");
}

std::vector<std::string> DesktopBuses::screenSaverCalls() const {
  // Empty when the log does not exist yet.
  std::ifstream in(m_folder / "screensaver.log");
  std::vector<std::string> calls;
  // Each line: the time, the method, its arguments.
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    if (space != std::string::npos)
      calls.push_back(line.substr(space + 1));
  }
  return calls;
}

// Applies the same variables to the test's own process, removing those without a value.
void DesktopBuses::exportEnvironment() const {
  for (const auto& [name, value] : environment())
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
}

}  // namespace qel::host::testing
